/*
 * Tests how environment variables become a timed sequence of harness actions. The first tests
 * check the parsers for flags, seconds and raw-send scripts against tables of accepted and
 * rejected text. Scheduling tests fill a fake environment in HarnessRun, let scheduleHarnessRun
 * queue its work on a manual clock, drain that clock and compare the recorded events with exact
 * times and order. The real timer scheduler is tested separately in real time, because its
 * cancellation depends on the lifetime of a QObject. The last test checks the predicate that tells
 * from the environment alone whether a run acts on the terminal.
 */
#include "Services/ActionScheduler.h"
#include "Services/HarnessEnvironment.h"
#include "Services/HarnessScheduler.h"
#include "Services/SendRawScript.h"

#include "support/ManualScheduler.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace korvane;
using namespace korvane::harness;
using korvane::test::ManualScheduler;

namespace korvane::harness {
// GoogleTest finds this printer through argument-dependent lookup, so it has to live in the same
// namespace as SendRawEntry.
inline void PrintTo(const SendRawEntry &entry, std::ostream *out) {
    *out << '{' << entry.seconds << ", \"" << entry.payload.toStdString() << "\"}";
}
} // namespace korvane::harness

namespace {

// One observed effect and the manual-clock time at which it happened. Equality is memberwise and
// compares the time exactly, with no tolerance, so expected times should be values a double
// reaches exactly, such as 1.5 or 0.25.
struct Event {
    double at;
    std::string what;
    bool operator==(const Event &) const = default;
};

void PrintTo(const Event &event, std::ostream *out) {
    *out << '{' << event.at << ", " << event.what << '}';
}

// Runs the harness over a fake environment and clock and records what it
// does, when, and which variables it read.
struct HarnessRun {
    // Read at the moment of each lookup, not copied when the run starts, so a test can change it
    // while the clock is running.
    QMap<QString, QString> environment;
    // Handed to the scheduler as the fallback snapshot folder; nullopt stands for having no folder
    // at all.
    std::optional<QString> defaultFolder = QStringLiteral("/run/private");
    // Names are recorded in call order, including repeated ones and ones that turn out to be
    // absent. This lets a test prove that a variable was not even consulted.
    std::vector<std::string> lookups;
    std::vector<Event> events;
    // Tests may queue their own work here before calling run(); it is then drained together with
    // the harness's actions.
    ManualScheduler clock;

    // Schedules the harness and drains the clock before returning, so the result covers the
    // complete run. The lambdas capture this, so the object must stay where it is until the clock
    // is drained. Events and lookups are appended and not cleared, so use a fresh HarnessRun for
    // each scenario.
    std::vector<Event> run() {
        EnvironmentLookup lookup = [this](const char *name) -> std::optional<QString> {
            lookups.emplace_back(name);
            const auto found = environment.constFind(QString::fromLatin1(name));
            // A present but empty value comes back as an engaged optional, which keeps it distinct
            // from an absent one; several tests depend on that difference.
            return found == environment.cend() ? std::nullopt : std::optional<QString>(*found);
        };
        HarnessEffects effects;
        effects.post = [this](const QString &name, const QVariant &payload) {
            std::string what = "post " + name.toStdString();
            // An invalid QVariant means the action has no payload and nothing is appended. An
            // empty string is still a valid payload and shows up as a pair of quotes, so the two
            // cases differ in the expected text.
            if (payload.isValid()) {
                what += " \"" + payload.toString().toStdString() + '"';
            }
            events.push_back({clock.now(), what});
        };
        effects.snapshot = [this](const QString &path) {
            events.push_back({clock.now(), "snapshot " + path.toStdString()});
        };
        effects.quit = [this] { events.push_back({clock.now(), "quit"}); };
        scheduleHarnessRun(
            lookup, [this] { return defaultFolder; }, clock, effects);
        clock.runEverything();
        return events;
    }

    bool read(const std::string &name) const {
        return std::find(lookups.begin(), lookups.end(), name) != lookups.end();
    }
};

// Builds the tail of a goal run: snapshot n at n × interval, then quit at the same instant as the
// last snapshot. With 30 snapshots and an interval of 2, they fall at 2, 4, up to 60, and quit is
// at 60. Paths come from goalSnapshotPath itself, so a test that wants to pin the file naming must
// also compare literal paths.
std::vector<Event> goalSnapshots(double interval, const std::string &folder) {
    std::vector<Event> events;
    for (int number = 1; number <= kGoalSnapshotCount; ++number) {
        events.push_back(
            {number * interval, "snapshot " + goalSnapshotPath(QString::fromStdString(folder), number).toStdString()});
    }
    events.push_back({kGoalSnapshotCount * interval, "quit"});
    return events;
}

} // namespace

TEST(HarnessEnvironment, OnlyExactlyOneTurnsAFlagOn) {
    const struct {
        std::optional<QString> value;
        bool on;
    } cases[] = {
        {QStringLiteral("1"), true},
        {QStringLiteral("true"), false},
        {QStringLiteral("yes"), false},
        {QStringLiteral("01"), false},
        {QStringLiteral(" 1"), false},
        {QStringLiteral("1 "), false},
        {QString(), false},
        {std::nullopt, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(flagIsOn(c.value), c.on) << (c.value ? c.value->toStdString() : "(absent)");
    }
}

// The whole text must be a number, so surrounding spaces and unit suffixes are rejected. A
// well-formed number outside the range of double is still accepted: 1e400 becomes infinity and
// 1e-400 becomes 0, although the words inf and nan are refused. The last row is a non-ASCII digit,
// which does not count as decimal here.
TEST(HarnessEnvironment, SecondsMustBeADecimalNumberFillingTheValue) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char *text;
        std::optional<double> seconds;
    } cases[] = {
        {"3", 3},
        {"2.5", 2.5},
        {"+2", 2},
        {"-1.5", -1.5},
        {"1e2", 100},
        {"1E-1", 0.1},
        {".5", 0.5},
        {"1.", 1},
        {"007", 7},
        {"1e400", infinity},
        {"1e-400", 0},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"3s", std::nullopt},
        {"", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"0x10", std::nullopt},
        {"1e", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1,5", std::nullopt},
        {"--1", std::nullopt},
        {"1e+", std::nullopt},
        {"\u0663", std::nullopt},
    };
    for (const auto &c : cases) {
        // Both sides are optionals, so a parsed 0 is not mistaken for a rejected value.
        EXPECT_EQ(parseSeconds(QString::fromUtf8(c.text)), c.seconds) << '"' << c.text << '"';
    }
}

TEST(HarnessEnvironment, AbsentOrMalformedSecondsGiveTheDefault) {
    EXPECT_EQ(secondsOr(std::nullopt, 7.0), 7.0);
    EXPECT_EQ(secondsOr(QString(), 7.0), 7.0);
    EXPECT_EQ(secondsOr(QStringLiteral("abc"), 15.0), 15.0);
    EXPECT_EQ(secondsOr(QStringLiteral("2"), 15.0), 2.0);
}

// Entries are separated by a double semicolon and need exactly one bar between seconds and
// payload. A single semicolon belongs to the payload, so "1|a;b" is one entry. In "3 | pwd" the
// space around the number is ignored, while the one before pwd is kept. Results stay in script
// order, not time order, and negative times are retained. Splitting ";;;2|y" leaves ";2" as the
// seconds, which is malformed.
TEST(SendRawScript, ReadsTimedEntriesAndSkipsMalformedOnes) {
    const struct {
        const char *script;
        std::vector<SendRawEntry> entries;
    } cases[] = {
        {"1|ls;;bad;;3 | pwd", {{1, "ls"}, {3, " pwd"}}},
        {"\t2\t|x", {{2, "x"}}},
        {"1|", {{1, ""}}},
        {"1|a;b", {{1, "a;b"}}},
        {"5|late;;1|early", {{5, "late"}, {1, "early"}}},
        {"1|x;;", {{1, "x"}}},
        {"-1|now", {{-1, "now"}}},
        {"1|a|b", {}},
        {"a|b", {}},
        {" |x", {}},
        {"2s|x", {}},
        {"1\n|x", {}},
        {";;;2|y", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parseSendRawScript(QString::fromUtf8(c.script)), c.entries) << '"' << c.script << '"';
    }
}

TEST(HarnessScheduler, OffUnlessExactlyOneAndThenReadsNothingElse) {
    for (const char *value : {"true", "01", "", "yes"}) {
        HarnessRun run;
        run.environment = {{"KORVANE_TEST_HARNESS", value},
                           {"KORVANE_SNAPSHOT", "/tmp/x.png"},
                           {"KORVANE_GOAL", "g"},
                           {"KORVANE_TESTCMD", "ls"}};
        EXPECT_TRUE(run.run().empty()) << value;
        // Comparing the complete list shows that the master switch is read exactly once and that
        // nothing after it is consulted.
        EXPECT_EQ(run.lookups, std::vector<std::string>{"KORVANE_TEST_HARNESS"}) << value;
    }
}

TEST(HarnessScheduler, PlainRunPostsItsTimelineThenSnapshotsAndQuits) {
    HarnessRun run;
    run.environment = {{"KORVANE_TEST_HARNESS", "1"},
                       {"KORVANE_SEED_TIMELINE", "1"},
                       {"KORVANE_START_AFK", "1"},
                       {"KORVANE_CONNECT_TELEGRAM", "1"},
                       {"KORVANE_TESTCMD", "make test"},
                       {"KORVANE_TYPE", "half typed"},
                       {"KORVANE_SENDRAW", "1|ls;;bad;;3 | pwd"},
                       {"KORVANE_SNAPSHOT", "/shots/one.png"}};
    // With no delays set, these times are the defaults: 1.5 for the flag actions, 2.5 for the
    // command and typed text, 7 for the snapshot. Raw sends carry their own times and so
    // interleave with the rest, and the malformed "bad" entry leaves no event. Actions due at the
    // same time must keep the order listed here.
    const std::vector<Event> expected = {
        {1, "post korvaneSendRaw \"ls\""},
        {1.5, "post korvaneSeedTimeline"},
        {1.5, "post korvaneStartAFK"},
        {1.5, "post korvaneConnectTelegram"},
        {2.5, "post korvaneRunCommand \"make test\""},
        {2.5, "post korvaneType \"half typed\""},
        {3, "post korvaneSendRaw \" pwd\""},
        {7, "snapshot /shots/one.png"},
        {7, "quit"},
    };
    EXPECT_EQ(run.run(), expected);
}

TEST(HarnessScheduler, PlainRunDelaysComeFromTheEnvironment) {
    HarnessRun run;
    run.environment = {{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_SEED_TIMELINE", "true"}, {"KORVANE_CMD_DELAY", "0.25"},
                       {"KORVANE_TESTCMD", ""},       {"KORVANE_SNAPSHOT", ""},          {"KORVANE_SNAP_DELAY", "7s"}};
    // An empty value is present; "true" is not on; a malformed delay is the default.
    const std::vector<Event> expected = {
        {0.25, "post korvaneRunCommand \"\""},
        {7, "snapshot "},
        {7, "quit"},
    };
    EXPECT_EQ(run.run(), expected);
}

TEST(HarnessScheduler, PlainRunWithoutSnapshotNeverQuits) {
    HarnessRun run;
    run.environment = {{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_TYPE", "x"}, {"KORVANE_SNAPSHOT2", "/b.png"}};
    const std::vector<Event> expected = {{2.5, "post korvaneType \"x\""}};
    EXPECT_EQ(run.run(), expected);
    // The second snapshot hangs off the first, so without KORVANE_SNAPSHOT its variable is never
    // looked up.
    EXPECT_FALSE(run.read("KORVANE_SNAPSHOT2"));
}

TEST(HarnessScheduler, SecondSnapshotIsLookedUpWhenTheFirstIsTaken) {
    HarnessRun run;
    run.environment = {{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_SNAPSHOT", "/a.png"}, {"KORVANE_SNAP_DELAY", "2"}};
    // Set after scheduling, before the first snapshot: still honoured.
    run.clock.runAfter(1, [&run] { run.environment.insert("KORVANE_SNAPSHOT2", "/b.png"); });
    // Taking the first snapshot at 2 triggers the switch to the goal at once and the second
    // snapshot 1.5 later, at 3.5. Quit moves back to follow the second one.
    const std::vector<Event> expected = {
        {2, "snapshot /a.png"},
        {2, "post korvaneSwitchToGoal"},
        {3.5, "snapshot /b.png"},
        {3.5, "quit"},
    };
    EXPECT_EQ(run.run(), expected);
}

TEST(HarnessScheduler, GoalRunIgnoresPlainVariablesAndQuitsAfterThirtySnapshots) {
    HarnessRun run;
    run.environment = {{"KORVANE_TEST_HARNESS", "1"},  {"KORVANE_GOAL", ""},           {"KORVANE_TESTCMD", "ls"},
                       {"KORVANE_SNAPSHOT", "/a.png"}, {"KORVANE_SNAP_INTERVAL", "2"}, {"KORVANE_SNAPDIR", "/shots/"}};
    // The goal variable is present though empty, and that is enough to select a goal run with an
    // empty payload.
    std::vector<Event> expected = {{1.5, "post korvaneStartRealGoal \"\""}};
    const std::vector<Event> snapshots = goalSnapshots(2, "/shots/");
    expected.insert(expected.end(), snapshots.begin(), snapshots.end());
    EXPECT_EQ(run.run(), expected);
    // Index 0 is the goal post, so snapshot n sits at index n. The literals pin the two-digit
    // numbering and show that a trailing slash in the folder is kept, giving a double slash.
    EXPECT_EQ(expected[1].what, "snapshot /shots//goal_01.png");
    EXPECT_EQ(expected[30].what, "snapshot /shots//goal_30.png");
    for (const char *plain : {"KORVANE_SEED_TIMELINE", "KORVANE_START_AFK", "KORVANE_CONNECT_TELEGRAM",
                              "KORVANE_CMD_DELAY", "KORVANE_TESTCMD", "KORVANE_TYPE", "KORVANE_SENDRAW",
                              "KORVANE_SNAPSHOT", "KORVANE_SNAP_DELAY", "KORVANE_SNAPSHOT2"}) {
        EXPECT_FALSE(run.read(plain)) << plain;
    }
}

TEST(HarnessScheduler, GoalRunStartsTheSecondAndConcurrentGoals) {
    HarnessRun run;
    run.environment = {{"KORVANE_TEST_HARNESS", "1"},
                       {"KORVANE_GOAL", "first"},
                       {"KORVANE_GOAL2", "second"},
                       {"KORVANE_GOAL2_DELAY", "20"},
                       {"KORVANE_GOAL2_CONCURRENT", "beside"},
                       {"KORVANE_GOAL2_CONCURRENT_DELAY", "0.5"},
                       {"KORVANE_SNAP_INTERVAL", "abc"}};
    const std::vector<Event> events = run.run();
    // The concurrent goal opens its session at 0.5 and starts at 1.5, behind the first goal, which
    // is due at the same time. The first snapshot is at the default interval of 15 and goes to the
    // fallback folder, as KORVANE_SNAPDIR is unset. The next would be at 30, after the second goal
    // at 20, so these five form a stable prefix.
    std::vector<Event> expected = {
        {0.5, "post korvaneNewSession"},
        {1.5, "post korvaneStartRealGoal \"first\""},
        {1.5, "post korvaneStartRealGoal \"beside\""},
        {15, "snapshot /run/private/goal_01.png"},
        {20, "post korvaneStartRealGoal \"second\""},
    };
    // Has to be an ASSERT: the next line forms begin() + 5, which is undefined for a shorter
    // vector.
    ASSERT_GE(events.size(), expected.size());
    EXPECT_EQ(std::vector<Event>(events.begin(), events.begin() + 5), expected);
    // A malformed interval is the default: the run ends after 30 × 15 s.
    EXPECT_EQ(events.back(), (Event{450, "quit"}));
}

TEST(HarnessScheduler, GoalRunWithoutAnySnapshotFolderStillEndsOnTime) {
    HarnessRun run;
    run.environment = {{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_GOAL", "g"}, {"KORVANE_SNAP_INTERVAL", "1"}};
    run.defaultFolder = std::nullopt;
    // With no folder the snapshots drop out, but quit still comes at 30 × 1 seconds.
    const std::vector<Event> expected = {{1.5, "post korvaneStartRealGoal \"g\""}, {30, "quit"}};
    EXPECT_EQ(run.run(), expected);
}

// Uses real delays. The context is destroyed at 0.1, after "a" and "b" are due at 0.05 but before
// "dropped" at 0.3. A negative delay runs without waiting, so "now" comes first although it was
// queued third.
TEST(TimerActionScheduler, KeepsTheOrderOfEqualDelaysAndDropsWorkWithItsContext) {
    std::vector<std::string> ran;
    auto context = std::make_unique<QObject>();
    // A second context that outlives the first: it carries the work that destroys the first one
    // and the final marker.
    QObject survivor;
    TimerActionScheduler scheduler(context.get());
    TimerActionScheduler survivorScheduler(&survivor);
    scheduler.runAfter(0.05, [&] { ran.push_back("a"); });
    scheduler.runAfter(0.05, [&] { ran.push_back("b"); });
    scheduler.runAfter(-3, [&] { ran.push_back("now"); });
    scheduler.runAfter(0.3, [&] { ran.push_back("dropped"); });
    survivorScheduler.runAfter(0.1, [&] { context.reset(); });
    survivorScheduler.runAfter(0.5, [&] { ran.push_back("end"); });
    // "end" is due at 0.5, later than "dropped" would have been, so once it has run, the absence
    // of "dropped" is meaningful.
    ASSERT_TRUE(korvane::test::waitUntil([&] { return !ran.empty() && ran.back() == "end"; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "a", "b", "end"}));
}

TEST(HarnessScheduler, OnlyARunThatActsOnTheTerminalStartsPastTheHomePage) {
    struct Case {
        QMap<QString, QString> environment;
        bool drives;
    };
    // Without the master switch even a command does not count. Connecting Telegram or taking a
    // single snapshot leaves the terminal alone, whereas an empty command counts because it is
    // present. A second snapshot counts too, since it brings the switch to the goal with it.
    const std::vector<Case> cases = {
        {{{"KORVANE_SNAPSHOT", "/s.png"}, {"KORVANE_TESTCMD", "ls"}}, false},
        {{{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_SNAPSHOT", "/s.png"}, {"KORVANE_SNAP_DELAY", "3"}}, false},
        {{{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_CONNECT_TELEGRAM", "1"}}, false},
        {{{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_SEED_TIMELINE", "true"}}, false},
        {{{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_SEED_TIMELINE", "1"}}, true},
        {{{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_START_AFK", "1"}}, true},
        {{{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_TESTCMD", ""}}, true},
        {{{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_TYPE", "x"}}, true},
        {{{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_SENDRAW", "1|ls"}}, true},
        {{{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_GOAL", "g"}}, true},
        {{{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_SNAPSHOT", "/a.png"}, {"KORVANE_SNAPSHOT2", "/b.png"}}, true},
    };
    for (const Case &c : cases) {
        const EnvironmentLookup lookup = [&c](const char *name) -> std::optional<QString> {
            const auto found = c.environment.constFind(QString::fromLatin1(name));
            return found == c.environment.cend() ? std::nullopt : std::optional<QString>(*found);
        };
        EXPECT_EQ(harnessRunDrivesTerminal(lookup), c.drives) << c.environment.keys().join(' ').toStdString();
    }
}
