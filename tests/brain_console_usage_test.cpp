/*
 * Pins down how the log of model calls is summed per feature and written out as CSV. Small
 * in-memory lists of calls, or a ready-made set of lifetime totals, go into static functions and
 * come back as rollups or text, so no log object, store or event loop takes part. The expected
 * strings are compared whole, which makes column order, row order, rounding and line endings part
 * of the contract.
 */
#include "Services/BrainConsole.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace korvane;

namespace {

// A fresh id per call keeps entries distinct even when their other values match. Absent usage or
// duration stays nullopt, which the sums must tell apart from a recorded zero.
BrainCall call(const char *feature, BrainCall::Status status, std::optional<BrainUsage> usage,
               std::optional<double> duration) {
    BrainCall value;
    value.id = QUuid::createUuid();
    value.feature = QString::fromUtf8(feature);
    value.status = status;
    value.usage = usage;
    value.duration = duration;
    return value;
}

constexpr auto Ok = BrainCall::Status::Ok;
constexpr auto Failed = BrainCall::Status::Failed;
constexpr auto Running = BrainCall::Status::Running;

} // namespace

TEST(BrainConsoleUsage, EmptyInputs) {
    EXPECT_TRUE(BrainConsole::rollups({}).isEmpty());
    // With no calls the header and the TOTAL row still appear, and the averages come out as 0
    // instead of a division by zero.
    EXPECT_EQ(BrainConsole::usageCSV({}),
              QStringLiteral("feature,calls,failures,total_tokens,avg_tokens,avg_secs,cost_usd\n"
                             "TOTAL,0,0,0,0,0.00,0.0000"));
    EXPECT_EQ(BrainConsole::lifetimeCSV({}),
              QStringLiteral("feature,calls,total_tokens,avg_tokens,cost_usd\nTOTAL,0,0,0,0.0000"));
}

TEST(BrainConsoleUsage, RollsUpCallsPerFeature) {
    const QList<BrainCall> calls{
        call("Goal", Ok, BrainUsage{2, 2, 0, 0, 0.1}, 2.5),
        call("Goal", Failed, BrainUsage{1, 1, 1, 0, 0.1}, 0.0),
        call("Goal", Running, std::nullopt, std::nullopt),
        call("AFK", Ok, BrainUsage{10, 20, 30, 40, 0.5}, std::nullopt),
    };
    // The costlier feature comes first: AFK at 0.5 precedes Goal at 0.1 + 0.1 = 0.2, although Goal
    // was logged earlier.
    const QList<BrainConsole::AgentRollup> rollups = BrainConsole::rollups(calls);
    ASSERT_EQ(rollups.size(), 2);

    BrainConsole::AgentRollup afk;
    afk.feature = QStringLiteral("AFK");
    afk.calls = 1;
    // Both cache kinds count towards the total: 10 + 20 + 30 + 40 = 100.
    afk.totalTokens = 100;
    afk.costUSD = 0.5;
    afk.inputTokens = 10;
    afk.outputTokens = 20;
    afk.cacheReadTokens = 30;
    afk.cacheCreationTokens = 40;
    EXPECT_EQ(rollups[0], afk);

    const BrainConsole::AgentRollup &goal = rollups[1];
    EXPECT_EQ(goal.calls, 3);
    EXPECT_EQ(goal.totalTokens, 7);
    EXPECT_DOUBLE_EQ(goal.costUSD, 0.2);
    EXPECT_EQ(goal.failures, 1);
    EXPECT_EQ(goal.running, 1);
    // The failed call's duration of 0.0 is not counted as timed, so it cannot drag the average
    // down.
    EXPECT_EQ(goal.timedCalls, 1);
    EXPECT_DOUBLE_EQ(goal.totalDuration, 2.5);
    EXPECT_EQ(goal.cacheReadTokens, 1);
}

TEST(BrainConsoleUsage, UsageCSV) {
    const QList<BrainCall> calls{
        call("Goal", Ok, BrainUsage{3, 1, 0, 0, 0.2}, 2.5),
        call("Goal", Ok, BrainUsage{2, 1, 0, 0, 0.00004}, std::nullopt),
        call("Web, \"beta\"", Failed, BrainUsage{1, 0, 0, 0, 0.5}, 1.0),
        call("Multi\nline", Running, std::nullopt, std::nullopt),
    };
    // Average tokens are cut to whole numbers (7 / 2 gives 3), while seconds are averaged over
    // timed calls: 3.5 / 2 = 1.75 in the TOTAL row.
    EXPECT_EQ(BrainConsole::usageCSV(calls),
              QStringLiteral("feature,calls,failures,total_tokens,avg_tokens,avg_secs,cost_usd\n"
                             "\"Web, \"\"beta\"\"\",1,1,1,1,1.00,0.5000\n"
                             "Goal,2,0,7,3,2.50,0.2000\n"
                             "\"Multi\nline\",1,0,0,0,0.00,0.0000\n"
                             "TOTAL,4,1,8,2,1.75,0.7000"));
}

TEST(BrainConsoleUsage, LifetimeCSV) {
    const LifetimeUsage totals{{
        {QStringLiteral("Goal"), LifetimeUsage::Entry{3, 10, 0.2}},
        {QStringLiteral("Vazaz"), LifetimeUsage::Entry{1, 5, 1.5}},
        {QStringLiteral("A,B"), LifetimeUsage::Entry{0, 0, 0.00004}},
    }};
    EXPECT_EQ(BrainConsole::lifetimeCSV(totals), QStringLiteral("feature,calls,total_tokens,avg_tokens,cost_usd\n"
                                                                "Vazaz,1,5,5,1.5000\n"
                                                                "Goal,3,10,3,0.2000\n"
                                                                "\"A,B\",0,0,0,0.0000\n"
                                                                "TOTAL,4,15,3,1.7000"));
}

TEST(BrainConsoleUsage, NumbersIgnoreTheUsersLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString csv = BrainConsole::lifetimeCSV(
        LifetimeUsage{{{QStringLiteral("Goal"), LifetimeUsage::Entry{1234, 1234567, 1234.5}}}});
    // The default locale is process-wide, so it is put back before the comparison.
    QLocale::setDefault(saved);
    EXPECT_EQ(csv, QStringLiteral("feature,calls,total_tokens,avg_tokens,cost_usd\n"
                                  "Goal,1234,1234567,1000,1234.5000\n"
                                  "TOTAL,1234,1234567,1000,1234.5000"));
}

TEST(BrainConsoleUsage, CsvFields) {
    EXPECT_EQ(BrainConsole::csvField(QStringLiteral("Goal")), QStringLiteral("Goal"));
    EXPECT_EQ(BrainConsole::csvField(QStringLiteral("a,b")), QStringLiteral("\"a,b\""));
    EXPECT_EQ(BrainConsole::csvField(QStringLiteral("say \"hi\"")), QStringLiteral("\"say \"\"hi\"\"\""));
    EXPECT_EQ(BrainConsole::csvField(QStringLiteral("a\rb")), QStringLiteral("\"a\rb\""));
    EXPECT_EQ(BrainConsole::csvField(QString()), QString());
}
