#include "Models/CLIProvider.h"
#include "Services/ClaudeRunner.h"
#include "Services/ClickSynthesizer.h"
#include "Services/MouseEventPoster.h"
#include "Services/VazazManager.h"
#include "Services/WindowCapture.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

using namespace korvane;

namespace {

TEST(VazazManager, StartsInactiveWithItsOwnEngine) {
    VazazManager vazaz;
    EXPECT_FALSE(vazaz.active());
    EXPECT_EQ(vazaz.engine().featureLabel(), QStringLiteral("Vazaz"));
    ASSERT_TRUE(vazaz.engine().claude());
    EXPECT_EQ(vazaz.engine().claude()->featureLabel(), QStringLiteral("Vazaz"));
    EXPECT_EQ(vazaz.engine().claude()->provider().id, CLIProvider::defaultProvider().id);
}

TEST(VazazManager, ANewRunnerKeepsTheCoachingLabel) {
    VazazManager vazaz;
    const CLIProvider &provider = CLIProvider::defaultProvider();
    auto runner = std::make_shared<ClaudeRunner>(provider, QStringLiteral("/nonexistent/agent"));
    vazaz.engine().setClaude(runner);
    EXPECT_EQ(vazaz.engine().claude(), runner);
    EXPECT_EQ(runner->featureLabel(), QStringLiteral("Vazaz"));
}

TEST(VazazManager, StartAndStopOpenAndCloseCoachingAndSayItOncePerChange) {
    VazazManager vazaz;
    QSignalSpy changes(&vazaz, &VazazManager::activeChanged);
    vazaz.start();
    vazaz.start();
    EXPECT_TRUE(vazaz.active());
    vazaz.stop();
    vazaz.stop();
    EXPECT_FALSE(vazaz.active());
    EXPECT_EQ(changes.count(), 2);
}

} // namespace

// Away from X11 (here the offscreen platform, with no X server to reach)
// coaching has no windows to work with: nothing is listed, framed, captured
// or clicked.
TEST(VazazManager, WindowsAreUnavailableOffX11) {
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    test::ScopedEnvironment environment;
    environment.unset("DISPLAY");
    QWidget own;
    own.setGeometry(0, 0, 600, 400);
    own.show();
    EXPECT_FALSE(WindowCapture::onScreenWindowList());
    EXPECT_FALSE(WindowCapture::currentFrame(static_cast<quint32>(own.winId())));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("shot.png"));
    EXPECT_FALSE(WindowCapture::capture(static_cast<quint32>(own.winId()), png));
    EXPECT_FALSE(QFile::exists(png));
    XTestMouseEventPoster poster;
    ClickSynthesizer::postEvents(ClickAction{QStringLiteral("OK"), 0.5, 0.5, ClickKind::click, std::nullopt},
                                 QPointF(10, 10), poster);
}
