/*
 * Exercises a log of calls that can be written from different threads and shows its changes on the
 * main thread. A call is begun, which returns its id at once, and later finished under that id;
 * both changes are queued, so the tests run the event loop before they look. The log keeps a
 * limited list of calls, newest first, and separate lifetime totals by feature, which are stored
 * in the preferences and outlast the list. The tests cover results that come early, late or twice,
 * both limits, damaged stored totals and use from several threads.
 */
#include "Services/BrainConsole.h"
#include "Services/Preferences.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

using namespace korvane;

namespace {

// A fixed start, so durations follow from the times the tests pass in and not from the clock.
const QDateTime kConsoleStart = QDateTime(QDate(2026, 12, 12), QTime(9, 0), Qt::UTC);

// Gives each test its own in-memory preferences and a log over them. The preferences are declared
// first and so are destroyed last, since the log is built on a reference to them.
class BrainConsoleTest : public ::testing::Test {
protected:
    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    std::unique_ptr<BrainConsole> console = std::make_unique<BrainConsole>(*preferences);

    // Lets the queued changes run.
    void settle() { QCoreApplication::processEvents(); }

    // Takes a call through its whole life and runs the queued changes, so the caller sees the
    // finished state. The end time is the start plus the given seconds, which may be zero or
    // negative to test odd durations.
    QUuid finishedCall(const QString &feature, const std::optional<BrainUsage> &usage, bool ok = true,
                       int seconds = 1) {
        const QUuid id = console->begin(feature, QStringLiteral("prompt"), 4242, kConsoleStart);
        console->finish(id, QStringLiteral("reply"), ok, usage, kConsoleStart.addSecs(seconds));
        settle();
        return id;
    }
};

// The numbers are doubles, as in JSON, so a test can also write fractional or negative counts that
// a sound entry would not hold.
QJsonObject entry(double calls, double tokens, double cost) {
    return QJsonObject{
        {QStringLiteral("calls"), calls}, {QStringLiteral("totalTokens"), tokens}, {QStringLiteral("costUSD"), cost}};
}

} // namespace

TEST_F(BrainConsoleTest, BeginShowsARunningCallOnceTheMainThreadRan) {
    const QUuid id = console->begin(QStringLiteral("Goal"), QStringLiteral("Evaluate\nthe goal"), 77, kConsoleStart);
    EXPECT_FALSE(id.isNull());
    // The id is already valid here, but the list is unchanged until the event loop has run.
    EXPECT_TRUE(console->calls().isEmpty());
    settle();
    ASSERT_EQ(console->calls().size(), 1);
    const BrainCall &call = console->calls().first();
    EXPECT_EQ(call.id, id);
    EXPECT_EQ(call.prompt, QStringLiteral("Evaluate\nthe goal"));
    EXPECT_EQ(call.pid, 77);
    EXPECT_EQ(call.status, BrainCall::Status::Running);
    // The three are optional, so this passes just when none of them has a value yet.
    EXPECT_FALSE(call.reply || call.duration || call.usage);
    EXPECT_EQ(console->runningCount(), 1);
}

TEST_F(BrainConsoleTest, CompletesACallAndCountsItForGood) {
    const BrainUsage usage{5, 2, 0, 0, 0.01};
    finishedCall(QStringLiteral("Goal"), usage, true, 3);
    const BrainCall &call = console->calls().first();
    EXPECT_EQ(call.status, BrainCall::Status::Ok);
    EXPECT_EQ(call.reply, QStringLiteral("reply"));
    EXPECT_EQ(call.duration, 3.0);
    EXPECT_EQ(call.usage, usage);
    EXPECT_EQ(console->runningCount(), 0);
    // Input and output tokens together: 5 + 2 = 7.
    EXPECT_EQ(console->totalTokens(), 7);
    EXPECT_DOUBLE_EQ(console->totalCost(), 0.01);

    const LifetimeUsage expected{{{QStringLiteral("Goal"), LifetimeUsage::Entry{1, 7, 0.01}}}};
    EXPECT_EQ(console->lifetime(), expected);
    // Read back from the preferences, which shows that the totals are written when a call
    // completes and not when the log is destroyed.
    EXPECT_EQ(BrainConsole::loadLifetime(*preferences), expected);

    // A second result for the same call changes nothing.
    console->finish(call.id, QStringLiteral("late"), false, BrainUsage{100, 0, 0, 0, 1}, kConsoleStart.addSecs(9));
    settle();
    EXPECT_EQ(console->calls().first().reply, QStringLiteral("reply"));
    EXPECT_EQ(console->lifetime(), expected);
}

TEST_F(BrainConsoleTest, FailedCallsAndDurations) {
    finishedCall(QStringLiteral("AFK"), std::nullopt, false);
    EXPECT_EQ(console->calls().first().status, BrainCall::Status::Failed);
    EXPECT_FALSE(console->calls().first().usage);
    // A failed call without usage still counts as one call, with no tokens and no cost.
    EXPECT_EQ(console->lifetime().byFeature.at(QStringLiteral("AFK")), (LifetimeUsage::Entry{1, 0, 0}));
    EXPECT_EQ(console->totalTokens(), 0);

    // A zero duration is a real value and is kept. An end before the start, as in the next call,
    // leaves the duration unset, yet the call still completes as Ok.
    finishedCall(QStringLiteral("AFK"), std::nullopt, true, 0);
    EXPECT_EQ(console->calls().first().duration, 0.0);
    finishedCall(QStringLiteral("AFK"), std::nullopt, true, -5);
    EXPECT_FALSE(console->calls().first().duration.has_value());
    EXPECT_EQ(console->calls().first().status, BrainCall::Status::Ok);
}

TEST(BrainConsole, AResultArrivingBeforeItsCallIsParkedAndApplied) {
    const auto preferences = Preferences::createInMemory();
    const QUuid early = QUuid::createUuid();
    // The log takes its ids from the function given here, so the test can finish a call whose id
    // it knows before that call is begun.
    BrainConsole console(*preferences, [&] { return early; });
    console.finish(early, QStringLiteral("done"), true, BrainUsage{1, 1, 0, 0, 0.5}, kConsoleStart.addSecs(4));
    QCoreApplication::processEvents();
    // A parked result shows nowhere: it makes no entry in the list and is not yet counted.
    EXPECT_TRUE(console.calls().isEmpty());
    EXPECT_TRUE(console.lifetime().byFeature.empty());

    console.begin(QStringLiteral("Web"), QStringLiteral("p"), std::nullopt, kConsoleStart);
    QCoreApplication::processEvents();
    ASSERT_EQ(console.calls().size(), 1);
    EXPECT_EQ(console.calls().first().status, BrainCall::Status::Ok);
    // Worked out when the two halves meet, from the start given to begin and the end given to
    // finish four seconds later.
    EXPECT_EQ(console.calls().first().duration, 4.0);
    EXPECT_EQ(console.calls().first().reply, QStringLiteral("done"));
    EXPECT_EQ(console.runningCount(), 0);
    EXPECT_EQ(console.lifetime().totalCalls(), 1);
}

TEST_F(BrainConsoleTest, KeepsTheNewest200Calls) {
    std::vector<QUuid> ids;
    for (int i = 0; i < 250; ++i) {
        ids.push_back(console->begin(QStringLiteral("Goal"), QString::number(i), std::nullopt, kConsoleStart));
    }
    settle();
    // Of prompts 0 to 249 the newest 200 stay, so the list runs from 249 down to 50. The call with
    // index 10, finished below, is among the 50 pushed out.
    ASSERT_EQ(console->calls().size(), 200);
    EXPECT_EQ(console->calls().first().prompt, QStringLiteral("249"));
    EXPECT_EQ(console->calls().last().prompt, QStringLiteral("50"));
    EXPECT_EQ(console->runningCount(), 200);

    // A call pushed out while running is never completed nor counted.
    console->finish(ids[10], QStringLiteral("late"), true, BrainUsage{1, 0, 0, 0, 1}, kConsoleStart);
    settle();
    EXPECT_EQ(console->calls().size(), 200);
    EXPECT_TRUE(console->lifetime().byFeature.empty());
}

TEST(BrainConsole, ParksAtMost64ResultsForCallsNotSeenYet) {
    const auto preferences = Preferences::createInMemory();
    std::vector<QUuid> ids;
    for (int i = 0; i < 66; ++i) {
        ids.push_back(QUuid::createUuid());
    }
    // Ids are handed out in the order of the begin calls: the first call gets index 0, which has
    // no result waiting, and the later ones get 1 to 65.
    std::size_t next = 0;
    BrainConsole console(*preferences, [&] { return ids[next++]; });
    // Results for the last 65 ids arrive before any call.
    for (std::size_t i = 1; i < ids.size(); ++i) {
        console.finish(ids[i], std::nullopt, true, std::nullopt, kConsoleStart);
    }
    console.begin(QStringLiteral("Goal"), QStringLiteral("first"), std::nullopt, kConsoleStart);
    QCoreApplication::processEvents();
    // That insertion pruned the parked results to 64, dropping the one that
    // waited longest; its call stays running when it finally comes.
    for (std::size_t i = 1; i < ids.size(); ++i) {
        console.begin(QStringLiteral("Goal"), QStringLiteral("late"), std::nullopt, kConsoleStart);
    }
    QCoreApplication::processEvents();
    // The two still running are index 0, which was given no result, and index 1, whose parked
    // result was dropped. With the newest first they are the last two in the list, and the other
    // 64 are completed and counted.
    EXPECT_EQ(console.runningCount(), 2);
    EXPECT_EQ(console.calls().last().status, BrainCall::Status::Running);
    EXPECT_EQ(console.calls()[console.calls().size() - 2].status, BrainCall::Status::Running);
    EXPECT_EQ(console.lifetime().totalCalls(), 64);
}

TEST_F(BrainConsoleTest, ClearingDropsCallsAndParkedResultsButKeepsTotals) {
    finishedCall(QStringLiteral("Goal"), BrainUsage{1, 1, 0, 0, 0});
    const QUuid running = console->begin(QStringLiteral("Goal"), QStringLiteral("p"), std::nullopt, kConsoleStart);
    settle();
    console->clearCalls();
    // The running call goes with the finished one, while the one call already counted stays in the
    // totals.
    EXPECT_TRUE(console->calls().isEmpty());
    EXPECT_EQ(console->runningCount(), 0);
    EXPECT_EQ(console->lifetime().totalCalls(), 1);

    // The result belongs to a call that was cleared while running. It must neither bring the call
    // back nor raise the total.
    console->finish(running, QStringLiteral("late"), true, std::nullopt, kConsoleStart);
    settle();
    EXPECT_TRUE(console->calls().isEmpty());
    EXPECT_EQ(console->lifetime().totalCalls(), 1);

    console->resetLifetime();
    EXPECT_EQ(console->lifetime().totalCalls(), 0);
    EXPECT_EQ(console->lifetime().totalTokens(), 0);
    EXPECT_EQ(console->lifetime().totalCost(), 0);
    // A reset stores an object with an empty feature table; it does not remove the key.
    EXPECT_EQ(preferences->jsonValue(BrainConsole::kLifetimeKey),
              QJsonValue(QJsonObject{{QStringLiteral("byFeature"), QJsonObject()}}));
}

TEST_F(BrainConsoleTest, LifetimeSurvivesAReload) {
    finishedCall(QStringLiteral("Goal"), BrainUsage{10, 5, 3, 2, 0.25});
    finishedCall(QStringLiteral("Vazaz"), BrainUsage{1, 1, 0, 0, 0.125});
    finishedCall(QStringLiteral("Goal"), std::nullopt, false);

    // A second log over the same preferences stands in for a restart.
    const BrainConsole reloaded(*preferences);
    EXPECT_EQ(reloaded.lifetime(), console->lifetime());
    // Four token counts add up, 10 + 5 + 3 + 2 = 20, and the failed call adds a call but no
    // tokens. With the 2 tokens of the other feature the sum below is 22.
    EXPECT_EQ(reloaded.lifetime().byFeature.at(QStringLiteral("Goal")), (LifetimeUsage::Entry{2, 20, 0.25}));
    EXPECT_EQ(reloaded.lifetime().totalCalls(), 3);
    EXPECT_EQ(reloaded.lifetime().totalTokens(), 22);
    EXPECT_DOUBLE_EQ(reloaded.lifetime().totalCost(), 0.375);
}

TEST(BrainConsole, DamagedStoredTotalsAreRepairedOrDropped) {
    const auto preferences = Preferences::createInMemory();
    const QString key = BrainConsole::kLifetimeKey;
    // Writes a value under the lifetime key and returns what loading makes of it.
    auto stored = [&](const QJsonValue &value) {
        preferences->setJson(key, value);
        return BrainConsole::loadLifetime(*preferences);
    };
    const LifetimeUsage repaired =
        stored(QJsonObject{{QStringLiteral("byFeature"), QJsonObject{{QStringLiteral(" Goal "), entry(2, 10, 0.5)},
                                                                     {QStringLiteral(" \n"), entry(9, 9, 9)},
                                                                     {QStringLiteral("AFK"), entry(-3, -1, -1)}}}});
    // Damage that can be mended is mended entry by entry: labels are trimmed, an entry whose label
    // is blank is dropped, and negative numbers become zero.
    EXPECT_EQ(repaired, (LifetimeUsage{{{QStringLiteral("Goal"), LifetimeUsage::Entry{2, 10, 0.5}},
                                        {QStringLiteral("AFK"), LifetimeUsage::Entry{0, 0, 0}}}}));

    QJsonObject missingCost = entry(1, 1, 1);
    missingCost.remove(QStringLiteral("costUSD"));
    // Damage to the structure gives empty totals instead: a missing field, no feature table, a
    // fractional call count, an entry that is not an object, JSON text inside a string, and a bare
    // number.
    const QJsonValue unreadable[] = {
        QJsonObject{{QStringLiteral("byFeature"), QJsonObject{{QStringLiteral("Goal"), missingCost}}}},
        QJsonObject{{QStringLiteral("Goal"), entry(1, 1, 1)}},
        QJsonObject{{QStringLiteral("byFeature"), QJsonObject{{QStringLiteral("Goal"), entry(1.5, 1, 1)}}}},
        QJsonObject{{QStringLiteral("byFeature"), QJsonObject{{QStringLiteral("Goal"), QStringLiteral("x")}}}},
        QJsonValue(QStringLiteral("{\"byFeature\":{}}")),
        QJsonValue(12),
    };
    for (const QJsonValue &value : unreadable) {
        // A JSON document holds an object or an array at the top, so the value is wrapped to print
        // it.
        SCOPED_TRACE(QJsonDocument(QJsonObject{{QStringLiteral("v"), value}}).toJson().toStdString());
        EXPECT_TRUE(stored(value).byFeature.empty());
    }

    // The log starts from repaired totals and writes them back repaired.
    preferences->setJson(
        key, QJsonObject{{QStringLiteral("byFeature"), QJsonObject{{QStringLiteral(" Goal "), entry(2, 10, -4)}}}});
    BrainConsole console(*preferences);
    EXPECT_EQ(console.lifetime(), (LifetimeUsage{{{QStringLiteral("Goal"), LifetimeUsage::Entry{2, 10, 0}}}}));
    // The inner begin runs first and supplies the id. The call carries no usage, so the stored
    // entry goes from 2 calls to 3 while its 10 tokens stay.
    console.finish(console.begin(QStringLiteral("Goal"), QString(), std::nullopt, kConsoleStart), std::nullopt, true,
                   std::nullopt, kConsoleStart);
    QCoreApplication::processEvents();
    EXPECT_EQ(BrainConsole::loadLifetime(*preferences),
              (LifetimeUsage{{{QStringLiteral("Goal"), LifetimeUsage::Entry{3, 10, 0}}}}));
    // The entry with the padded label must be gone; otherwise the same usage would be stored under
    // two labels.
    EXPECT_EQ(preferences->jsonValue(key)->toObject()[QStringLiteral("byFeature")].toObject().keys(),
              QStringList{QStringLiteral("Goal")});
}

TEST(BrainConsole, AccruingStopsAtTheEndsOfTheRange) {
    LifetimeUsage totals{{{QStringLiteral("Goal"), LifetimeUsage::Entry{std::numeric_limits<qint64>::max(),
                                                                        std::numeric_limits<qint64>::max() - 1, 0}}}};
    // One more call and five more tokens would pass the largest 64-bit value, and signed overflow
    // is undefined in C++. Both counts stop at the maximum instead.
    totals = BrainConsole::accruing(totals, QStringLiteral("Goal"), BrainUsage{5, 0, 0, 0, 0.5});
    EXPECT_EQ(totals.byFeature.at(QStringLiteral("Goal")).calls, std::numeric_limits<qint64>::max());
    EXPECT_EQ(totals.byFeature.at(QStringLiteral("Goal")).totalTokens, std::numeric_limits<qint64>::max());
    // Labels are taken as given.
    totals = BrainConsole::accruing(totals, QStringLiteral(" Goal"), std::nullopt);
    // The label with a leading space becomes an entry of its own, unlike on loading, where labels
    // are trimmed.
    EXPECT_EQ(totals.byFeature.size(), 2u);
}

TEST_F(BrainConsoleTest, CallsFromManyThreadsAtOnce) {
    std::atomic<bool> changedOffMain = false;
    // A direct connection runs the check in the thread that emits the signal. A queued one would
    // move it to the main thread and hide a change made elsewhere.
    QObject::connect(
        console.get(), &BrainConsole::callsChanged, console.get(),
        [&] { changedOffMain = changedOffMain || QThread::currentThread() != qApp->thread(); }, Qt::DirectConnection);

    // Eight threads with 25 calls each make 200, exactly what the list keeps. With more, a call
    // could be pushed out while still running and would then not be counted, so the totals below
    // would fall short.
    constexpr int kThreads = 8;
    constexpr int kCallsEach = 25;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is copied, because the loop variable changes while the thread runs.
        threads.emplace_back(QThread::create([this, t] {
            for (int i = 0; i < kCallsEach; ++i) {
                const QUuid id = console->begin(QStringLiteral("Feature%1").arg(t % 2), QStringLiteral("p"),
                                                std::nullopt, kConsoleStart);
                console->finish(id, QStringLiteral("r"), i % 5 != 0, BrainUsage{1, 2, 3, 4, 0.5}, kConsoleStart);
            }
        }));
        threads.back()->start();
    }
    for (auto &thread : threads) {
        // Waiting here does not run the main event loop, so the threads can end in time just
        // because begin and finish do not wait for the main thread. The queued changes are applied
        // afterwards.
        ASSERT_TRUE(thread->wait(10000));
    }
    ASSERT_TRUE(
        korvane::test::waitUntil([&] { return console->lifetime().totalCalls() == kThreads * kCallsEach; }, 10000));
    EXPECT_EQ(console->calls().size(), kThreads * kCallsEach);
    EXPECT_EQ(console->runningCount(), 0);
    // Each call brings 1 + 2 + 3 + 4 = 10 tokens, 2000 in all. Every fifth call is marked failed,
    // and those count too.
    EXPECT_EQ(console->lifetime().totalTokens(), 10 * kThreads * kCallsEach);
    // Even thread numbers share this label: four threads with 25 calls make 100.
    EXPECT_EQ(console->lifetime().byFeature.at(QStringLiteral("Feature0")).calls, kThreads / 2 * kCallsEach);
    EXPECT_FALSE(changedOffMain);
}

TEST(BrainConsole, SharedInstanceIsOneAndLivesOnTheMainThread) {
    BrainConsole *fromWorker = nullptr;
    // Asks for the shared log from a worker first, so that a log created on that request must
    // still belong to the main thread.
    std::unique_ptr<QThread> worker(QThread::create([&] { fromWorker = &BrainConsole::shared(); }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_EQ(fromWorker, &BrainConsole::shared());
    EXPECT_EQ(BrainConsole::shared().thread(), qApp->thread());

    const QUuid id = BrainConsole::shared().begin(QStringLiteral("Brain"), QStringLiteral("p"), 1, kConsoleStart);
    // The shared log outlives the test, and its change is queued too, so the test waits for the
    // call to appear.
    ASSERT_TRUE(korvane::test::waitUntil([&] { return !BrainConsole::shared().calls().isEmpty(); }, 10000));
    EXPECT_EQ(BrainConsole::shared().calls().first().id, id);
}

TEST(BrainConsole, FirstLine) {
    // Blank lines are skipped and the line is trimmed before the limit applies, so the five
    // letters kept are those of the first word, with an ellipsis added.
    EXPECT_EQ(BrainConsole::firstLine(QStringLiteral("\n\n  hello world \nmore"), 5), QStringLiteral("hello…"));
    EXPECT_EQ(BrainConsole::firstLine(QStringLiteral(" \t\n\r\n \u2028 "), 90), QString());
    // The paragraph separator ends a line as a newline does, and the no-break space is trimmed
    // like a plain one.
    EXPECT_EQ(BrainConsole::firstLine(QStringLiteral("\r\n\u00A0x\u2029y"), 90), QStringLiteral("x"));
    const QString ninety(90, u'a');
    // A text of exactly the limit stays whole; one character more is cut back to the limit and
    // gets the ellipsis.
    EXPECT_EQ(BrainConsole::firstLine(ninety, 90), ninety);
    EXPECT_EQ(BrainConsole::firstLine(ninety + u'b', 90), ninety + u'…');
    // The limit counts letters as a reader sees them. These are three accented letters in six code
    // units, and two whole letters remain, so an accent is not cut from its base.
    EXPECT_EQ(BrainConsole::firstLine(QStringLiteral("e\u0301e\u0301e\u0301"), 2), QStringLiteral("e\u0301e\u0301…"));
}
