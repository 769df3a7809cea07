/*
 * Checks the plain state and static helpers of the AFK model and the task plan's status names,
 * without a hub, terminals or a clock. The tests build values directly and compare what comes
 * back, so they share no state and can run in any order. Rule-like helpers are driven by tables of
 * inputs and expected results, while the change signal is counted with a spy. The equality tests
 * start from one record and vary a copy, so an ignored field shows up as two records wrongly
 * comparing equal.
 */
#include "Models/AFKMode.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

using namespace korvane;

namespace {

TEST(AFKMode, StartsIdleWithNothingAttached) {
    const AFKMode afk;
    EXPECT_EQ(afk.status(), QStringLiteral("Idle"));
    EXPECT_EQ(afk.duration(), 1800);
    EXPECT_TRUE(afk.instruction().isEmpty());
    EXPECT_FALSE(afk.isRunning());
    EXPECT_FALSE(afk.endsAt().isValid());
    EXPECT_TRUE(afk.attachedSessionIDs().isEmpty());
    EXPECT_TRUE(afk.terminalStates().isEmpty());
    EXPECT_EQ(afk.passCount(), 0);
    EXPECT_FALSE(afk.summaryVisible());
    EXPECT_FALSE(afk.bannerDismissed());
    EXPECT_FALSE(afk.peekVisible());
    EXPECT_FALSE(afk.peekLoading());
    EXPECT_TRUE(afk.peekSummary().isEmpty());
    EXPECT_FALSE(afk.peekAt().isValid());
}

// Each refused row but the last breaks a single condition, so a failure points at one rule. NaN
// has its own row because it compares false with everything: a guard written as `duration <= 0`
// would let it through.
TEST(AFKMode, StartCheckRefusesEachMissingPiece) {
    const struct {
        const char *why;
        const char *instruction;
        double duration;
        bool hasSession;
        bool accepted;
    } cases[] = {
        {"an instruction, a budget and a session", "fix the tests", 1, true, true},
        {"surrounding blanks do not matter", "  ship it \n", 1800, true, true},
        {"empty instruction", "", 1800, true, false},
        {"instruction of spaces and line ends", " \n\t \r\n ", 1800, true, false},
        {"no time budget", "fix the tests", 0, true, false},
        {"negative budget", "fix the tests", -5, true, false},
        {"not-a-number budget", "fix the tests", std::numeric_limits<double>::quiet_NaN(), true, false},
        {"no session", "fix the tests", 1800, false, false},
        {"no session and nothing else", "", 0, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AFKMode::canStart(QString::fromUtf8(c.instruction), c.duration, c.hasSession), c.accepted) << c.why;
    }
}

TEST(AFKMode, RemainingTimeReadsAsMinutesOrHours) {
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {0, "0:00"},
        {-5, "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {0.4, "0:00"},
        {59.4, "0:59"},
        {59.5, "1:00"},
        {3599, "59:59"},
        {3599.5, "1:00:00"},
        {3600, "1:00:00"},
        {7325, "2:02:05"},
        {36000, "10:00:00"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AFKMode::formatRemaining(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    }
}

TEST(AFKMode, PresetsOfferFourBudgetsInOrder) {
    // Asserted rather than expected, because the loop below indexes four entries.
    ASSERT_EQ(AFKMode::presets.size(), 4u);
    const std::pair<const char *, double> expected[] = {{"15m", 900}, {"30m", 1800}, {"1h", 3600}, {"2h", 7200}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(AFKMode::presets[i].first, expected[i].first);
        EXPECT_EQ(AFKMode::presets[i].second, expected[i].second);
    }
}

TEST(AFKMode, AnnouncesOnlyRealChanges) {
    AFKMode afk;
    QSignalSpy spy(&afk, &AFKMode::changed);
    // These three calls repeat the starting values, so the spy must stay at zero.
    afk.setStatus(QStringLiteral("Idle"));
    afk.setDuration(1800);
    afk.setRunning(false);
    EXPECT_EQ(spy.count(), 0);
    afk.setRunning(true);
    afk.setAttachedSessionIDs({QUuid::createUuid()});
    // The count is cumulative: one signal for each of the two real changes.
    EXPECT_EQ(spy.count(), 2);
}

TEST(AFKMode, TerminalRecordsCompareEveryField) {
    AFKMode::TerminalAFKState base;
    base.title = QStringLiteral("Terminal 1");
    base.instruction = QStringLiteral("fix");
    base.progress = QStringLiteral("Getting started…");
    AFKMode::TerminalAFKState withPlan = base;
    SequentialTaskPlan::Task task;
    task.id = QUuid::createUuid();
    task.index = 1;
    task.title = QStringLiteral("Write tests");
    withPlan.plan.append(task);
    EXPECT_NE(base, withPlan);

    AFKMode::TerminalAFKState emptyBlocker = base;
    // An empty blocker that was set must differ from one never set.
    emptyBlocker.blocker = QString();
    EXPECT_NE(base, emptyBlocker);

    AFKMode::TerminalAFKState failing = base;
    failing.tests.append({QStringLiteral("login"), false});
    AFKMode::TerminalAFKState passing = base;
    passing.tests.append({QStringLiteral("login"), true});
    // Both lists hold one test of the same name, so only the pass flag can tell them apart.
    EXPECT_NE(failing, passing);
    EXPECT_EQ(base, AFKMode::TerminalAFKState(base));
}

TEST(SequentialTaskPlan, StatusNamesAreTheCaseNames) {
    using namespace SequentialTaskPlan;
    for (Status status : {Status::pending, Status::inProgress, Status::completed, Status::blocked}) {
        EXPECT_EQ(statusFromRawValue(rawValue(status)), status);
    }
    EXPECT_EQ(rawValue(Status::inProgress), QStringLiteral("inProgress"));
    // Only the exact enumerator spelling parses; a snake-case variant gives no value rather than a
    // fallback status.
    EXPECT_EQ(statusFromRawValue(u"in_progress"), std::nullopt);
}

} // namespace
