#include "Models/CLIProvider.h"
#include "Services/ClaudeRunner.h"
#include "Services/VazazManager.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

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
