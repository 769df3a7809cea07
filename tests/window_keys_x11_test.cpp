// Keys and clicks as X11 delivers them: the window under a private Xvfb, keys
// pressed and the pointer clicked through XTest. Qt reads its platform once per process, so each case runs
// in a child copy of this program on that server; in an ordinary run the
// cases inside are skipped and the outer test starts them.
#include "Models/SessionStore.h"
#include "Models/SplitLayout.h"
#include "Services/ProcessRunner.h"
#include "Services/SystemAppearance.h"
#include "Views/AFKControl.h"
#include "Views/AFKIntakeView.h"
#include "Views/AnchoredPopover.h"
#include "Views/AppScene.h"
#include "Views/ArcSidebar.h"
#include "Views/MainWindow.h"

#include "support/HubHome.h"
#include "support/PrivateXvfb.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <initializer_list>

using namespace korvane;
using korvane::test::HubHome;
using korvane::test::PrivateXvfb;
using korvane::test::waitUntil;

namespace {

constexpr auto kInsideVariable = "KORVANE_TEST_INSIDE_XVFB";

// Presses the keys in order and lets them go in reverse, as a person does.
void pressChord(std::initializer_list<KeySym> keys) {
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (const KeySym key : keys) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    }
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, CurrentTime);
    }
    XSync(display, False);
    XCloseDisplay(display);
}

// Presses and lets go of the first button at a point of the screen.
void clickAt(QPoint global) {
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeMotionEvent(display, -1, global.x(), global.y(), CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

// Runs the named case of this program inside a private X server.
void runInsideXvfb(const char *caseName) {
    PrivateXvfb server;
    ASSERT_TRUE(server.started()) << "Xvfb did not start";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
    ProcessRequest request;
    request.program = QCoreApplication::applicationFilePath();
    request.arguments = {QStringLiteral("--gtest_filter=InsideXvfb.") + QString::fromLatin1(caseName)};
    request.environment = environment.toStringList();
    request.timeout = std::chrono::seconds(90);
    const ProcessResult result = ProcessRunner::run(request);
    const QString output = QString::fromUtf8(result.standardOutput + result.standardError);
    EXPECT_TRUE(result.succeeded()) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

bool insideXvfb() {
    return qEnvironmentVariableIsSet(kInsideVariable);
}

// The application's window on the X server, shown and holding the keyboard.
class InsideXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!insideXvfb()) {
            GTEST_SKIP() << "runs inside a private X server, started by the outer test";
        }
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // A user past the first run and the home page, so the keys reach
        // the terminal.
        home.preferences().setBool(SessionStore::kHasOnboarded, true);
        std::unique_ptr<SessionStore> store = home.launch();
        store->setHomeVisible(false);
        scene = std::make_unique<AppScene>(appearance, std::move(store));
        scene->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene->window(), korvane::test::scaledDeadline(5000)));
        scene->window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&scene->window(), korvane::test::scaledDeadline(5000)));
    }

    HubHome home;
    SystemAppearance appearance;
    std::unique_ptr<AppScene> scene;
};

} // namespace

TEST_F(InsideXvfb, ControlShiftOneShowsASinglePane) {
    SessionStore &hub = scene->store();
    hub.setSplitLayout(SplitLayout::quad);
    ASSERT_TRUE(waitUntil([&] { return hub.split().layout == SplitLayout::quad; }));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    pressChord({XK_Control_L, XK_Shift_L, XK_1});
    EXPECT_TRUE(waitUntil([&] { return hub.split().layout == SplitLayout::single; }))
        << "layout " << static_cast<int>(hub.split().layout);
}

TEST(WindowKeysOnX11, ControlShiftOneShowsASinglePane) {
    if (insideXvfb()) {
        GTEST_SKIP();
    }
    runInsideXvfb("ControlShiftOneShowsASinglePane");
}

TEST_F(InsideXvfb, AClickOutsideTheIntakeClosesItAndClearsItsFlag) {
    SessionStore &hub = scene->store();
    auto *card = scene->window().findChild<AFKControl *>();
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->startButton(), Qt::LeftButton);
    ASSERT_TRUE(hub.afkIntakeVisible());
    AnchoredPopover *popover = card->intakePopover();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover, korvane::test::scaledDeadline(5000)));
    ASSERT_NE(card->intake(), nullptr);

    // The window's bottom-trailing corner, on the stage, away from the card.
    QWidget &window = scene->window();
    const QPoint outside = window.mapToGlobal(QPoint(window.width() - 20, window.height() - 20));
    ASSERT_FALSE(popover->frameGeometry().contains(outside));
    clickAt(outside);
    EXPECT_TRUE(waitUntil([&] { return !popover->isVisible(); }));
    EXPECT_FALSE(hub.afkIntakeVisible());
}

TEST(WindowKeysOnX11, AClickOutsideTheIntakeClosesItAndClearsItsFlag) {
    if (insideXvfb()) {
        GTEST_SKIP();
    }
    runInsideXvfb("AClickOutsideTheIntakeClosesItAndClearsItsFlag");
}
