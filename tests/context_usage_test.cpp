/*
 * Checks how a context percentage turns into a tint, a bar width and texts, first on the plain
 * ContextUsage value and then on the ContextBar widget that animates it. The value tests are
 * tables without widgets or an event loop. The widget test follows one bar in time, from the stub
 * through its growth to a later value, so it waits for each resting width and reads the widths
 * before a move directly.
 */
#include "Views/ContextBar.h"
#include "Views/ContextUsage.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using korvane::ContextUsage;
using korvane::ThemeColor;

TEST(ContextUsage, TintChangesAtSixtyAndEightyFivePercent) {
    const struct {
        int percent;
        ThemeColor tint;
    } cases[] = {
        {-5, ThemeColor::green},  {0, ThemeColor::green}, {59, ThemeColor::green}, {60, ThemeColor::orange},
        {84, ThemeColor::orange}, {85, ThemeColor::red},  {100, ThemeColor::red},  {140, ThemeColor::red},
    };
    // Each limit belongs to the higher colour: 59 is green and 60 orange, 84 orange and 85 red.
    // Values outside 0 to 100 keep the end colours.
    for (const auto &c : cases) {
        EXPECT_EQ(ContextUsage{c.percent}.tint(), c.tint) << c.percent;
    }
}

TEST(ContextUsage, FillNeverDropsBelowTheStubNorRunsPastTheTrack) {
    const struct {
        int percent;
        double trackWidth;
        bool appeared;
        double fill;
    } cases[] = {
        {42, 200, false, 3},                      // grows in from the stub
        {42, 200, true, 84},   {0, 200, true, 3}, // an empty window still shows the stub
        {-20, 200, true, 3},   {1, 200, true, 3}, // 2 points of fill would be thinner than the stub
        {100, 200, true, 200}, {250, 200, true, 200}, {50, 0, true, 3}, // no room at all
    };
    // 42 percent of 200 is 84. One percent would be 2 and is raised to 3, and 250 percent stops at
    // 200. On a track of width 0 the stub wins over the cap, giving 3.
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(ContextUsage{c.percent}.fillWidth(c.trackWidth, c.appeared), c.fill)
            << c.percent << " in " << c.trackWidth << (c.appeared ? "" : " before appearing");
    }
}

TEST(ContextUsage, TextsCarryTheNumberAsParsed) {
    const ContextUsage usage{42};
    EXPECT_EQ(usage.label(), QStringLiteral("42%"));
    EXPECT_EQ(usage.toolTip(), QStringLiteral("Claude context window usage: 42% full"));
    EXPECT_EQ(usage.accessibleName(), QStringLiteral("Context window 42 percent full"));
    // Unlike the fill, the texts are not limited to 0 to 100.
    EXPECT_EQ(ContextUsage{-3}.label(), QStringLiteral("-3%"));
    EXPECT_EQ(ContextUsage{130}.toolTip(), QStringLiteral("Claude context window usage: 130% full"));
}

TEST(ContextBarWidget, GrowsInFromTheStubAndGlidesToNewValues) {
    QWidget host;
    host.resize(400, 40);
    auto *bar = new korvane::ContextBar(50, korvane::ColorScheme::dark, &host);
    bar->setGeometry(0, 0, 400, 30);
    EXPECT_DOUBLE_EQ(bar->fillWidth(), ContextUsage::kMinimumFillWidth) << "the stub before it is on screen";
    host.show();
    const double half = bar->targetFillWidth();
    EXPECT_GT(half, 100);
    ASSERT_TRUE(korvane::test::waitUntil([&] { return bar->fillWidth() == half; })) << "it grows to its width";
    EXPECT_EQ(bar->percentText(), "50%");
    EXPECT_EQ(bar->toolTip(), "Claude context window usage: 50% full");

    bar->setPercent(100);
    EXPECT_EQ(bar->percentText(), "100%");
    // Read before the event loop runs again, so the bar is still at its old width.
    EXPECT_DOUBLE_EQ(bar->fillWidth(), half) << "a new value glides, it does not jump";
    ASSERT_TRUE(korvane::test::waitUntil([&] { return bar->fillWidth() == bar->targetFillWidth(); }));
    EXPECT_GT(bar->fillWidth(), half);
}
