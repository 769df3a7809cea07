#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/Preferences.h"
#include "Views/ArcSidebar.h"
#include "Views/IBeamTerminalView.h"
#include "Views/OrvikWordmark.h"
#include "Views/RootLayout.h"
#include "Views/SidebarTerminalList.h"
#include "Views/TabRowView.h"
#include "Views/TerminalEmulatorView.h"
#include "support/HubHome.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

// Counts the paint events a widget and everything inside it receive.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget &root) {
        root.installEventFilter(this);
        for (QWidget *child : root.findChildren<QWidget *>()) {
            child->installEventFilter(this);
        }
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        return false;
    }
};

class RootLayoutTest : public ::testing::Test {
protected:
    std::unique_ptr<RootLayout> makeLayout(Preferences &preferences) {
        auto layout = std::make_unique<RootLayout>(*hub, preferences, Theme(ColorScheme::dark));
        layout->resize(980, 660);
        layout->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(layout.get(), korvane::test::scaledDeadline(5000)));
        return layout;
    }

    void SetUp() override {
        hub = home.launch();
        first = hub->sessions().first();
    }

    korvane::test::HubHome home;
    std::unique_ptr<SessionStore> hub;
    QTemporaryDir config;
    std::unique_ptr<Preferences> scratch = Preferences::createInMemory();
    TerminalViewModel *first = nullptr;
};

} // namespace

TEST_F(RootLayoutTest, SidebarShowsByDefaultBesideTheStage) {
    auto layout = makeLayout(*scratch);
    EXPECT_FALSE(layout->isSidebarCollapsed());
    EXPECT_TRUE(layout->sidebar()->isVisible());
    EXPECT_EQ(layout->sidebar()->width(), ArcSidebar::kWidth);
    EXPECT_EQ(layout->stageGeometry(), QRect(224, 50, 980 - 8 - 224, 660 - 50 - 8));
    EXPECT_EQ(layout->wordmark()->x(), 14);
    EXPECT_GE(layout->wordmark()->y(), ArcSidebar::kTitlebarInset);
    EXPECT_FALSE(layout->showSidebarButton()->isVisible());
    EXPECT_EQ(layout->wordmark()->toolTip(), "Orvik");
    EXPECT_TRUE(layout->wordmark()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(RootLayoutTest, CollapsedSidebarIsRememberedAcrossRestarts) {
    const QString file = config.filePath(QStringLiteral("preferences.json"));
    {
        auto preferences = Preferences::createWithFile(file);
        auto layout = makeLayout(*preferences);
        layout->toggleSidebar();
        EXPECT_TRUE(layout->isAnimating());
        ASSERT_TRUE(waitUntil([&] { return !layout->isAnimating(); }));
        EXPECT_FALSE(layout->sidebar()->isVisible());
        EXPECT_EQ(layout->stageGeometry().left(), 8);
        EXPECT_EQ(layout->wordmark()->x(), 78);
        EXPECT_TRUE(layout->showSidebarButton()->isVisible());
        EXPECT_EQ(layout->wordmark()->toolTip(), "Show sidebar");
    }
    {
        // The next launch starts collapsed, with nothing moving.
        auto preferences = Preferences::createWithFile(file);
        EXPECT_EQ(preferences->boolValue(RootLayout::kCollapsedKey), true);
        auto layout = makeLayout(*preferences);
        EXPECT_TRUE(layout->isSidebarCollapsed());
        EXPECT_FALSE(layout->isAnimating());
        EXPECT_FALSE(layout->sidebar()->isVisible());
        // A click on the wordmark brings the sidebar back, and that is stored too.
        QTest::mouseClick(layout->wordmark(), Qt::LeftButton);
        EXPECT_FALSE(layout->isSidebarCollapsed());
        ASSERT_TRUE(waitUntil([&] { return !layout->isAnimating(); }));
        EXPECT_TRUE(layout->sidebar()->isVisible());
        EXPECT_EQ(layout->stageGeometry().left(), 224);
    }
    EXPECT_EQ(Preferences::createWithFile(file)->boolValue(RootLayout::kCollapsedKey), false);
}

// The brand row holds the control that collapses the sidebar: its wordmark
// keeps its place unseen, under the one the root layout draws, and its
// button hides the sidebar; "Show sidebar" brings it back.
TEST_F(RootLayoutTest, TheBrandRowsButtonHidesTheSidebar) {
    auto layout = makeLayout(*scratch);
    QAbstractButton *hide = layout->sidebar()->hideButton();
    ASSERT_NE(hide, nullptr);
    ASSERT_TRUE(hide->isVisible());
    EXPECT_EQ(hide->toolTip(), "Hide sidebar");
    // At the trailing end of the row, level with the visible wordmark.
    const QRect button(hide->mapTo(layout.get(), QPoint()), hide->size());
    EXPECT_GT(button.left(), ArcSidebar::kWidth / 2);
    EXPECT_LE(button.right(), ArcSidebar::kWidth);
    EXPECT_LT(std::abs(button.center().y() - layout->wordmark()->geometry().center().y()), 4);
    const QWidget *mark = layout->sidebar()->brandMark();
    EXPECT_EQ(mark->mapTo(layout.get(), QPoint()).x(), layout->wordmark()->x());
    ASSERT_NE(mark->graphicsEffect(), nullptr);

    QTest::mouseClick(hide, Qt::LeftButton);
    EXPECT_TRUE(layout->isSidebarCollapsed());
    EXPECT_EQ(scratch->boolValue(RootLayout::kCollapsedKey), true);
    ASSERT_TRUE(waitUntil([&] { return !layout->isAnimating(); }));
    EXPECT_FALSE(layout->sidebar()->isVisible());
    QTest::mouseClick(layout->showSidebarButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !layout->isAnimating(); }));
    EXPECT_TRUE(layout->sidebar()->isVisible());
    EXPECT_FALSE(layout->isSidebarCollapsed());
}

TEST_F(RootLayoutTest, WithoutAStageTheActiveSessionsTerminalFillsTheWorkingArea) {
    auto layout = makeLayout(*scratch);
    ASSERT_NE(layout->fallbackTerminal(), nullptr);
    EXPECT_EQ(layout->fallbackTerminal()->view()->bridge(), &first->bridge());
    ASSERT_TRUE(waitUntil([&] { return first->bridge().shellProcessID() > 0; }));
    const pid_t firstShell = first->bridge().shellProcessID();

    TerminalViewModel *second = hub->newSession();
    ASSERT_TRUE(waitUntil([&] {
        return layout->fallbackTerminal() && layout->fallbackTerminal()->view()->bridge() == &second->bridge();
    }));
    // The first session keeps its shell for when it is shown again.
    EXPECT_EQ(first->bridge().shellProcessID(), firstShell);

    auto *stage = new QWidget;
    layout->setStage(stage);
    EXPECT_EQ(layout->fallbackTerminal(), nullptr);
    EXPECT_EQ(stage->parentWidget()->geometry(), layout->stageGeometry());
}

TEST_F(RootLayoutTest, BusyTerminalDoesNotRepaintTheSidebar) {
    auto layout = makeLayout(*scratch);
    TerminalViewModel *second = hub->newSession();
    ASSERT_TRUE(waitUntil([&] { return layout->sidebar()->terminalList()->rows().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] {
        return layout->fallbackTerminal() && layout->fallbackTerminal()->view()->bridge() == &second->bridge();
    }));
    test::typed(second->bridge()).send(QStringLiteral("while :; do echo \"line $RANDOM $RANDOM\"; done"));
    const bool flowing =
        waitUntil([&] { return second->bridge().capturedText(50).count(QStringLiteral("line ")) > 20; });
    ASSERT_TRUE(flowing) << second->bridge().capturedText(50).toStdString() << "|"
                         << second->bridge().visibleText(20).toStdString();
    // Let the sidebar finish whatever the new session asked of it: on a busy
    // machine that takes a while, so wait until it has not painted for half a
    // second. A sidebar that the output keeps repainting never gets there, and
    // the count below fails.
    {
        PaintCounter settling(*layout->sidebar());
        int seen = 0;
        QElapsedTimer quiet;
        quiet.start();
        waitUntil(
            [&] {
                if (settling.count != seen) {
                    seen = settling.count;
                    quiet.restart();
                }
                return quiet.elapsed() >= 500;
            },
            10000);
    }

    PaintCounter sidebarPaints(*layout->sidebar());
    PaintCounter terminalPaints(*layout->fallbackTerminal());
    // A loaded machine draws fewer frames a second: the window lasts until
    // the terminal has redrawn often enough, at most 15 s (longer
    // on a machine busy with other work).
    const int deadline = korvane::test::scaledDeadline(15000);
    QElapsedTimer clock;
    clock.start();
    while ((clock.elapsed() < 2000 || terminalPaints.count <= 10) && clock.elapsed() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const qint64 watched = clock.elapsed();
    test::typed(second->bridge()).sendRaw(QStringLiteral("\x03"));
    // The terminal itself redrew all along; the sidebar hardly at all: at
    // most three times in two seconds, however long a busy machine made the
    // window. A sidebar redrawn with the output draws as often as the
    // terminal, many times a second.
    EXPECT_GT(terminalPaints.count, 10);
    EXPECT_LE(sidebarPaints.count, std::max<qint64>(3, watched * 3 / 2000))
        << "in " << watched << " ms, while the terminal drew " << terminalPaints.count << " times";
}

TEST_F(RootLayoutTest, FullScreenMovesTheCollapsedWordmarkToTheEdge) {
    scratch->setBool(RootLayout::kCollapsedKey, true);
    auto layout = makeLayout(*scratch);
    ASSERT_TRUE(layout->isSidebarCollapsed());
    EXPECT_EQ(layout->wordmark()->x(), 78);
    layout->showFullScreen();
    ASSERT_TRUE(waitUntil([&] { return layout->wordmark()->x() == 14; }));
    layout->showNormal();
    ASSERT_TRUE(waitUntil([&] { return layout->wordmark()->x() == 78; }));
}
