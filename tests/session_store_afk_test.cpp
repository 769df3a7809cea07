// What the autonomous run does with a pass's decisions: grading of
// done-claims, the advance of task plans, hand-offs and extra workers, the
// start, and the launch commands and role briefs of workers. No view: real
// bash terminals with a scripted agent typed into them, or shells the test
// plays over a fake pty; fake brains behind the model calls, and a watch over
// every write that reaches a pty. The hub's and the sessions' delays run on a
// manual scheduler.
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/BrainConsole.h"
#include "Services/CLIProvider.h"
#include "Services/ProcessRunner.h"
#include "Services/RuntimeDirectory.h"
#include "Services/ShellQuote.h"
#include "Services/TaskDecomposition.h"
#include "Services/Text.h"

#include "support/AutonomousRunTestAccess.h"
#include "support/FakeAgentLaunch.h"
#include "support/FakeAgentScenario.h"
#include "support/FakeAgentTools.h"
#include "support/FakePty.h"
#include "support/HostileNames.h"
#include "support/HubHome.h"
#include "support/ManualScheduler.h"
#include "support/PretendBuiltScreens.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/SchedulerPump.h"
#include "support/SessionStoreTestAccess.h"
#include "support/SessionTestAccess.h"
#include "support/StartedShell.h"
#include "support/SupervisionDecision.h"
#include "support/TerminalWriteWatch.h"
#include "support/TestData.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace korvane;
using korvane::test::waitUntil;
using AFKAccess = korvane::AutonomousRunTestAccess;
using SessionAccess = korvane::TerminalViewModelTestAccess;
using State = AFKMode::TerminalAFKState;
using Status = SequentialTaskPlan::Status;

namespace {

// Drives a hub through its autonomous run and checks three things: the state and status kept for
// the terminals, the bytes written to each pty, and the calls the fake brains received. The base
// fixture puts a run together by hand, and the derived ones add passes, baselines or a real start
// on top. Time comes from two separate sources, `now` for what the code reads as the clock and the
// scheduler for delayed work, and a test moves each by itself. Replies are queued before the call
// that takes them, and calls that share a brain take them in order.
const QDateTime kAFKStart = QDateTime(QDate(2026, 7, 1), QTime(8, 0), Qt::UTC);
// The run number the tested calls are made under. Moving the hub to another number is how the
// tests turn a call that is still waiting into one of an older run.
constexpr int kGeneration = 7;

QString gradeJSON(bool passed, const QString &evidence, const QString &missing) {
    const QJsonObject reply{{"passed", passed}, {"evidence", evidence}, {"missing", missing}};
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

// Three tasks, their statuses spelled one letter each: c completed, i in
// progress, p pending, b blocked ("cip": the second task in progress).
SequentialTaskPlan::Plan threeTasks(const QString &statuses) {
    // At most three letters fit, since the titles and instructions are looked up by position. An
    // empty string gives an empty plan, which is how the tables say that a terminal has none. The
    // letter's position is zero-based while the task's own number starts at 1.
    const QStringList titles{"Catalogue", "Cart", "Checkout"};
    const QStringList instructions{"Build the catalogue page.", "Build the cart page.", "Build the checkout."};
    const QMap<QChar, Status> byLetter{
        {u'c', Status::completed}, {u'i', Status::inProgress}, {u'p', Status::pending}, {u'b', Status::blocked}};
    SequentialTaskPlan::Plan plan;
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        plan.append(
            {QUuid::createUuid(), int(i) + 1, titles.at(i), instructions.at(i), byLetter.value(statuses.at(i))});
    }
    return plan;
}

// The reverse of threeTasks: the first letter of each status's raw value, which is distinct for
// the four statuses used here. Task ids are new in each plan, so plans are compared through these
// letters.
QString statusesOf(const SequentialTaskPlan::Plan &plan) {
    QString letters;
    for (const SequentialTaskPlan::Task &task : plan) {
        letters += SequentialTaskPlan::rawValue(task.status).at(0);
    }
    return letters;
}

// `to` is a terminal's number as a model would give it, counted from 1 in the order of the
// terminals passed along. It is signed and unchecked here, so a test can ask for 0, -1 or a number
// past the end.
SupervisionDecision handoff(qint64 to, const QString &message) {
    SupervisionDecision decision;
    decision.summary = QStringLiteral("Working");
    decision.handoffTo = to;
    decision.handoffMessage = message;
    return decision;
}

// The form in which the run remembers a delivered hand-off: the target's id in capitals without
// braces, a bar, then the text. The source isn't part of it, so the same text from another
// terminal counts as a repeat.
QString keyOf(const TerminalViewModel &target, const QString &message) {
    return target.id().toString(QUuid::WithoutBraces).toUpper() + u'|' + message;
}

// The hub of a running autonomous run at generation 7, with sessions whose
// terminals the test shows and whose model calls go to fake brains.
class AutonomousRunTest : public ::testing::Test {
protected:
    // The run is set up field by field rather than through startAFK, so no plan is asked for and
    // no kick-off is sent. Each test calls the pass, grade or tick it is about.
    void SetUp() override {
        hub = home.launch();
        hub->setClock([this] { return now; });
        hub->setScheduler(scheduler);
        hub->afk().setInstruction(QStringLiteral("Build the shop"));
        hub->afk().setRunning(true);
        AFKAccess::setGeneration(*hub, kGeneration);
    }

    // The watches go first because they were built on the sessions' bridges. The shell ids are
    // collected before the shutdown, while the bridges can still name them, and a session whose
    // shell never started is skipped. Waiting for each process to end keeps a leftover shell from
    // going unnoticed.
    void TearDown() override {
        watches.clear();
        std::vector<pid_t> shells;
        for (TerminalViewModel *session : hub->sessions()) {
            if (const pid_t shell = session->bridge().shellProcessID(); shell > 0) {
                shells.push_back(shell);
            }
        }
        hub->shutdownAll();
        for (pid_t shell : shells) {
            EXPECT_TRUE(waitUntil([shell] { return test::processGone(shell); }));
        }
        hub.reset();
    }

    // The hub's first session, or a new one, driven by the test's clock and
    // scheduler, its model calls going to `brain`.
    TerminalViewModel *terminal(test::FakeBrain &brain, bool first = false) {
        TerminalViewModel *session = first ? hub->sessions().first() : hub->newSession();
        session->setClock([this] { return now; });
        session->setScheduler(scheduler);
        // An hour keeps the periodic activity tick out of the tests. Where one needs an activity,
        // it runs a tick itself or freezes a made-up activity in the session.
        session->setActivityInterval(std::chrono::hours(1));
        session->configureBrain(CLIProvider::defaultProvider(), brain.path());
        session->setWorkingDir(work.path());
        // The signal also comes when a notice is taken down, and then there is no text to record.
        // Keeping the texts lets a test check a notice after it has left the terminal.
        QObject::connect(session, &TerminalViewModel::autoConfirmToastChanged, [this, session] {
            if (session->autoConfirmToast()) {
                notices[session] << *session->autoConfirmToast();
            }
        });
        return session;
    }

    // Runs the clock in small steps, as the agent reads and draws in its
    // own time, until no text is on its way to `session`'s agent.
    bool delivered(TerminalViewModel &session) {
        return test::pumpUntil(scheduler, [&] { return !session.agentTextOnItsWay(); });
    }

    // Starts the session's bash, with no view, and watches its pty.
    test::TerminalWriteWatch &startWatched(TerminalViewModel &session) {
        // EXPECT is used because ASSERT can't be used in a function that returns a value. The
        // watch begins after the shell has started, so what was written before that isn't
        // recorded. The reference stays valid when further watches are added, since the vector
        // holds pointers.
        EXPECT_TRUE(test::startShell(session));
        watches.push_back(std::make_unique<test::TerminalWriteWatch>(session.bridge()));
        return *watches.back();
    }

    // Starts the scripted agent from the session's shell and waits until it
    // holds the terminal.
    void startAgent(TerminalViewModel &session) { test::startFakeAgent(session, agent); }

    // Ends the agent's input; the shell takes the terminal back.
    void endAgent(TerminalViewModel &session) {
        // Control-D is the end of input for a program that reads a terminal line by line. The
        // caller should send it while the agent waits on an empty line; the two checks then cover
        // the terminal itself and what the session believes about it.
        session.bridge().terminal().sendText("\x04");
        ASSERT_TRUE(waitUntil([&] { return session.bridge().shellInForeground(); }));
        ASSERT_FALSE(session.agentHoldsTerminal());
    }

    // Replies wait in a queue and are taken in call order, so a test that causes a grade and then
    // a definition of done must queue them in that order. `seconds` holds a reply back in real
    // time, not in the scheduler's.
    static void reply(test::FakeBrain &brain, const QString &text, double seconds = 0) {
        brain.addReply({test::resultEnvelope(text, 10, 10, 0.001), seconds});
    }

    // Waits until every call of the brain so far has ended, and the replies
    // had their turn on the main thread.
    static void settle(const test::FakeBrain &brain) {
        for (const test::FakeBrain::Call &call : brain.calls()) {
            EXPECT_TRUE(waitUntil([&] { return test::processGone(pid_t(call.pid)); }, 20000));
        }
        QTest::qWait(korvane::test::scaledDeadline(400));
    }

    // Replaces one terminal's entry and puts the whole table back through the setter, leaving the
    // other entries as they are.
    void setState(const QUuid &id, const State &state) {
        QHash<QUuid, State> states = hub->afk().terminalStates();
        states.insert(id, state);
        hub->afk().setTerminalStates(states);
    }
    // An id without an entry gives a default state, so an empty verdict or progress can also mean
    // that the terminal has no state at all.
    State stateOf(const QUuid &id) const { return hub->afk().terminalStates().value(id); }

    // True means that the grading came to its end within 30 s, not that a claim passed. A
    // generation other than the hub's makes the grades stale from the start.
    bool gradeAndWait(const QList<AFKAccess::Claim> &claims, int generation = kGeneration) {
        QFuture<void> graded = AFKAccess::grade(*hub, claims, generation);
        return waitUntil([&] { return graded.isFinished(); }, 30000);
    }

    test::HubHome home;
    // The folder the sessions work in. Brain calls made for a terminal are expected to run here,
    // which some tests check through the folder a call recorded.
    QTemporaryDir work;
    // Every notice each session said over its terminal, in order.
    QHash<TerminalViewModel *, QStringList> notices;
    // The scenario and the brain are built from their folders, so each folder has to be declared
    // before the object that uses it.
    test::FakeAgentFolder agentTools;
    test::FakeAgentScenario agent{agentTools};
    test::FakeAgentFolder brainTools;
    test::FakeBrain brain{brainTools};
    test::ManualScheduler scheduler;
    QDateTime now = kAFKStart;
    // Declared after the scheduler and the brain's tools, so that it would also be destroyed
    // before them. TearDown resets it earlier still, once the shells are gone.
    std::unique_ptr<SessionStore> hub;
    std::vector<std::unique_ptr<test::TerminalWriteWatch>> watches;
};

// A terminal's state before a claim is graded.
State workingState(int rejected, const SequentialTaskPlan::Plan &plan) {
    // Each text field starts out filled, so a test can tell a field that a grade cleared from one
    // that was never set. The blocker matters most: a passed grade clears it and a rejection
    // leaves it.
    State state;
    state.title = QStringLiteral("Terminal 1");
    state.instruction = QStringLiteral("Work on the cart");
    state.progress = QStringLiteral("Working");
    state.blocker = QStringLiteral("waiting on the API");
    state.doneWhen = QStringLiteral("npm test passes");
    state.rejectedClaims = rejected;
    state.plan = plan;
    return state;
}

} // namespace

// --- grading of done-claims ---

TEST_F(AutonomousRunTest, GradeOutcomesFollowTheGradeThePlanAndTheRejectionCount) {
    // Each row is one grade against a state set just before it. An unreadable reply changes
    // neither the count nor the plan. A pass completes the terminal or moves its plan on. The
    // first two rejections push back, and from the third on the work is accepted unverified or,
    // with a plan, the task is blocked and the next one begins.
    struct Given {
        QString reply;
        QString plan;
        int rejected;
        std::optional<QString> verify;
    };
    // `typed` holds the exact bytes that reach the agent, with the Return that submits them, and
    // is empty when nothing may be typed. `plan` uses the letters of threeTasks.
    struct Expected {
        QString progress;
        bool keepsBlocker;
        QString verdict;
        int rejected;
        bool complete;
        QString plan;
        QByteArray typed;
    };
    struct Row {
        const char *why;
        Given given;
        Expected expected;
    };
    // Doubles as the mark of a row that moves its plan on: rows that expect this progress also get
    // a second reply and the checks on the new task.
    const QString nextTask = QStringLiteral("Task 2/3: Cart");
    const QList<Row> rows{
        {"no JSON in the reply",
         {"I could not tell.", "", 1, std::nullopt},
         {"Working", true, "could not verify this pass", 1, false, "", ""}},
        {"a reply of the wrong type, with a plan",
         {R"({"passed":"yes"})", "ipp", 0, std::nullopt},
         {"Working", true, "could not verify this pass", 0, false, "ipp", ""}},
        {"passed without evidence",
         {gradeJSON(true, "", ""), "", 2, std::nullopt},
         {"Working", false, "verified", 2, true, "", ""}},
        {"passed with a plan",
         {gradeJSON(true, "12 tests passed", ""), "ipp", 1, std::nullopt},
         {nextTask, false, "12 tests passed", 0, false, "cip", "Build the cart page.\r"}},
        {"1st rejection, with a verification command",
         {gradeJSON(false, "", "the total is wrong"), "", 0, "npm test"},
         {"Not done yet: the total is wrong", true, "the total is wrong", 1, false, "",
          "not done yet \u2014 the total is wrong Run `npm test` and show it passing.\r"}},
        {"2nd rejection without missing text falls back to the definition of done",
         {gradeJSON(false, "", ""), "cip", 1, std::nullopt},
         {"Not done yet: not verified", true, "not verified", 2, false, "cip",
          "not done yet \u2014 npm test passes\r"}},
        {"3rd rejection without a plan is accepted",
         {gradeJSON(false, "", "no test run shown"), "", 2, "npm test"},
         {"Working", true, "accepted unverified after 3 attempts: no test run shown", 3, true, "", ""}},
        {"a later rejection counts every attempt",
         {gradeJSON(false, "", "still no run"), "", 3, std::nullopt},
         {"Working", true, "accepted unverified after 4 attempts: still no run", 4, true, "", ""}},
        {"3rd rejection blocks the task and hands over the next",
         {gradeJSON(false, "", "checkout missing"), "ipp", 2, std::nullopt},
         {nextTask, true, "checkout missing", 0, false, "bip", "Build the cart page.\r"}},
        {"3rd rejection on the last task ends the plan",
         {gradeJSON(false, "", "no receipt"), "cci", 2, std::nullopt},
         {"Working", true, "accepted unverified after 3 attempts: no receipt", 3, true, "ccb", ""}},
    };

    TerminalViewModel *session = terminal(brain, true);
    test::TerminalWriteWatch &watch = startWatched(*session);
    agent.prompt();
    startAgent(*session);

    // One terminal and one agent serve all ten rows, so typed lines add up over the loop. Four
    // rows type something, two push-backs and two next tasks, which is the total awaited after the
    // loop.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        const Expected &expected = row.expected;
        AFKAccess::setVerifyCommand(*hub, row.given.verify);
        const State before = workingState(row.given.rejected, threeTasks(row.given.plan));
        setState(session->id(), before);
        reply(brain, row.given.reply);
        // Moving on costs a second model call, for the new task's definition of done. Its reply
        // has to be queued behind the grade, or the call would find nothing prepared for it.
        const bool advances = expected.progress == nextTask;
        if (advances) {
            reply(brain, QStringLiteral("The cart page lists every item with its total."));
        }
        // The number of writes so far. What `since` returns starts here, so the agent's launch and
        // the text of earlier rows don't count for this one.
        const qsizetype mark = watch.writes().size();
        ASSERT_TRUE(gradeAndWait({{session->id(), session}}));

        const State state = stateOf(session->id());
        EXPECT_EQ(state.progress, expected.progress);
        // The blocker is compared with the one set before the grade, so a row that keeps it also
        // shows that it wasn't replaced by the rejection's text.
        EXPECT_EQ(state.blocker, expected.keepsBlocker ? before.blocker : std::nullopt);
        EXPECT_EQ(state.verdict, expected.verdict);
        EXPECT_EQ(state.rejectedClaims, expected.rejected);
        EXPECT_EQ(state.complete, expected.complete);
        EXPECT_EQ(statusesOf(state.plan), expected.plan);
        if (advances) {
            EXPECT_EQ(state.doneWhen, "") << "until the definition of done arrives";
        }
        // Text and its Return are written apart, with scheduler delays between them. Comparing
        // before the delivery is over would find the text without its Return.
        ASSERT_TRUE(delivered(*session));
        EXPECT_EQ(watch.since(mark), expected.typed);
        EXPECT_FALSE(watch.shellGotAnyOf({"not done yet", "Build the cart"}));
        if (advances) {
            // The instruction changes together with the plan, in the same grade, while the
            // definition of done comes from a later call and has to be waited for.
            EXPECT_EQ(state.instruction, "Build the cart page.");
            EXPECT_TRUE(waitUntil(
                [&] { return stateOf(session->id()).doneWhen == "The cart page lists every item with its total."; },
                20000));
        }
    }
    // The push-backs were typed to the agent, with their note.
    EXPECT_TRUE(waitUntil([&] { return agent.typedLines().size() == 4; }));
    // The bracketed label with its arrow belongs to the notice over the terminal. The agent gets
    // the bare text, so the label must not turn up on the screen, which is checked over 200 lines.
    EXPECT_FALSE(notices[session].filter(QStringLiteral("[verify \u2192 Terminal 1] not done yet")).isEmpty());
    EXPECT_FALSE(session->bridge().visibleText(200).contains(QStringLiteral("[verify")));
}

TEST_F(AutonomousRunTest, GradesAreAppliedInTheOrderTheyFinish) {
    // Each terminal asks a brain of its own, so which call is slow is
    // certain.
    test::FakeBrain fastBrain{brainTools, QStringLiteral("codex")};
    // The slow terminal comes first in the hub and first in the list of claims, so results applied
    // in claim order would give the opposite of what is expected at the end.
    TerminalViewModel *slow = terminal(brain, true);
    TerminalViewModel *fast = terminal(fastBrain);
    reply(brain, gradeJSON(true, "slow proof", ""), 1.5);
    reply(fastBrain, gradeJSON(true, "fast proof", ""));
    // A claim for a terminal without a state is graded against the run's
    // instruction; a state made meanwhile takes the result.
    setState(slow->id(), workingState(0, {}));

    QStringList applied;
    // Watches only while the test runs: the hub's shutdown changes the run
    // again after the terminals are gone.
    QObject watch;
    const QUuid slowID = slow->id();
    const QUuid fastID = fast->id();
    // Runs on each change of the run and notes a terminal the first time its verdict is no longer
    // empty. The list therefore holds the order in which grades were applied, each name once,
    // however many changes follow.
    QObject::connect(&hub->afk(), &AFKMode::changed, &watch, [&] {
        for (const auto &[id, name] : {std::pair{slowID, "slow"}, std::pair{fastID, "fast"}}) {
            if (!stateOf(id).verdict.isEmpty() && !applied.contains(name)) {
                applied.append(name);
            }
        }
    });
    QFuture<void> graded = AFKAccess::grade(*hub, {{slow->id(), slow}, {fast->id(), fast}}, kGeneration);
    ASSERT_TRUE(fastBrain.waitForCalls(1));
    ASSERT_TRUE(brain.waitForCalls(1));
    // The two prompts differ in what was assigned: the fast terminal had no state when its call
    // was made, so it shows the run's instruction, and the slow one shows its own.
    EXPECT_TRUE(fastBrain.calls().first().arguments.join(u' ').contains("WHAT WAS ASSIGNED: \"Build the shop\""));
    EXPECT_TRUE(brain.calls().first().arguments.join(u' ').contains("WHAT WAS ASSIGNED: \"Work on the cart\""));
    setState(fast->id(), workingState(0, {}));
    ASSERT_TRUE(waitUntil([&] { return graded.isFinished(); }, 30000));

    EXPECT_EQ(applied, QStringList({"fast", "slow"}));
    EXPECT_EQ(stateOf(slow->id()).verdict, "slow proof");
    EXPECT_EQ(stateOf(fast->id()).verdict, "fast proof");
    EXPECT_TRUE(stateOf(fast->id()).complete);
}

// Covers two ways for a grade to come too late. In the first the reply arrives but belongs to an
// older generation; in the second the calls themselves are ended. Either way the states must equal
// what they were before, field for field, and nothing may reach the agent.
TEST_F(AutonomousRunTest, AStoppedOrReplacedRunGetsNoGrades) {
    TerminalViewModel *session = terminal(brain, true);
    test::TerminalWriteWatch &watch = startWatched(*session);
    agent.prompt();
    startAgent(*session);
    const State before = workingState(0, {});
    setState(session->id(), before);
    const qsizetype mark = watch.writes().size();

    // The run moved on while the grade ran: the failing grade is dropped.
    reply(brain, gradeJSON(false, "", "the total is wrong"), 0.5);
    // The half second on this reply leaves time to move the generation while the call is still
    // out. A rejection is used because, if it were applied, it would change the state and type a
    // push-back.
    QFuture<void> moved = AFKAccess::grade(*hub, {{session->id(), session}}, kGeneration);
    ASSERT_TRUE(brain.waitForCalls(1));
    AFKAccess::setGeneration(*hub, kGeneration + 1);
    ASSERT_TRUE(waitUntil([&] { return moved.isFinished(); }, 20000));
    EXPECT_EQ(stateOf(session->id()), before);

    // Cancelled runners: the grading processes are ended at once.
    AFKAccess::setGeneration(*hub, kGeneration);
    TerminalViewModel *other = terminal(brain);
    setState(other->id(), before);
    // Both claims share one brain, so two replies are queued. Each would take 60 s, so a future
    // that finishes within 20 s can't have waited for them.
    reply(brain, gradeJSON(false, "", "the total is wrong"), 60);
    reply(brain, gradeJSON(false, "", "the total is wrong"), 60);
    QFuture<void> cancelled = AFKAccess::grade(*hub, {{session->id(), session}, {other->id(), other}}, kGeneration);
    // Three calls in all: the one from the first half of the test and the two just started.
    ASSERT_TRUE(brain.waitForCalls(3));
    AFKAccess::setGeneration(*hub, kGeneration + 1);
    // Changing the generation makes the results stale but leaves the processes running. Cancelling
    // on each terminal's engine is what ends them.
    session->goalEngine().cancelCalls();
    other->goalEngine().cancelCalls();
    ASSERT_TRUE(waitUntil([&] { return cancelled.isFinished(); }, 20000));
    for (const test::FakeBrain::Call &call : brain.calls()) {
        EXPECT_TRUE(waitUntil([&] { return test::processGone(pid_t(call.pid)); }, 5000)) << call.pid;
    }
    EXPECT_EQ(stateOf(session->id()), before);
    EXPECT_EQ(stateOf(other->id()), before);
    EXPECT_EQ(watch.since(mark), "");
    EXPECT_FALSE(session->bridge().visibleText(100).contains("not done yet"));
}

// The missing text is trimmed and used when something is left of it; otherwise the definition of
// done takes its place. The request to run a command is added only for a command that isn't empty,
// so the last row's empty string counts as none.
TEST(RejectionPushback, NamesWhatIsMissingOrTheDefinitionOfDone) {
    struct Row {
        QString missing;
        std::optional<QString> verify;
        QString expected;
    };
    const QList<Row> rows{
        {" the cart total\n", "swift test", "not done yet \u2014 the cart total Run `swift test` and show it passing."},
        {"", std::nullopt, "not done yet \u2014 the tests pass"},
        {" \n ", "", "not done yet \u2014 the tests pass"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(AutonomousRun::rejectionPushback(row.missing, "the tests pass", row.verify), row.expected);
    }
}

// --- task-plan advance ---

TEST_F(AutonomousRunTest, AdvancingAPlanHandsOverTheNextTaskOnlyToARunningAgent) {
    // A row gives the outcome of the current task and expects that task closed as completed or
    // blocked and the next pending one started. The reply for the definition of done is separate,
    // because it arrives after the new task has been handed over.
    struct Row {
        const char *why;
        bool verified;
        QString planBefore;
        QString doneWhenReply;
        bool runMovesOn;
        QString planAfter;
        QString doneWhen;
    };
    const QList<Row> rows{
        {"verified", true, "ipp", "The cart page lists every item with its total.", false, "cip",
         "The cart page lists every item with its total."},
        {"not verified, and a refusal for the definition of done", false, "ipp", "I cannot know what done means here.",
         false, "bip", ""},
        {"the definition of done arrives after the run moved on", true, "cip", "The checkout charges the card.", true,
         "cci", ""},
    };
    TerminalViewModel *session = terminal(brain, true);
    test::TerminalWriteWatch &watch = startWatched(*session);
    agent.prompt();
    startAgent(*session);

    // Counts model calls over all rows, one for each. After the loop it also serves to show that
    // closing the plan and waiting for an agent made none.
    int calls = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        // The last row leaves the hub one generation further on, so each row begins by putting it
        // back.
        AFKAccess::setGeneration(*hub, kGeneration);
        State before = workingState(2, threeTasks(row.planBefore));
        before.doneWhen = QStringLiteral("the old task is done");
        setState(session->id(), before);
        // The delay keeps the definition of done from arriving before the new state is stored and,
        // in the last row, before the run has moved on.
        reply(brain, row.doneWhenReply, 0.3);
        const qsizetype mark = watch.writes().size();

        // The new state is returned, and the test stores it in the hub itself a few lines down.
        // The definition of done needs that entry to land in.
        const State after = AFKAccess::advancePlan(*hub, session->id(), before, row.verified, kGeneration);
        // The position of the letter i in the expected plan is the task that should have started.
        // For "cip" that is position 1, the task numbered 2, so the progress reads "Task 2/3:
        // Cart".
        const SequentialTaskPlan::Task &next = after.plan.at(row.planAfter.indexOf(u'i'));
        EXPECT_EQ(statusesOf(after.plan), row.planAfter);
        EXPECT_EQ(after.instruction, next.instruction);
        EXPECT_EQ(after.progress, QStringLiteral("Task %1/3: %2").arg(next.index).arg(next.title));
        EXPECT_FALSE(after.complete);
        EXPECT_EQ(after.rejectedClaims, 0);
        EXPECT_EQ(after.doneWhen, "");
        EXPECT_EQ(after.blocker, before.blocker);
        EXPECT_EQ(notices[session].last(), QStringLiteral("[next task \u2192 Terminal 1] ") + next.instruction);
        setState(session->id(), after);
        ++calls;
        ASSERT_TRUE(brain.waitForCalls(calls));
        // Only the pending definition of done belongs to the old generation from here. The
        // instruction was already handed over, so it is still typed in full, while the definition
        // must be dropped.
        if (row.runMovesOn) {
            AFKAccess::setGeneration(*hub, kGeneration + 1);
        }
        ASSERT_TRUE(delivered(*session));
        EXPECT_EQ(watch.since(mark), next.instruction.toUtf8() + '\r');
        settle(brain);
        EXPECT_EQ(stateOf(session->id()).doneWhen, row.doneWhen);
    }
    // The definition of done was asked of the terminal's own engine, from
    // the run's instruction and the task's.
    EXPECT_TRUE(brain.calls().first().arguments.join(u' ').contains("Build the cart page."));

    // The last task closes the plan: nothing typed, no model call.
    const State last = workingState(0, threeTasks("cci"));
    qsizetype mark = watch.writes().size();
    // Closing the last task marks the terminal complete and leaves its progress as it was, since
    // there is no next task to name.
    const State finished = AFKAccess::advancePlan(*hub, session->id(), last, true, kGeneration);
    EXPECT_TRUE(finished.complete);
    EXPECT_EQ(statusesOf(finished.plan), "ccc");
    EXPECT_EQ(finished.progress, last.progress);

    // The agent has exited: the plan stays where it was.
    endAgent(*session);
    mark = watch.writes().size();
    // With no agent to take the next task, only the progress changes. The plan, the instruction,
    // the rejection count and the definition of done all stay, so nothing is lost while the
    // terminal waits.
    const State waiting =
        AFKAccess::advancePlan(*hub, session->id(), workingState(1, threeTasks("ipp")), true, kGeneration);
    EXPECT_EQ(waiting.progress, "Waiting for the agent before starting the next task");
    EXPECT_FALSE(waiting.complete);
    EXPECT_EQ(statusesOf(waiting.plan), "ipp");
    EXPECT_EQ(waiting.instruction, "Work on the cart");
    EXPECT_EQ(waiting.rejectedClaims, 1);
    EXPECT_EQ(waiting.doneWhen, "npm test passes");
    EXPECT_EQ(watch.since(mark), "");
    // A call that should not happen can't be waited for, so this leaves time for one to show up
    // before the count is compared.
    QTest::qWait(korvane::test::scaledDeadline(200));
    EXPECT_EQ(brain.calls().size(), calls);
}

// --- hand-offs ---

TEST_F(AutonomousRunTest, HandoffsReachOnlyAQuietAgentOncePerTargetAndText) {
    // The order of this list gives the terminals their numbers: source is 1, target is 2 and third
    // is 3. Only the target runs an agent, so it is the one that can receive.
    TerminalViewModel *source = terminal(brain, true);
    TerminalViewModel *target = terminal(brain);
    TerminalViewModel *third = terminal(brain);
    setState(target->id(), workingState(0, {}));
    test::TerminalWriteWatch &watch = startWatched(*target);
    agent.prompt();
    startAgent(*target);
    const QList<TerminalViewModel *> vms{source, target, third};
    const QString status = hub->afk().status();

    // Out of range, to itself, blank, or no decision at all.
    const QString message = QStringLiteral("API ready at /api/cart");
    qsizetype mark = watch.writes().size();
    // With three terminals, 0, -1 and 4 name nobody, and the target's own 2 names itself. None of
    // the six entries may type, be remembered or change the status.
    AFKAccess::applyHandoffs(*hub,
                             {{source->id(), handoff(0, message)},
                              {source->id(), handoff(-1, message)},
                              {source->id(), handoff(4, message)},
                              {target->id(), handoff(2, message)},
                              {source->id(), handoff(2, "")},
                              {source->id(), std::nullopt}},
                             vms, 3);
    EXPECT_EQ(watch.since(mark), "");
    EXPECT_TRUE(hub->autonomousRun().deliveredHandoffs().isEmpty());
    EXPECT_EQ(hub->afk().status(), status);

    // The target's user typed 3.9 s ago: deferred and not remembered; at
    // 4.0 s it goes through.
    target->bridge().noteUserInput();
    // The quiet time after typing is four seconds, measured with the test's clock from the note
    // just made. One hundred milliseconds short of it the hand-off has to wait.
    now = kAFKStart.addMSecs(3900);
    AFKAccess::applyHandoffs(*hub, {{source->id(), handoff(2, message)}}, vms, 3);
    EXPECT_EQ(watch.since(mark), "");
    EXPECT_TRUE(hub->autonomousRun().deliveredHandoffs().isEmpty());
    // A running token counter on the target's screen defers it too.
    WorkerActivity counting = WorkerActivity::empty();
    // At four seconds the typing no longer defers anything, so a count of one token is the only
    // thing left that can hold the hand-off back.
    counting.tokenEstimate = 1;
    SessionAccess::freezeActivity(*target, counting);
    now = kAFKStart.addMSecs(4000);
    AFKAccess::applyHandoffs(*hub, {{source->id(), handoff(2, message)}}, vms, 3);
    EXPECT_EQ(watch.since(mark), "");
    SessionAccess::freezeActivity(*target, WorkerActivity::empty());
    AFKAccess::applyHandoffs(*hub, {{source->id(), handoff(2, message)}}, vms, 3);
    const QByteArray typed = "[from Terminal 1] API ready at /api/cart";
    // The text is written at once and its Return only later, when the scheduler runs. The hand-off
    // is remembered from the moment of typing, while the target's progress changes only after the
    // agent has taken the line.
    EXPECT_EQ(watch.since(mark), typed);
    EXPECT_EQ(hub->autonomousRun().deliveredHandoffs(), QSet<QString>({keyOf(*target, message)}));
    // Received only once the agent took it.
    EXPECT_NE(stateOf(target->id()).progress, "Received from Terminal 1: API ready at /api/cart");
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 3 \u00b7 Terminal 1 \u2192 Terminal 2: handed off data"));
    EXPECT_EQ(notices[target].last(), QStringLiteral("[brain \u2192 Terminal 2] ") + typed);
    EXPECT_FALSE(target->bridge().visibleText(20).contains(QStringLiteral("[brain")));
    ASSERT_TRUE(delivered(*target));
    EXPECT_EQ(stateOf(target->id()).progress, "Received from Terminal 1: API ready at /api/cart");
    EXPECT_EQ(watch.since(mark), typed + '\r');
    EXPECT_TRUE(waitUntil([&] { return agent.typedLines() == QStringList({QString::fromUtf8(typed)}); }));

    // The same text from two sources in one pass comes once, from the first;
    // the same text in a later pass not at all.
    const QString schema = QStringLiteral("schema.json written");
    mark = watch.writes().size();
    AFKAccess::applyHandoffs(*hub, {{third->id(), handoff(2, schema)}, {source->id(), handoff(2, schema)}}, vms, 4);
    // The later pass delivers nothing, so it doesn't touch the status either, and the line from
    // pass 4 is still there afterwards.
    AFKAccess::applyHandoffs(*hub, {{source->id(), handoff(2, schema)}}, vms, 5);
    ASSERT_TRUE(delivered(*target));
    EXPECT_EQ(watch.since(mark), "[from Terminal 3] schema.json written\r");
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 4 \u00b7 Terminal 3 \u2192 Terminal 2: handed off data"));

    // A long message is typed whole; the progress carries its first 80
    // characters. A source that is gone is "another terminal".
    const QString longMessage = QString(200, u'x').replace(0, 4, QStringLiteral("é✓ab"));
    mark = watch.writes().size();
    AFKAccess::applyHandoffs(*hub, {{QUuid::createUuid(), handoff(2, longMessage)}}, vms, 6);
    ASSERT_TRUE(delivered(*target));
    EXPECT_EQ(watch.since(mark), ("[from another terminal] " + longMessage + "\r").toUtf8());
    EXPECT_EQ(stateOf(target->id()).progress, "Received from another terminal: " + longMessage.left(80));

    // The agent has exited: nothing reaches the bare shell, nothing is
    // remembered.
    endAgent(*target);
    mark = watch.writes().size();
    // From this line on the name stands for the number of remembered hand-offs and hides the
    // fixture's delivered(). The count must stay the same, because a remembered hand-off would
    // never be tried again once an agent is back.
    const qsizetype delivered = hub->autonomousRun().deliveredHandoffs().size();
    AFKAccess::applyHandoffs(*hub, {{source->id(), handoff(2, "rm -rf build")}}, vms, 7);
    scheduler.advanceTo(scheduler.now() + 0.3);
    EXPECT_EQ(watch.since(mark), "");
    EXPECT_EQ(hub->autonomousRun().deliveredHandoffs().size(), delivered);
}

// --- extra workers ---

TEST_F(AutonomousRunTest, ASpawnedWorkerIsAttachedArrangedAndKickedOff) {
    // The layout follows the number of attached terminals with the new worker included: one is
    // single, two are halves, three are one row of three columns, and four are a quad. The status
    // shows at most 60 characters of the instruction and ends in an ellipsis even when nothing was
    // cut.
    struct Row {
        int attachedBefore;
        SplitLayout layout;
        QString instruction;
        QString statusTail;
    };
    const QString sixty = QString(60, u'a');
    const QList<Row> rows{
        {0, SplitLayout::single, "Write the tests", "Write the tests\u2026"},
        {1, SplitLayout::halfHorizontal, sixty, sixty + "\u2026"},
        {2, SplitLayout::custom, sixty + "bcdef", sixty + "\u2026"},
        {3, SplitLayout::quad, "Build the admin pages", "Build the admin pages\u2026"},
    };
    const std::optional<QString> command = hub->launchCommand(WorkstreamKind::General, ShellDialect::BashOrZsh);
    ASSERT_TRUE(command);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.attachedBefore);
        QSet<QUuid> attached;
        for (int i = 0; i < row.attachedBefore; ++i) {
            // Made-up ids are enough here, because the layout depends on how many ids are attached
            // and not on sessions behind them.
            attached.insert(QUuid::createUuid());
        }
        hub->afk().setAttachedSessionIDs(attached);
        const std::size_t pending = scheduler.pendingCount();

        AFKAccess::spawn(*hub, row.instruction);
        TerminalViewModel *session = hub->active();
        ASSERT_EQ(session, hub->sessions().last());
        EXPECT_EQ(hub->split().layout, row.layout);
        if (row.layout == SplitLayout::custom) {
            EXPECT_EQ(hub->split().customRows, 1);
            EXPECT_EQ(hub->split().customCols, 3);
        }
        // The first pane names the new worker in the split layouts. In the single layout it holds
        // no id, and the worker is shown as the active session instead.
        EXPECT_EQ(hub->split().paneSessionIDs.value(0), row.layout == SplitLayout::single ? QUuid() : session->id());
        QSet<QUuid> expected = attached;
        // The ids attached before must still be there; the new worker is added to them.
        expected.insert(session->id());
        EXPECT_EQ(hub->afk().attachedSessionIDs(), expected);
        const State state = stateOf(session->id());
        EXPECT_EQ(state.title, session->title());
        EXPECT_EQ(state.instruction, row.instruction);
        EXPECT_EQ(state.progress, QStringLiteral("Spawned for parallel work, starting\u2026"));
        EXPECT_FALSE(state.complete);
        EXPECT_EQ(hub->afk().status(), "Brain spawned " + session->title() + ": " + row.statusTail);
        EXPECT_EQ(session->runningRole(), "logic & backend");
        EXPECT_EQ(session->runningModelLabel(), "Claude Opus 5");
        EXPECT_EQ(scheduler.pendingCount(), pending + 1) << "the kick-off";
    }

    // The kick-off follows 1.5 s later with the general launch command.
    scheduler.advanceTo(scheduler.now() + 1.49);
    const QList<TerminalViewModel *> sessions = hub->sessions();
    const auto launching = [&] {
        return std::count_if(sessions.begin(), sessions.end(),
                             [&](TerminalViewModel *s) { return s->pendingLaunchCommand() == command; });
    };
    EXPECT_EQ(launching(), 0);
    scheduler.advanceTo(scheduler.now() + 0.01);
    EXPECT_EQ(launching(), 4);
}

// The tools are removed before the hub is launched, so that it finds no agent at all. The worker
// is still made, attached and announced, but it has no model label and no kick-off, and its
// terminal explains why.
TEST(SpawnedWorker, WithoutAnAgentToolStaysAPlainShell) {
    test::HubHome home;
    for (const char *tool : {"claude", "codex", "gemini"}) {
        ASSERT_TRUE(QFile::remove(home.toolPath(tool)));
    }
    std::unique_ptr<SessionStore> hub = home.launch();
    test::ManualScheduler scheduler;
    hub->setScheduler(scheduler);
    hub->afk().setRunning(true);

    AFKAccess::spawn(*hub, "Write the docs");
    TerminalViewModel *worker = hub->active();
    EXPECT_EQ(worker->title(), "Terminal 2");
    EXPECT_TRUE(hub->afk().attachedSessionIDs().contains(worker->id()));
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Brain spawned Terminal 2: Write the docs\u2026"));
    EXPECT_EQ(worker->runningModelLabel(), "");
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "no kick-off";

    // No view: the worker's shell starts all the same.
    EXPECT_TRUE(test::startShell(*worker));
    EXPECT_TRUE(waitUntil([&] {
        // The line may wrap at the terminal's width.
        return worker->bridge().visibleText(20).remove(u'\n').contains(
            "[Orvik] No agent CLI installed. This terminal stays a plain shell.");
    }));
    // The id is read before the shutdown, and an id of zero or less counts as a shell that has
    // already gone.
    const pid_t shell = worker->bridge().shellProcessID();
    hub->shutdownAll();
    EXPECT_TRUE(waitUntil([shell] { return shell <= 0 || test::processGone(shell); }));
}

// The hub keeps a session ready in advance and a spawn takes that one. Its engine is cancelled
// beforehand, as a stop would leave it, so the answer "pong" can only come if the spawn lets the
// engine take calls again.
TEST(SpawnedWorker, ItsRunnerTakesCallsAfterAnEarlierCancel) {
    test::HubHome home;
    home.rewriteTool("claude",
                     test::identityAnswers("claude") + test::printExactly(test::resultEnvelope("pong", 1, 1, 0)));
    std::unique_ptr<SessionStore> hub = home.launch();
    test::ManualScheduler scheduler;
    hub->setScheduler(scheduler);
    hub->afk().setRunning(true);
    ASSERT_TRUE(waitUntil([&] { return hub->spare() != nullptr; }));
    TerminalViewModel *spare = hub->spare();
    spare->goalEngine().cancelCalls();

    AFKAccess::spawn(*hub, "Write the docs");
    ASSERT_EQ(hub->active(), spare);
    QFuture<std::optional<QString>> call =
        spare->goalEngine().askForText(GoalEngine::ModelCall::with("ping", modelCallIndex::grade));
    ASSERT_TRUE(waitUntil([&] { return call.isFinished(); }, 20000));
    EXPECT_EQ(call.result(), "pong");
    hub->shutdownAll();
}

// --- launch commands, model labels and role briefs ---

TEST(WorkerLaunch, TheCommandStartsTheToolWithItsFlagsThroughARealShell) {
    // The script prints each of its arguments on a line of its own, so its output is the command
    // exactly as the shell split it. Its path has a quote and a space, which would break a line
    // with careless quoting.
    test::FakeAgentFolder folder;
    const QString tool = folder.writeScript("it's tools/agent", "printf '%s\\n' \"$@\"\n");
    // A copy of the provider without its flag for skipping permissions. Only the model option may
    // remain in its command, with no empty argument where the flag would stand.
    CLIProvider withoutSkip = CLIProvider::byID(u"claude");
    withoutSkip.skipPermsFlag.reset();
    struct Row {
        CLIProvider provider;
        WorkstreamKind kind;
        QStringList argv;
    };
    const QString claudeSkip = QStringLiteral("--dangerously-skip-permissions");
    const QString codexSkip = QStringLiteral("--dangerously-bypass-approvals-and-sandbox");
    const QList<Row> rows{
        {CLIProvider::byID(u"claude"), WorkstreamKind::General, {claudeSkip, "--model", "claude-opus-5"}},
        {CLIProvider::byID(u"claude"), WorkstreamKind::Ui, {claudeSkip, "--model", "claude-sonnet-5"}},
        {CLIProvider::byID(u"claude"), WorkstreamKind::Text, {claudeSkip}},
        // Without its background server, whose connection may never come.
        {CLIProvider::byID(u"codex"), WorkstreamKind::Text, {"--no-daemon", codexSkip}},
        {CLIProvider::byID(u"codex"), WorkstreamKind::General, {"--no-daemon", codexSkip}},
        {CLIProvider::byID(u"gemini"), WorkstreamKind::Ui, {"--yolo"}},
        {withoutSkip, WorkstreamKind::General, {"--model", "claude-opus-5"}},
    };
    for (const Row &row : rows) {
        const std::optional<QString> command =
            AutonomousRun::launchCommand(row.provider, tool, row.kind, ShellDialect::Posix);
        ASSERT_TRUE(command);
        SCOPED_TRACE(command->toStdString());
        // Inside single quotes a shell has no escape, so the path's own quote is written by
        // closing the quotes, adding an escaped quote and opening them again.
        EXPECT_TRUE(command->startsWith("'") && command->contains("it'\\''s tools"));
        QProcess shell;
        shell.start("/bin/sh", {"-c", *command});
        ASSERT_TRUE(shell.waitForFinished(korvane::test::scaledDeadline(10000)));
        const QString output = QString::fromUtf8(shell.readAllStandardOutput());
        EXPECT_EQ(output.split(u'\n', Qt::SkipEmptyParts), row.argv);
        EXPECT_EQ(shell.exitCode(), 0);
    }
    // A path with an escape character in it gives no command at all rather than a quoted one.
    EXPECT_EQ(AutonomousRun::launchCommand(CLIProvider::byID(u"claude"), "/opt/bin\x1b[2J/claude",
                                           WorkstreamKind::General, ShellDialect::Posix),
              std::nullopt);
}

// A tool found at a path that ends a quoted word early in one shell or
// another: each launch line, the run's and the goal's, is quoted for the
// shell of the terminal that reads it, and that shell, run for real, starts
// exactly that tool with its flags and nothing else. A shell whose quoting
// is not known gets no line, and its terminal says why.
TEST(WorkerLaunch, AToolPathIsQuotedForTheShellOfItsTerminalInEveryShell) {
    test::FakeAgentFolder tools;
    QTemporaryDir work;
    QTemporaryDir shellHome;
    test::HubHome home;
    std::unique_ptr<SessionStore> hub = home.launch();
    TerminalViewModel *terminal = hub->newSession();
    const CLIProvider &claude = CLIProvider::byID(u"claude");
    const QString skip = *claude.skipPermsFlag;
    // The first path carries a command of its own after the quote. If the quoting ended there, the
    // shell would run it and leave a file named PWNED. The other paths test backslashes, which
    // some shells treat as special even inside single quotes.
    const struct {
        const char *label;
        QString relative;
    } paths[] = {
        {"a backslash before a quote", "x\\';touch PWNED;#/claude"},
        {"doubled backslashes", "two\\\\back\\\\slashes/claude"},
        {"a trailing backslash", "tools/claude\\"},
    };
    const struct {
        const char *path;
        bool launches;
    } shells[] = {
        {"/bin/bash", true},
        {"/usr/bin/zsh", true},
        {"/usr/bin/fish", true},
        {"/usr/bin/tcsh", false},
    };
    for (const auto &path : paths) {
        // The script prints its own path before its arguments, so the output also shows which tool
        // was started.
        const QString tool = tools.writeScript(path.relative, "printf '%s\\n' \"$0\" \"$@\"\n");
        QList<CLIDetection> detections;
        for (const CLIProvider &provider : CLIProvider::all()) {
            // Every provider gets an entry, as a real detection gives, but only this one has a
            // path. The launch then has no other tool to choose.
            detections.append({provider, provider.id == claude.id ? std::optional<QString>(tool) : std::nullopt});
        }
        AFKAccess::setDetections(*hub, detections);
        for (const auto &shell : shells) {
            SCOPED_TRACE(std::string(shell.path) + ": " + path.label);
            // The test needs all four shells on the machine and fails, rather than skips, when one
            // is missing.
            ASSERT_TRUE(QFileInfo(shell.path).isExecutable()) << "not installed";
            const ShellDialect dialect = shellDialectOf(shell.path);
            // The shell itself is never started here. The path alone decides the dialect in which
            // the launch line for this terminal is quoted.
            terminal->bridge().shellPath = shell.path;
            // Without a value when the quoting of the shell is unknown. The goal's launch needs
            // the folder quoted too, so it has no line either in that case.
            const std::optional<QString> quotedWork = shellQuote(work.path(), dialect);
            const struct {
                const char *site;
                std::optional<QString> line;
                QStringList argv;
            } launches[] = {
                {"the run's launch",
                 hub->autonomousRun().launchCommandIn(*terminal, WorkstreamKind::General, "no agent"),
                 {tool, skip, "--model", "claude-opus-5"}},
                {"the goal's launch",
                 quotedWork ? TerminalViewModel::interactiveWorkerLaunch(claude, tool, *quotedWork, dialect)
                            : std::nullopt,
                 {tool, skip}},
            };
            for (const auto &launch : launches) {
                SCOPED_TRACE(launch.site);
                if (!shell.launches) {
                    EXPECT_EQ(launch.line, std::nullopt);
                    continue;
                }
                ASSERT_TRUE(launch.line);
                ProcessRequest request;
                request.program = shell.path;
                request.arguments = {"-c", *launch.line};
                request.workingDirectory = work.path();
                // A small, fixed environment with an empty home folder, so that neither the user's
                // startup files nor a tool on the user's own path can change what runs.
                request.environment = QStringList{"LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + shellHome.path()};
                request.timeout = std::chrono::seconds(20);
                const ProcessResult result = ProcessRunner::run(request);
                EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
                EXPECT_EQ(QString::fromUtf8(result.standardOutput).split(u'\n', Qt::SkipEmptyParts), launch.argv)
                    << launch.line->toStdString();
            }
            if (!shell.launches) {
                // The caller offered its own words for a missing agent, yet the notice names the
                // shell as the reason, because the tool was found and only the quoting was not.
                EXPECT_EQ(terminal->autoConfirmToast(), TerminalViewModel::kUnknownShellNotice);
            }
        }
    }
    EXPECT_FALSE(test::markerBelow(work.path()));
    EXPECT_FALSE(test::markerBelow(tools.path()));
}

TEST(WorkerLaunch, TheHubLaunchesAndLabelsTheInstalledToolOfAKind) {
    test::HubHome home;
    std::unique_ptr<SessionStore> hub = home.launch();
    // Builds an entry for each known provider. One listed in `ids` gets its path, and one listed
    // in `pathless` gets the flag for being set up but no path, even if it is in `ids` as well.
    const auto found = [&](const QStringList &ids, const QStringList &pathless = {}) {
        QList<CLIDetection> detections;
        for (const CLIProvider &provider : CLIProvider::all()) {
            std::optional<QString> path;
            if (ids.contains(provider.id) && !pathless.contains(provider.id)) {
                path = home.toolPath(provider.id);
            }
            detections.append({provider, path, pathless.contains(provider.id)});
        }
        return detections;
    };
    struct Row {
        const char *why;
        QList<CLIDetection> detections;
        QStringList labels; // general, ui, text
        std::optional<QString> generalTool;
    };
    // With all three tools each kind of work has its preferred one: two models of claude for
    // general and interface work, codex for text. When a single tool is installed it serves all
    // three kinds. A tool without a path counts as not installed.
    const QList<Row> rows{
        {"all three",
         found({"claude", "codex", "gemini"}),
         {"Claude Opus 5", "Claude Sonnet 5", "GPT-5 Codex"},
         "claude"},
        {"only codex", found({"codex"}), {"GPT-5 Codex", "GPT-5 Codex", "GPT-5 Codex"}, "codex"},
        {"only gemini", found({"gemini"}), {"Gemini 2.5 Pro", "Gemini 2.5 Pro", "Gemini 2.5 Pro"}, "gemini"},
        {"none", found({}), {"", "", ""}, std::nullopt},
        {"claude set up without an executable", found({"claude"}, {"claude"}), {"", "", ""}, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        AFKAccess::setDetections(*hub, row.detections);
        EXPECT_EQ(QStringList({hub->autonomousRun().modelLabel(WorkstreamKind::General),
                               hub->autonomousRun().modelLabel(WorkstreamKind::Ui),
                               hub->autonomousRun().modelLabel(WorkstreamKind::Text)}),
                  row.labels);
        const std::optional<QString> command = hub->launchCommand(WorkstreamKind::General, ShellDialect::BashOrZsh);
        if (row.generalTool) {
            ASSERT_TRUE(command);
            // The space after the quoted path makes sure that the whole path was matched and not
            // just the beginning of a longer one.
            EXPECT_TRUE(command->startsWith(*shellQuote(home.toolPath(*row.generalTool)) + " "));
        } else {
            EXPECT_EQ(command, std::nullopt);
        }
    }
}

TEST(WorkerLaunch, RoleBriefsKeepEachAgentToItsLane) {
    // The role is compared with its exact case, so the last row, the third one in capitals, gets
    // the brief for other roles.
    const QList<std::pair<QString, QString>> roles{
        {"text & content", "role-brief-content.txt"},
        {"web frontend", "role-brief-frontend.txt"},
        {"logic & backend", "role-brief-backend.txt"},
        {"Logic & Backend", "role-brief-other.txt"},
    };
    for (const auto &[role, file] : roles) {
        SCOPED_TRACE(role.toStdString());
        // The test data ends with a line break that the brief itself doesn't have, so one is added
        // before comparing.
        EXPECT_EQ(TerminalViewModel::roleScopedBrief(role, " \tBuild the menu page\n\t ") + '\n',
                  test::readTestData("golden/" + file));
    }
}

// --- the autonomous pass ---

namespace {

// By default the decision asks for no extra worker and reports no checks, so a test names only
// what its case is about.
QString afkDecisionJSON(const QString &summary, bool complete = false, const QString &spawn = {},
                        const QJsonArray &tests = {}) {
    return test::supervisionDecisionJSON({.complete = complete, .summary = summary, .tests = tests, .spawn = spawn});
}

// The run's terminals, each with an agent holding its terminal and a brain
// of its own; the hub counts the entry points a pass calls.
class AutonomousPassTest : public AutonomousRunTest {
protected:
    // The base fixture has to run first, since it makes the hub whose signals are counted here.
    // The agent's script is written to show a prompt before any worker starts it.
    void SetUp() override {
        AutonomousRunTest::SetUp();
        // Only the pass pushes the brain status here.
        SessionStoreTestAccess::presenceTimer(*hub)->stop();
        QObject::connect(hub.get(), &SessionStore::brainStatusPushRequested, [this] { ++pushes; });
        QObject::connect(hub.get(), &SessionStore::finishedAppLaunchRequested, [this] { ++launches; });
        agent.prompt();
    }

    // `count` terminals with running agents, attached as a start attaches
    // them.
    QList<TerminalViewModel *> workers(int count) {
        // Worker i asks brainOf(i), so a test can give each terminal its own reply however the
        // calls overlap. Index 0 takes the hub's first session, so the list follows the hub's
        // order, and the function is meant to be called once in a test.
        QList<TerminalViewModel *> made;
        for (int i = 0; i < count; ++i) {
            brainFolders.push_back(std::make_unique<test::FakeAgentFolder>());
            brains.push_back(std::make_unique<test::FakeBrain>(*brainFolders.back()));
            TerminalViewModel *session = terminal(*brains.back(), i == 0);
            startWatched(*session);
            // All workers run the same script, so agent.typedLines() mixes the lines of all their
            // agents.
            startAgent(*session);
            made.append(session);
        }
        attach(made);
        return made;
    }

    // Replaces both the attached set and the whole table of states. Calling it again gives the
    // terminals fresh rows, without the blockers, plans and counts of before.
    void attach(const QList<TerminalViewModel *> &terminals) {
        QSet<QUuid> ids;
        QHash<QUuid, State> states;
        for (TerminalViewModel *terminal : terminals) {
            ids.insert(terminal->id());
            State state;
            state.title = terminal->title();
            state.instruction = QStringLiteral("Work of ") + terminal->title();
            state.progress = QStringLiteral("Getting started\u2026");
            states.insert(terminal->id(), state);
        }
        hub->afk().setAttachedSessionIDs(ids);
        hub->afk().setTerminalStates(states);
    }

    test::FakeBrain &brainOf(int index) { return *brains.at(index); }

    // One pass, waited for.
    bool pass() {
        // The pass goes on after this call returns, and the flag going down marks its end. A
        // finished pass has also armed the next one on the scheduler, so a test that lets the
        // scheduler run on has to disarm it first.
        AFKAccess::runPass(*hub);
        return waitUntil([&] { return !hub->autonomousRun().afkRunning(); }, 30000);
    }

    std::vector<std::unique_ptr<test::FakeAgentFolder>> brainFolders;
    std::vector<std::unique_ptr<test::FakeBrain>> brains;
    int pushes = 0;
    int launches = 0;
};

} // namespace

TEST_F(AutonomousPassTest, QuietTerminalsAreJudgedAndTheirDecisionsFolded) {
    const QList<TerminalViewModel *> t = workers(3);
    t[0]->bridge().noteUserInput();
    // Still within the four quiet seconds after the typing noted above, so the first terminal is
    // left out of this pass.
    now = kAFKStart.addMSecs(3900);
    reply(brainOf(1), afkDecisionJSON("Stuck: needs the API key", false, {},
                                      QJsonArray{QJsonObject{{"name", "unit"}, {"passed", false}}}));
    // A reply that can't be read as a decision. It must show as an unavailable brain and not as a
    // blocker, since it says nothing about the terminal's work.
    reply(brainOf(2), QStringLiteral("no decision today"));

    ASSERT_TRUE(pass());
    EXPECT_TRUE(brainOf(0).calls().isEmpty()) << "a typing terminal is not judged";
    const State typing = stateOf(t[0]->id());
    EXPECT_EQ(typing.progress, QStringLiteral("Waiting: you're typing\u2026"));
    // The number of the last pass that judged the terminal. It stays 0 for the one that was passed
    // over, although its row got a new text.
    EXPECT_EQ(typing.lastPass, 0);
    const State blocked = stateOf(t[1]->id());
    EXPECT_EQ(blocked.progress, "Stuck: needs the API key");
    EXPECT_EQ(blocked.blocker, "Stuck: needs the API key");
    EXPECT_EQ(blocked.tests, QList<State::TestLine>({{"unit", false}}));
    EXPECT_EQ(blocked.lastPass, 1);
    EXPECT_FALSE(blocked.supervising);
    const State unavailable = stateOf(t[2]->id());
    EXPECT_EQ(unavailable.progress, "(brain unavailable)");
    EXPECT_EQ(unavailable.blocker, std::nullopt);
    // Three terminals are attached, and all three count, whether judged, passed over or without an
    // answer.
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 1 \u00b7 3 terminals \u00b7 0 done \u00b7 1 blocked"));
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(launches, 0);
    // Each judged terminal hears of the others, numbered in the hub's order.
    const QString prompt = brainOf(1).calls().first().arguments.join(u' ');
    EXPECT_TRUE(prompt.contains("This is terminal T2 (Terminal 2). The other terminals:"));
    EXPECT_TRUE(prompt.contains(QStringLiteral("\u2022 [T1] Terminal 1: task=\"Work of Terminal 1\"")));

    // The next pass: nobody types, and nobody blocks.
    reply(brainOf(0), afkDecisionJSON("Writing the cart"));
    reply(brainOf(1), afkDecisionJSON("Writing the API"));
    reply(brainOf(2), afkDecisionJSON("Writing the docs"));
    ASSERT_TRUE(pass());
    // The part about blocked terminals disappears when there are none.
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 2 \u00b7 3 terminals \u00b7 0 done"));
    EXPECT_EQ(stateOf(t[1]->id()).tests, QList<State::TestLine>({{"unit", false}})) << "no checks: kept";
    EXPECT_EQ(pushes, 2);
}

// Follows the count of skipped passes: 1 and 2 while busy, still 2 when the user types, 3 after
// the typing is over. The fifth pass then asks the model although the agent is still busy, and the
// count starts again at 0.
TEST_F(AutonomousPassTest, ABusyAgentIsLeftAloneThreeTimesThenJudged) {
    const QList<TerminalViewModel *> t = workers(1);
    WorkerActivity busy = WorkerActivity::empty();
    busy.isThinking = true;
    // A headline of nothing but blanks counts as none, so the status falls back to "Working…". The
    // next headline shows that blanks around a real one are trimmed.
    busy.headline = QStringLiteral("  \n");
    SessionAccess::freezeActivity(*t[0], busy);

    ASSERT_TRUE(pass());
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 1 \u00b7 Working\u2026"));
    busy.headline = QStringLiteral(" Reading files\n");
    SessionAccess::freezeActivity(*t[0], busy);
    ASSERT_TRUE(pass());
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 2 \u00b7 Reading files"));
    EXPECT_EQ(hub->autonomousRun().busySkipCounts().value(t[0]->id()), 2);
    // Typing keeps the count.
    t[0]->bridge().noteUserInput();
    ASSERT_TRUE(pass());
    EXPECT_EQ(hub->autonomousRun().busySkipCounts().value(t[0]->id()), 2);
    EXPECT_EQ(stateOf(t[0]->id()).progress, QStringLiteral("Waiting: you're typing\u2026"));
    // Ten seconds end the quiet time after typing, so the pass looks at the busy agent again and
    // counts it.
    now = kAFKStart.addSecs(10);
    ASSERT_TRUE(pass());
    EXPECT_EQ(hub->autonomousRun().busySkipCounts().value(t[0]->id()), 3);
    EXPECT_TRUE(brainOf(0).calls().isEmpty());

    reply(brainOf(0), afkDecisionJSON("Refactoring the cart"));
    ASSERT_TRUE(pass());
    ASSERT_EQ(brainOf(0).calls().size(), 1);
    const QString prompt = brainOf(0).calls().first().arguments.join(u' ');
    EXPECT_TRUE(prompt.contains("ACTIVELY WORKING")) << "judged as busy";
    EXPECT_FALSE(prompt.contains("The other terminals")) << "a lone terminal hears of no peers";
    EXPECT_EQ(hub->autonomousRun().busySkipCounts().value(t[0]->id()), 0);
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 5 \u00b7 Refactoring the cart"));
    // All five passes ask for a status push, also those that asked no model.
    EXPECT_EQ(pushes, 5);
}

// A tool's error is no work and no progress to judge: while the tool
// retries, the row shows its words; once the turn ended on it, the row is
// blocked on it and the agent hears of it once, however many passes find
// it. No model is asked until the error is gone.
TEST_F(AutonomousPassTest, AnErrorScreenIsShownNotJudgedAndNudgedOnce) {
    const QList<TerminalViewModel *> t = workers(1);
    WorkerActivity failing = WorkerActivity::empty();
    failing.claudeInputActive = true;
    // The last field says that the tool is trying again by itself. While it is true the words go
    // into the status but the terminal isn't blocked, and the agent isn't told anything.
    failing.error =
        AgentToolError{QStringLiteral("claude"),
                       QStringLiteral("500 Internal server error \u00B7 retrying in 18s \u00B7 attempt 6/10"), true};
    failing.headline = QStringLiteral("Claude: ") + failing.error->words;
    SessionAccess::freezeActivity(*t[0], failing);
    ASSERT_TRUE(pass());
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 1 \u00b7 ") + failing.headline);
    EXPECT_EQ(stateOf(t[0]->id()).blocker, std::nullopt);
    EXPECT_EQ(t[0]->afkInterventionCount(), 0) << "the tool retries on its own";

    // The same kind of error with the last field false, so the turn has ended on it. The headline
    // is now stored as the blocker.
    failing.error =
        AgentToolError{QStringLiteral("claude"), QStringLiteral("API Error: Repeated 529 Overloaded errors"), false};
    failing.headline = QStringLiteral("Claude: ") + failing.error->words;
    SessionAccess::freezeActivity(*t[0], failing);
    for (int again = 0; again < 3; ++again) {
        // A minute passes between the looks, so the count staying at 1 shows that the nudge isn't
        // repeated with time either.
        now = now.addSecs(60);
        ASSERT_TRUE(pass());
        EXPECT_EQ(stateOf(t[0]->id()).blocker, failing.headline);
        EXPECT_EQ(t[0]->afkInterventionCount(), 1);
    }
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 4 \u00b7 ") + failing.headline);
    // Four passes found an error and none of them asked the model. The first call comes only after
    // the activity has been cleared below.
    EXPECT_TRUE(brainOf(0).calls().isEmpty());

    // With the error gone the terminal is judged again, and the decision's summary replaces the
    // error in the row and clears the blocker.
    SessionAccess::freezeActivity(*t[0], WorkerActivity::empty());
    reply(brainOf(0), afkDecisionJSON("Retried the cart"));
    ASSERT_TRUE(pass());
    EXPECT_EQ(brainOf(0).calls().size(), 1);
    EXPECT_EQ(stateOf(t[0]->id()).progress, QStringLiteral("Retried the cart"));
    EXPECT_EQ(stateOf(t[0]->id()).blocker, std::nullopt);
}

// Steps a finished turn left on screen are no work in progress: the agent
// at its input box is judged by the first pass, and costs no summary.
TEST_F(AutonomousPassTest, AnAgentAtItsInputBoxAfterAFinishedTurnIsJudgedAtOnce) {
    // The terminal is set up by hand because workers() would start the fixture's own script. This
    // agent shows the screen of a finished turn and then waits for input.
    brainFolders.push_back(std::make_unique<test::FakeAgentFolder>());
    brains.push_back(std::make_unique<test::FakeBrain>(*brainFolders.back()));
    TerminalViewModel *session = terminal(brainOf(0), true);
    startWatched(*session);
    test::FakeAgentFolder idleTools;
    test::FakeAgentScenario idle(idleTools);
    idle.screen(QStringLiteral("finished_steps.txt")).readLines(3);
    test::typed(session->bridge()).send(*shellQuote(idle.write()));
    ASSERT_TRUE(waitUntil([&] { return session->bridge().visibleText(40).contains("Worked for"); }));
    // The order matters: the screen is up, then a probe finds the agent's process, and only then
    // does the tick read the activity. A tick without a known agent would not test the case.
    session->probeClaudeNow();
    ASSERT_TRUE(waitUntil([&] { return session->agentHoldsTerminal(); }));
    SessionAccess::tick(*session);
    EXPECT_TRUE(session->liveActivity().actions.isEmpty());
    EXPECT_EQ(session->liveActivity().tokenEstimate, 0);
    EXPECT_FALSE(session->summaryComputing());
    attach({session});

    reply(brainOf(0), afkDecisionJSON("Fixed the checkout tests"));
    ASSERT_TRUE(pass());
    ASSERT_EQ(brainOf(0).calls().size(), 1);
    EXPECT_TRUE(brainOf(0).calls().first().arguments.join(u' ').contains("You are SUPERVISING"));
    // The count is 0 after a single pass that made a call, so the leftover steps were never taken
    // for a busy agent.
    EXPECT_EQ(hub->autonomousRun().busySkipCounts().value(session->id()), 0);
    EXPECT_EQ(stateOf(session->id()).progress, QStringLiteral("Fixed the checkout tests"));
}

// The questions an agent asks its user, each as the screens it shows in
// turn before it reads what is typed.
struct QuestionWording {
    // The name becomes part of the test's name, and the screens are names of files. An empty list
    // stands for an agent that asks nothing and shows its input box at once.
    const char *name;
    QStringList screens;
};

// Found by the test library through the type's namespace. Without it a failing case would be
// printed as raw bytes instead of its name.
void PrintTo(const QuestionWording &wording, std::ostream *out) {
    *out << wording.name;
}

// The fixture is already a test class, so the parameter comes in through the separate interface
// instead of TestWithParam, which would bring a second test base.
class OpenQuestion : public AutonomousPassTest, public ::testing::WithParamInterface<QuestionWording> {};

// Every path that types into an agent leaves its question to the user,
// whatever the question's wording: nothing is typed while it is open, the
// row says so, and the text follows once the user has answered and the
// agent's input box is back. A supervision's correction is dropped rather
// than held: the next one, once the input box is back, is typed. One agent
// asks before each path's text, then reads it.
TEST_P(OpenQuestion, NothingIsTypedUntilTheUserAnsweredAndTheInputBoxIsBack) {
    const QStringList screens = GetParam().screens;
    brainFolders.push_back(std::make_unique<test::FakeAgentFolder>());
    brains.push_back(std::make_unique<test::FakeBrain>(*brainFolders.back()));
    TerminalViewModel *session = terminal(brainOf(0), true);
    test::TerminalWriteWatch &watch = startWatched(*session);
    const QString waiting = QStringLiteral("Waiting for you: a confirmation is open");

    struct Path {
        const char *name;
        // Starts the path. Those that ask a model queue the reply first and most wait for the
        // answer here. The pass's own entry just queues a decision, because the pass that uses it
        // runs later.
        std::function<void(const QString &text)> send;
        // What reaches the agent for `text`.
        std::function<QString(const QString &text)> typed;
        // Once the user answered every question and the input box is back:
        // what a path that holds nothing sends again. The text waits
        // behind the question for the paths without it.
        std::function<void(const QString &text)> again = nullptr;
        // The row is the passes' and the held text's: a supervision outside
        // the pass leaves what the last pass found until the next one.
        bool rowWaitsForThePass = false;
    };
    const auto untilTheInputBox = [&] {
        // Until the terminal's screen has caught up, a supervision reads the
        // captured output, where the answered question still shows.
        ASSERT_TRUE(waitUntil([&] {
            return session->bridge().visibleText(10).contains("? for shortcuts") && !session->showsOpenConfirmation();
        }));
        // Ten seconds put anything typed just now outside the four quiet seconds, so a recent
        // answer isn't what holds the text back.
        now = now.addSecs(10);
    };
    // Judges the terminal directly, without a pass of the hub, so the hub's row for it isn't
    // brought up to date.
    const auto supervise = [&](const QString &text) {
        reply(brainOf(0), test::supervisionDecisionJSON({.summary = "Writing the cart", .intervention = text}));
        QFuture<std::optional<SupervisionDecision>> judged = session->superviseOnce("Build the shop", true, {});
        ASSERT_TRUE(waitUntil([&] { return judged.isFinished(); }, 30000));
        ASSERT_TRUE(judged.result().has_value());
    };
    const auto asIs = [](const QString &text) { return text; };
    // A pass judges no terminal with a question open, so it holds nothing:
    // the next pass after the answer types its correction.
    const auto nextPass = [&](const QString &) {
        untilTheInputBox();
        ASSERT_TRUE(pass());
        AFKAccess::disarmTick(*hub);
    };
    const QList<Path> paths{
        {"kick-off", [&](const QString &text) { session->kickoffProject("Build the shop", "claude", text); }, asIs},
        {"take-over", [&](const QString &text) { session->sendAFKKickoff(text, true, std::nullopt); }, asIs},
        {"hand-off",
         [&](const QString &text) {
             AFKAccess::applyHandoffs(*hub, {{QUuid::createUuid(), handoff(1, text)}}, {session}, 1);
         },
         [](const QString &text) { return QStringLiteral("[from another terminal] ") + text; }},
        {"grade push-back",
         [&](const QString &text) {
             // The fresh row made by attach has no rejections, so this is the first one and is
             // pushed back with the missing text. There is no verification command, so nothing is
             // added behind it.
             reply(brainOf(0), gradeJSON(false, "", text));
             ASSERT_TRUE(gradeAndWait({{session->id(), session}}));
         },
         [](const QString &text) { return QStringLiteral("not done yet \u2014 ") + text; }},
        {"next task",
         [&](const QString &text) {
             State state = stateOf(session->id());
             // The first task is being worked on and the second carries the text, so a passed
             // grade closes the first and hands the text over as the next instruction.
             state.plan = {{QUuid::createUuid(), 1, "Cart", "Build the cart.", Status::inProgress},
                           {QUuid::createUuid(), 2, "Rounding", text, Status::pending}};
             setState(session->id(), state);
             const int calls = int(brainOf(0).calls().size());
             reply(brainOf(0), gradeJSON(true, "npm test passed", ""));
             reply(brainOf(0), QStringLiteral("The total rounds half up."));
             ASSERT_TRUE(gradeAndWait({{session->id(), session}}));
             // The grade, and the question of when the task is done.
             ASSERT_TRUE(brainOf(0).waitForCalls(calls + 2));
             // Both replies have to be used up before this path ends. One left in the queue would
             // answer the first call of the next path.
             settle(brainOf(0));
         },
         asIs},
        {"pass intervention",
         [&](const QString &text) {
             session->resetAFKIntervention();
             reply(brainOf(0), test::supervisionDecisionJSON({.summary = "Writing the cart", .intervention = text}));
         },
         asIs, nextPass},
        // The correction a supervision finds while the question is open is
        // dropped; the same one found once the input box is back is typed.
        {"supervision correction",
         [&](const QString &text) {
             session->resetAFKIntervention();
             supervise(text);
         },
         asIs,
         [&](const QString &text) {
             untilTheInputBox();
             supervise(text);
         },
         true},
        // Last: it leaves the goal on.
        {"goal brief", [&](const QString &text) { SessionAccess::sendGoalBrief(*session, text); }, asIs},
    };

    test::FakeAgentFolder tools;
    test::FakeAgentScenario agent(tools);
    // One script plays all paths in turn: the questions of this wording, then an input box that
    // reads one line. Adding a path to the list makes the script longer by itself.
    for (qsizetype p = 0; p < paths.size(); ++p) {
        for (qsizetype q = 0; q < screens.size(); ++q) {
            agent.question(screens.at(q));
            // Between one answer and the next question the agent works: no
            // question shows, and no input box either.
            if (q + 1 < screens.size()) {
                // Each path has one release name. That is enough because no wording has more than
                // two screens, so at most one pause lies between them.
                agent.show(QStringLiteral("\u23FA Reading index.html\u2026\n"))
                    .holdUntilReleased(QStringLiteral("go-%1").arg(p));
            }
        }
        agent.inputBox(1);
    }
    test::typed(session->bridge()).send(*shellQuote(agent.write()));
    const QString first = screens.isEmpty() ? QStringLiteral("? for shortcuts") : QStringLiteral("(question 1)");
    ASSERT_TRUE(waitUntil(
        [&] { return !session->bridge().shellInForeground() && session->bridge().visibleText(40).contains(first); }));
    // A probe already running may have looked before the agent started, and its answer would then
    // say that there is none. Waiting for it first means that the probe started next sees the
    // agent.
    ASSERT_TRUE(waitUntil([&] { return !SessionAccess::probeInFlight(*session); }));
    session->probeClaudeNow();
    ASSERT_TRUE(waitUntil([&] { return session->agentHoldsTerminal(); }));

    // All lines the agent has read so far, over all paths. An answered question adds an empty
    // line, because the answer is a bare Return, and the path's text follows.
    QStringList expected;
    // The agent numbers its questions through the whole run. With two questions for each path, the
    // second path begins at question 3.
    int questions = 0;
    for (qsizetype p = 0; p < paths.size(); ++p) {
        const Path &path = paths.at(p);
        SCOPED_TRACE(path.name);
        const QString text = QStringLiteral("Make the cart total round half up, case %1.").arg(p + 1);
        const QString shown =
            screens.isEmpty() ? QStringLiteral("? for shortcuts") : QStringLiteral("(question %1)").arg(questions + 1);
        ASSERT_TRUE(waitUntil([&] { return session->bridge().visibleText(40).contains(shown); }));
        // Gives the terminal a fresh row, so that a blocker seen below comes from this path and
        // not from the one before.
        attach({session});
        // Nobody typed lately.
        now = now.addSecs(60);
        const qsizetype mark = watch.writes().size();

        path.send(text);
        // The user's own Returns go through the watched terminal too. They are collected here, so
        // a difference from the recorded writes is something the run typed.
        QByteArray answers;
        for (qsizetype q = 0; q < screens.size(); ++q) {
            ++questions;
            ASSERT_TRUE(waitUntil([&] {
                return session->bridge().visibleText(40).contains(QStringLiteral("(question %1)").arg(questions));
            }));
            // A minute of scheduler time lets any delayed typing come due, and the short real wait
            // lets the bytes reach the agent. Only then does it mean something that nothing was
            // typed.
            scheduler.advanceTo(scheduler.now() + 60);
            QTest::qWait(korvane::test::scaledDeadline(200));
            EXPECT_EQ(watch.since(mark), answers) << "nothing answers the question";
            EXPECT_EQ(agent.typedLines(), expected);
            // Paths without `again` hold their text behind the question, and the row says so. The
            // others hold nothing, so they must not report a waiting text.
            if (!path.again) {
                EXPECT_EQ(stateOf(session->id()).blocker, waiting);
            } else {
                EXPECT_FALSE(session->waitingOnConfirmation()) << "nothing is held";
            }
            // The pass leaves the terminal to the user too: no judgement.
            const qsizetype calls = brainOf(0).calls().size();
            ASSERT_TRUE(pass());
            // The next pass it armed would judge the rows after the answer,
            // where the scheduler runs on: those have no pass.
            AFKAccess::disarmTick(*hub);
            // The pass took place but asked no model, so a reply queued for a later pass is still
            // there.
            EXPECT_EQ(brainOf(0).calls().size(), calls);
            // The user answers it.
            session->bridge().terminal().sendText("\r");
            answers += '\r';
            expected << QString();
            ASSERT_TRUE(waitUntil([&] { return agent.typedLines() == expected; }));
            // The first question has been answered but the agent is working and shows no input
            // box. Text that goes out as soon as a question closes would be caught here.
            if (q + 1 < screens.size()) {
                ASSERT_TRUE(waitUntil([&] { return session->bridge().visibleText(40).contains("Reading"); }));
                scheduler.advanceTo(scheduler.now() + 5);
                QTest::qWait(korvane::test::scaledDeadline(200));
                EXPECT_EQ(watch.since(mark), answers) << "nothing is typed before the input box is back";
                agent.release(QStringLiteral("go-%1").arg(p));
            }
        }
        if (path.again) {
            path.again(text);
        }
        expected << path.typed(text);
        // Scheduler time moves in half-second steps between looks at the agent, so the typing
        // delays pass while the real process gets time to read.
        EXPECT_TRUE(waitUntil([&] {
            scheduler.advanceTo(scheduler.now() + 0.5);
            return agent.typedLines() == expected;
        })) << agent.typedLines().join(u'|').toStdString();
        EXPECT_FALSE(session->waitingOnConfirmation());
        // A supervision outside a pass doesn't write the row, so the blocker from the last pass
        // may still stand there and isn't checked.
        if (!path.rowWaitsForThePass) {
            EXPECT_NE(stateOf(session->id()).blocker, waiting);
        }
        EXPECT_FALSE(watch.shellGotAnyOf({text}));
    }
}

// Names may hold only letters and digits here, because they become part of the test names. The
// last wording has no question and shows that the same texts go through when nothing holds them.
INSTANTIATE_TEST_SUITE_P(
    Wordings, OpenQuestion,
    ::testing::Values(QuestionWording{"Proceed", {"permission_question.txt"}},
                      QuestionWording{"BoxedEditWithItsMenu", {"edit_question.txt"}},
                      QuestionWording{"BoxedCreateWithItsMenu", {"create_question.txt"}},
                      QuestionWording{"AllowCommandYN", {"yes_no_question.txt"}},
                      QuestionWording{"ApplyThisChangeYN", {"apply_change_question.txt"}},
                      QuestionWording{"ProceedThenAnEditQuestion", {"permission_question.txt", "edit_question.txt"}},
                      QuestionWording{"FolderTrust", {"trust_question.txt"}}, QuestionWording{"NoQuestion", {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The words of a brief never read as a question: a brief about a dark mode
// and a light mode, the trust/ folder, "press enter to continue" or a
// numbered plan is typed and submitted, and its terminal is judged on every
// pass, as the terminal with a plain brief is.
TEST_F(AutonomousPassTest, TheWordsOfABriefNeverHoldTheRun) {
    // The first brief is plain and serves as the measure; the others contain words that also
    // appear in questions. Terminal i gets brief i.
    const QStringList briefs{
        QStringLiteral("Add a search field to the settings page"),
        QStringLiteral("Add a dark mode and light mode switch to the settings page"),
        QStringLiteral("Move the fixtures into the trust/ folder; the installer says press enter to continue (y/n)"),
        QStringLiteral("Do this plan: \u276F 1. Yes, add the toggle 2. Add its tests"),
    };
    const QList<TerminalViewModel *> t = workers(int(briefs.size()));
    for (qsizetype i = 0; i < t.size(); ++i) {
        t[i]->sendAFKKickoff(briefs[i], true, std::nullopt);
    }
    // Each brief typed and taken: nothing is judged before.
    EXPECT_TRUE(waitUntil([&] {
        scheduler.advanceTo(scheduler.now() + 0.5);
        const QStringList typed = agent.typedLines();
        // The agents read at their own pace, so the lines are looked up in any order. The kick-off
        // must also be over in each terminal, because a pass before that would not judge it.
        return std::all_of(briefs.begin(), briefs.end(), [&](const QString &brief) { return typed.contains(brief); }) &&
               std::none_of(t.begin(), t.end(), [](TerminalViewModel *worker) { return worker->kickoffPending(); });
    })) << agent.typedLines().join(u'|').toStdString()
        << "\n"
        << t[0]->bridge().visibleText(20).toStdString();

    now = now.addSecs(60);
    const QString waiting = QStringLiteral("Waiting for you: a confirmation is open");
    for (int round = 1; round <= 3; ++round) {
        // One reply for each terminal and round. The number of calls must equal the round, so a
        // terminal held back even once would fall behind.
        for (qsizetype i = 0; i < t.size(); ++i) {
            reply(brainOf(int(i)), afkDecisionJSON(QStringLiteral("Working on it")));
        }
        ASSERT_TRUE(pass());
        AFKAccess::disarmTick(*hub);
        for (qsizetype i = 0; i < t.size(); ++i) {
            SCOPED_TRACE(briefs[i].toStdString());
            EXPECT_FALSE(t[i]->showsOpenConfirmation());
            EXPECT_FALSE(t[i]->waitingOnConfirmation());
            EXPECT_NE(stateOf(t[i]->id()).blocker, waiting);
            EXPECT_EQ(brainOf(int(i)).calls().size(), round);
        }
        now = now.addSecs(30);
    }
}

// A Stop ends text that waits on a question: nothing is typed after it.
TEST_F(AutonomousPassTest, AStopEndsTextWaitingOnAConfirmation) {
    brainFolders.push_back(std::make_unique<test::FakeAgentFolder>());
    brains.push_back(std::make_unique<test::FakeBrain>(*brainFolders.back()));
    TerminalViewModel *session = terminal(brainOf(0), true);
    test::TerminalWriteWatch &watch = startWatched(*session);
    test::FakeAgentFolder tools;
    test::FakeAgentScenario asking(tools);
    asking.permissionQuestion().prompt();
    test::typed(session->bridge()).send(*shellQuote(asking.write()));
    ASSERT_TRUE(waitUntil([&] { return session->bridge().visibleText(40).contains("(question 1)"); }));
    session->probeClaudeNow();
    ASSERT_TRUE(waitUntil([&] { return session->agentHoldsTerminal(); }));
    attach({session});

    // Two texts now wait behind the question, the kick-off and a supervisor's message. The second
    // call returns true although nothing has been typed, so true means accepted, not delivered.
    session->sendAFKKickoff("Fix the checkout.", true, std::nullopt);
    EXPECT_TRUE(session->sendSupervisorMessage("Start the next task.", "next task"));
    EXPECT_TRUE(session->waitingOnConfirmation());
    hub->stopAFK(QStringLiteral("Stopped"));
    EXPECT_FALSE(session->waitingOnConfirmation());
    // Taken after the stop. From here the user's own Return is the only write that may appear.
    const qsizetype mark = watch.writes().size();
    session->bridge().terminal().sendText("\r");
    ASSERT_TRUE(waitUntil([&] { return session->bridge().visibleText(10).contains("? for shortcuts"); }));
    // The input box is back, which is when waiting text would go out. Half a minute of scheduler
    // time and a short real wait give it every chance to do so.
    scheduler.advanceTo(scheduler.now() + 30);
    QTest::qWait(korvane::test::scaledDeadline(300));
    EXPECT_EQ(watch.since(mark), "\r");
    EXPECT_EQ(asking.typedLines(), QStringList({""}));
}

TEST_F(AutonomousPassTest, ClaimsAreGradedOneWorkerIsAddedAndTheAppLaunchesOnce) {
    const QList<TerminalViewModel *> t = workers(2);
    // The first terminal finishes first; only its spawn request counts.
    reply(brainOf(0), afkDecisionJSON("All pages built", true, "Write the docs"));
    reply(brainOf(0), gradeJSON(true, "npm test: 12 passed", ""));
    reply(brainOf(1), afkDecisionJSON("Building the API", false, "Write the API tests"), 1.0);
    ASSERT_TRUE(pass());
    EXPECT_TRUE(stateOf(t[0]->id()).complete);
    EXPECT_EQ(stateOf(t[0]->id()).verdict, "npm test: 12 passed");
    // The two workers and the one added. The later request to write the API tests has left no
    // trace.
    ASSERT_EQ(hub->afk().attachedSessionIDs().size(), 3);
    TerminalViewModel *spawned = hub->sessions().last();
    EXPECT_EQ(stateOf(spawned->id()).instruction, "Write the docs");
    // D counts the graded claim.
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 1 \u00b7 3 terminals \u00b7 1 done"));
    EXPECT_EQ(hub->autonomousRun().everCompletedSessionIDs(), QSet<QUuid>({t[0]->id()}));
    EXPECT_EQ(launches, 0);

    // The spawned worker completed otherwise; the second claim completes the
    // run, and the app is launched once.
    State docs = stateOf(spawned->id());
    // The added worker has no agent in this test, so its row is marked complete by hand. Without
    // that the run could not reach three of three.
    docs.complete = true;
    setState(spawned->id(), docs);
    reply(brainOf(0), afkDecisionJSON("Still done", true));
    reply(brainOf(1), afkDecisionJSON("API done", true));
    reply(brainOf(1), gradeJSON(true, "", ""));
    ASSERT_TRUE(pass());
    // Two calls in the first pass, the decision and the grade, and one in the second. A second
    // grade would have made four.
    EXPECT_EQ(brainOf(0).calls().size(), 3) << "a terminal already complete makes no claim";
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 2 \u00b7 3 terminals \u00b7 3 done"));
    EXPECT_EQ(launches, 1);
    EXPECT_TRUE(hub->autonomousRun().didLaunchFinishedApp());

    // Four attached: no worker is added; and no second launch.
    QSet<QUuid> four = hub->afk().attachedSessionIDs();
    // A made-up id brings the number to four, the most at which the run may stand before it stops
    // adding workers. The request in the next reply must have no effect.
    four.insert(QUuid::createUuid());
    hub->afk().setAttachedSessionIDs(four);
    const qsizetype sessions = hub->sessions().size();
    reply(brainOf(0), afkDecisionJSON("Done", true, "Write more"));
    reply(brainOf(1), afkDecisionJSON("Done", true));
    ASSERT_TRUE(pass());
    EXPECT_EQ(hub->sessions().size(), sessions);
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 3 \u00b7 4 terminals \u00b7 3 done"));
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(pushes, 3);
}

TEST_F(AutonomousRunTest, TheRunStopsOnceEveryAttachedTerminalIsClosed) {
    TerminalViewModel *closing = terminal(brain);
    hub->afk().setAttachedSessionIDs({closing->id()});
    hub->closeSession(closing->id());
    int pushes = 0;
    QObject::connect(hub.get(), &SessionStore::brainStatusPushRequested, [&] { ++pushes; });
    // The attached id belongs to a session that is already closed. The first tick finds nobody
    // left to work with and stops the run instead of starting a pass, so the pass count stays 0.
    AFKAccess::scheduleTick(*hub, true);
    EXPECT_EQ(hub->afk().status(), "Sessions closed");
    EXPECT_FALSE(hub->afk().isRunning());
    EXPECT_FALSE(hub->autonomousRun().afkRunning());
    EXPECT_EQ(hub->afk().passCount(), 0);
    // A timer left behind would start a pass and ask for a push within this minute.
    scheduler.advanceTo(scheduler.now() + 60);
    EXPECT_EQ(pushes, 0);
}

// --- timers and stop ---

TEST_F(AutonomousPassTest, PassesRunAtOnceThenTwentySecondsAfterThePreviousEnds) {
    const QList<TerminalViewModel *> t = workers(1);
    // The reply takes a second of real time, so the pass is still running when the scheduler is
    // moved to the moment of the next tick.
    reply(brainOf(0), afkDecisionJSON("First look"), 1.0);
    AFKAccess::scheduleTick(*hub, true);
    EXPECT_EQ(hub->afk().passCount(), 1) << "the first pass starts at once";
    ASSERT_TRUE(brainOf(0).waitForCalls(1));
    // The timer armed beside the first pass fires while it runs: nothing.
    scheduler.advanceTo(20);
    EXPECT_EQ(hub->afk().passCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return !hub->autonomousRun().afkRunning(); }, 20000));
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 1 \u00b7 First look"));

    reply(brainOf(0), afkDecisionJSON("Second look"));
    // The first pass ended while the scheduler stood at 20 s, and the wait of twenty seconds
    // counts from there. At 39.9 s the second pass must not have begun.
    scheduler.advanceTo(39.9);
    EXPECT_EQ(hub->afk().passCount(), 1);
    scheduler.advanceTo(40);
    EXPECT_EQ(hub->afk().passCount(), 2);
    ASSERT_TRUE(waitUntil([&] { return !hub->autonomousRun().afkRunning(); }, 20000));
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 2 \u00b7 Second look"));
}

TEST_F(AutonomousRunTest, TheCountdownEndsTheRunAtItsBudget) {
    int remaining = 0;
    int changes = 0;
    // The counters live only as long as the test; the hub's shutdown after it
    // still changes the run.
    QObject counting;
    QObject::connect(&hub->afk(), &AFKMode::remainingChanged, &counting, [&] { ++remaining; });
    QObject::connect(&hub->afk(), &AFKMode::changed, &counting, [&] { ++changes; });
    hub->afk().setEndsAt(kAFKStart.addSecs(2));
    // Setting the end of the run is itself a change, so the count starts afresh before the
    // countdown does.
    changes = 0;
    AFKAccess::scheduleCountdown(*hub);
    // The scheduler fires the tick, but the clock the run reads hasn't moved, so there is time
    // left and the run goes on.
    scheduler.advanceTo(1);
    EXPECT_EQ(remaining, 1);
    EXPECT_EQ(changes, 0) << "a tick redraws only the time left";
    // Both clocks now stand at two seconds. The tick finds that the end has been reached and stops
    // the run.
    now = kAFKStart.addSecs(2);
    scheduler.advanceTo(2);
    EXPECT_FALSE(hub->afk().isRunning());
    EXPECT_EQ(hub->afk().status(), "Session complete. Welcome back.");
    EXPECT_FALSE(hub->afk().endsAt().isValid());
    // Eight more seconds bring no further tick, so the countdown didn't arm itself again after the
    // stop.
    scheduler.advanceTo(10);
    EXPECT_EQ(remaining, 2);

    // An end already past stops the run at the first tick.
    hub->afk().setRunning(true);
    hub->afk().setStatus("Pass 3");
    hub->afk().setEndsAt(kAFKStart);
    AFKAccess::scheduleCountdown(*hub);
    scheduler.advanceTo(11);
    EXPECT_EQ(hub->afk().status(), "Session complete. Welcome back.");

    // Two stops in a row: the generation moves twice, the fields stay empty,
    // and without a reason the status stays.
    const int generation = hub->autonomousRun().afkGeneration();
    // The second stop has no reason to give, so the text of the first stays. It still moves the
    // generation, and the hand-offs, skip counts and verification command are empty after it.
    hub->stopAFK(QStringLiteral("Stopped"));
    hub->stopAFK(std::nullopt);
    EXPECT_EQ(hub->autonomousRun().afkGeneration(), generation + 2);
    EXPECT_EQ(hub->afk().status(), "Stopped");
    EXPECT_FALSE(hub->afk().isRunning());
    EXPECT_TRUE(hub->autonomousRun().deliveredHandoffs().isEmpty());
    EXPECT_TRUE(hub->autonomousRun().busySkipCounts().isEmpty());
    EXPECT_EQ(hub->autonomousRun().activeRunVerifyCommand(), std::nullopt);
}

TEST_F(AutonomousPassTest, AStopEndsTheJudgementsAndTheStalePassChangesNothing) {
    const QList<TerminalViewModel *> t = workers(2);
    // The replies would take a minute, so a process that is gone within five seconds was ended by
    // the stop. The first asks for a worker, and both claim to be done, so a stale pass that was
    // still applied would show in several places.
    reply(brainOf(0), afkDecisionJSON("Slow look", true, "Write the docs"), 60);
    reply(brainOf(1), afkDecisionJSON("Slow look", true), 60);
    AFKAccess::scheduleTick(*hub, true);
    ASSERT_TRUE(brainOf(0).waitForCalls(1));
    ASSERT_TRUE(brainOf(1).waitForCalls(1));
    hub->stopAFK(QStringLiteral("Stopped"));
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = pid_t(brainOf(i).calls().first().pid);
        EXPECT_TRUE(waitUntil([pid] { return test::processGone(pid); }, 5000)) << "brain " << i;
    }
    // Gives the stopped pass time to resume on the main thread before its effects are looked for.
    QTest::qWait(korvane::test::scaledDeadline(300));
    EXPECT_EQ(hub->afk().status(), "Stopped");
    scheduler.advanceTo(scheduler.now() + 60);
    EXPECT_EQ(hub->afk().passCount(), 1) << "no re-arm";
    EXPECT_EQ(pushes, 0);
    EXPECT_EQ(launches, 0);
    EXPECT_EQ(hub->sessions().size(), 2) << "no worker";

    // A stop and a restart while a pass waits: the stale pass, resuming
    // after the new run's first pass began, leaves that pass's flag alone.
    const auto restart = [&](const QString &summary, double seconds) {
        for (int i = 0; i < t.size(); ++i) {
            // The stop left the engines refusing calls. The run is restarted here without
            // startAFK, so the test has to lift that itself.
            t[i]->goalEngine().claude()->clearCancellation();
            reply(brainOf(i), summary, seconds);
        }
        hub->afk().setRunning(true);
        AFKAccess::scheduleTick(*hub, true);
    };
    // The reply takes one second, and its process is ended by the stop below while the pass waits
    // for it.
    restart(afkDecisionJSON("Stale look"), 1.0);
    ASSERT_TRUE(brainOf(0).waitForCalls(2));
    ASSERT_TRUE(brainOf(1).waitForCalls(2));
    hub->stopAFK(QStringLiteral("Stopped"));
    // Three seconds keep the new pass running while the stale one resumes. If the stale pass
    // lowered the flag, the check below would see it.
    restart(afkDecisionJSON("New look"), 3.0);
    ASSERT_TRUE(hub->autonomousRun().afkRunning());
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = pid_t(brainOf(i).calls().at(1).pid);
        EXPECT_TRUE(waitUntil([pid] { return test::processGone(pid); }, 5000));
    }
    QTest::qWait(korvane::test::scaledDeadline(300));
    EXPECT_TRUE(hub->autonomousRun().afkRunning()) << "the stale pass left the new pass's flag alone";
    ASSERT_TRUE(waitUntil([&] { return !hub->autonomousRun().afkRunning(); }, 20000));
    // The stopped passes count as well: the first, the stale one and this one make three.
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 3 \u00b7 2 terminals \u00b7 0 done"));
    EXPECT_EQ(stateOf(t[0]->id()).progress, "New look");
}

TEST_F(AutonomousPassTest, ShutdownDuringARunStopsItAndLeavesNoProcessBehind) {
    const QList<TerminalViewModel *> t = workers(2);
    reply(brainOf(0), afkDecisionJSON("Slow look"), 60);
    reply(brainOf(1), afkDecisionJSON("Slow look"), 60);
    // A text of the test's own. After the shutdown it must still stand there, so the shutdown
    // gives no reason of its own and the pass it ended writes nothing.
    hub->afk().setStatus("Pass 7 \u00b7 2 terminals \u00b7 0 done");
    AFKAccess::scheduleTick(*hub, true);
    ASSERT_TRUE(brainOf(0).waitForCalls(1));
    ASSERT_TRUE(brainOf(1).waitForCalls(1));
    QList<pid_t> processes;
    for (int i = 0; i < 2; ++i) {
        processes.append(pid_t(brainOf(i).calls().first().pid));
    }
    // The script's starts are logged one process id to a line. With the two brain calls that makes
    // four processes, and the count is checked so that a missing id can't make the test pass by
    // itself.
    QFile starts(agentTools.path("claude-starts.log"));
    ASSERT_TRUE(starts.open(QIODevice::ReadOnly));
    for (const QByteArray &line : starts.readAll().split('\n')) {
        if (!line.trimmed().isEmpty()) {
            processes.append(pid_t(line.trimmed().toLongLong()));
        }
    }
    ASSERT_EQ(processes.size(), 4);

    hub->shutdownAll();
    EXPECT_FALSE(hub->afk().isRunning());
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 7 \u00b7 2 terminals \u00b7 0 done"));
    for (pid_t pid : processes) {
        EXPECT_TRUE(waitUntil([pid] { return test::processGone(pid); }, 10000)) << pid;
    }
}

// --- peek ---

TEST_F(AutonomousRunTest, APeekSummarizesOneTerminalWithToolsOff) {
    // The peek card's flag is raised only once the card is built.
    test::PretendBuiltScreens screens;
    // The hub's first terminal, and the only one here. With nothing attached to the run, the peek
    // takes it.
    TerminalViewModel *active = terminal(brain, true);
    reply(brain, QStringLiteral("- Writing the cart\n- Tests pass"), 0.5);
    hub->afk().setAttachedSessionIDs({});
    now = kAFKStart.addSecs(30);

    hub->peekAFK();
    EXPECT_TRUE(hub->afk().peekVisible());
    EXPECT_TRUE(hub->afk().peekLoading());
    ASSERT_TRUE(brain.waitForCalls(1));
    // The first answer is half a second away, so this peek comes while it loads. It must not start
    // a call of its own.
    hub->peekAFK();
    ASSERT_TRUE(waitUntil([&] { return !hub->afk().peekLoading(); }, 20000));
    EXPECT_EQ(brain.calls().size(), 1) << "a peek while one loads is ignored";
    EXPECT_EQ(hub->afk().peekSummary(), "- Writing the cart\n- Tests pass");
    // The time of the summary comes from the test's clock, which was set to thirty seconds after
    // the start and not moved since.
    EXPECT_EQ(hub->afk().peekAt(), now);
    const QStringList arguments = brain.calls().first().arguments;
    EXPECT_FALSE(arguments.contains("--dangerously-skip-permissions")) << "tools off";
    EXPECT_EQ(brain.calls().first().folder, work.path().toUtf8());

    // After a stop, a terminal of the stopped run still gets a summary.
    hub->afk().setAttachedSessionIDs({active->id()});
    // A stop cancels the calls of the terminals it supervised. The peek that follows has to work
    // all the same, so it must not be refused because of that.
    hub->stopAFK(QStringLiteral("Stopped"));
    reply(brain, QStringLiteral("- Idle at the prompt"));
    hub->peekAFK();
    ASSERT_TRUE(waitUntil([&] { return !hub->afk().peekLoading(); }, 20000));
    EXPECT_EQ(hub->afk().peekSummary(), "- Idle at the prompt");

    // No summary: the failure text.
    reply(brain, QString());
    hub->peekAFK();
    ASSERT_TRUE(waitUntil([&] { return !hub->afk().peekLoading(); }, 20000));
    EXPECT_EQ(hub->afk().peekSummary(), "Couldn't read the session right now. Try again in a moment.");
}

// --- what a judged terminal is told ---

TEST_F(AutonomousRunTest, PeerContextsFollowTheGoldenText) {
    // The texts are put together without asking a model. The sessions need a brain only because
    // the fixture sets them up with one.
    test::FakeBrain unused{brainTools, QStringLiteral("gemini")};
    TerminalViewModel *cart = terminal(unused, true);
    TerminalViewModel *api = terminal(unused);
    TerminalViewModel *docs = terminal(unused);
    cart->setTitle("Cart");
    api->setTitle("API");
    docs->setTitle("Docs");
    // Screen text, as the view shows it: one row a line.
    api->bridge().captureOutput("$ npm test\n  12 passing\n\n  1 failing\n");
    State apiState;
    apiState.instruction = QStringLiteral("Build the \"orders\" API");
    apiState.progress = QStringLiteral("  Writing the orders route  ");
    apiState.blocker = QStringLiteral("needs a key");
    State docsState;
    docsState.progress = QString(130, u'p');
    docsState.complete = true;
    const QHash<QUuid, QString> contexts = AutonomousRun::peerContexts(
        QStringLiteral("Build a shop\nwith a cart"), {cart, api, docs}, {{cart->id(), ""}, {api->id(), "Ship it"}},
        {{api->id(), apiState}, {docs->id(), docsState}});
    // The order is fixed by hand as cart, API and docs, because the table of contexts has no order
    // to rely on. It must match the order in the test data.
    const QString joined = contexts.value(cart->id()) + "\n=====\n" + contexts.value(api->id()) + "\n=====\n" +
                           contexts.value(docs->id()) + "\n";
    EXPECT_EQ(joined, test::readTestData("golden/peer-contexts.txt"));
    // A lone terminal has no peers, so there is no text for it at all. With two terminals and a
    // blank overall instruction there is a text, but without the line about the overall goal.
    EXPECT_TRUE(AutonomousRun::peerContexts("Build a shop", {cart}, {}, {}).isEmpty());
    EXPECT_FALSE(AutonomousRun::peerContexts(" \n", {cart, api}, {}, {}).value(cart->id()).contains("Overall"));
}

TEST(PassTexts, RecentOutputSnippetIsOneLineOfTheLastSix) {
    // Lines that are blank after trimming are dropped first, and then the last six are joined.
    // Longer runs of spaces inside a line shrink to two.
    const QString longLine = QString(100, u'a');
    const QList<std::pair<QString, QString>> rows{
        {"", ""},
        {"a\n\n  b\t \n\t\n", QStringLiteral("a \u23ce b")},
        {"1\n2\n3\n4\n5\n6\n7\n8", QStringLiteral("3 \u23ce 4 \u23ce 5 \u23ce 6 \u23ce 7 \u23ce 8")},
        {"x    y\nz   w", QStringLiteral("x  y \u23ce z  w")},
    };
    for (const auto &[screen, snippet] : rows) {
        EXPECT_EQ(AutonomousRun::recentOutputSnippet(screen, 320), snippet) << screen.toStdString();
    }
    // Six lines of 100 letters joined by five marks of three characters make 615, of which the
    // last 320 stay behind an ellipsis.
    const QString joined = QStringList(6, longLine).join(QStringLiteral(" \u23ce "));
    const QString cut = AutonomousRun::recentOutputSnippet(QStringList(7, longLine).join(u'\n'), 320);
    EXPECT_EQ(cut, QStringLiteral("\u2026") + joined.right(320));
    // The face is one character although it takes two UTF-16 units. The text has four characters,
    // so a limit of three drops the face and keeps the space and the two letters.
    EXPECT_EQ(AutonomousRun::recentOutputSnippet(QStringLiteral("\U0001F600 ok"), 3), QStringLiteral("\u2026 ok"));
}

// The words are looked for anywhere in the summary and in any case, so "unblocked" counts as
// blocked too. A finished terminal has no blocker whatever its summary says. The text returned is
// the whole summary, not the word that was found.
TEST(PassTexts, BlockerTextNamesWhatHoldsATerminalUp) {
    struct Row {
        QString summary;
        bool complete;
        bool blocks;
    };
    const QList<Row> rows{
        {"Needs an API key", false, true},    {"Took the unblocked path", false, true},
        {"Tests FAILING on CI", false, true}, {"WAITING for review", false, true},
        {"stuck in a loop", false, true},     {"Writing the cart", false, false},
        {"Blocked, but done", true, false},
    };
    for (const Row &row : rows) {
        SupervisionDecision decision;
        decision.summary = row.summary;
        decision.complete = row.complete;
        EXPECT_EQ(AutonomousRun::blockerText(decision), row.blocks ? std::optional(row.summary) : std::nullopt)
            << row.summary.toStdString();
    }
}

// --- verification baseline ---

namespace {

// Sessions A, B and C of a running run, each asking a brain of its own, so
// which terminal was asked what is certain.
class VerificationBaselineTest : public AutonomousRunTest {
protected:
    // Brain i belongs to session i, and the first session is the hub's own, so the list follows
    // the hub's order. No shell or agent is started, since a baseline only asks models.
    void SetUp() override {
        AutonomousRunTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            folders.push_back(std::make_unique<test::FakeAgentFolder>());
            brains.push_back(std::make_unique<test::FakeBrain>(*folders.back()));
            sessions.append(terminal(*brains.back(), i == 0));
        }
    }

    // Attaches the sessions named by index; A works on its own instruction.
    void attach(const QList<int> &indexes) {
        // Only the first session gets an instruction. The empty one of the others makes the
        // baseline fall back on the goal, which the prompts below show.
        QSet<QUuid> ids;
        for (int index : indexes) {
            ids.insert(sessions.at(index)->id());
            State state;
            state.title = sessions.at(index)->title();
            state.instruction = index == 0 ? QStringLiteral("Build the cart") : QString();
            setState(sessions.at(index)->id(), state);
        }
        hub->afk().setAttachedSessionIDs(ids);
    }

    // Runs the whole baseline: a definition of done for each attached terminal, then the search
    // for one verification command. True means that it ended within 30 s, whatever it found.
    bool baseline(int generation = kGeneration) {
        QFuture<void> done = AFKAccess::baseline(*hub, QStringLiteral("Build the shop"), generation);
        return waitUntil([&] { return done.isFinished(); }, 30000);
    }

    test::FakeBrain &brainOf(int index) { return *brains.at(std::size_t(index)); }
    // The prompt is the second argument of a call, and `call` counts from 0 in the order the brain
    // received them. The call must have been made already.
    QString promptOf(int index, int call) { return brainOf(index).calls().at(call).arguments.value(1); }

    std::vector<std::unique_ptr<test::FakeAgentFolder>> folders;
    std::vector<std::unique_ptr<test::FakeBrain>> brains;
    QList<TerminalViewModel *> sessions;
};

} // namespace

// Each brain gets its definition first and its command second, the order in which the baseline
// asks. The first terminal answers UNKNOWN, so the second is asked and its "npm test" is taken.
// The third terminal's command is never requested.
TEST_F(VerificationBaselineTest, DefinitionsOfDoneThenTheFirstAcceptedCommandInSessionOrder) {
    attach({0, 1, 2});
    reply(brainOf(0), QStringLiteral("The cart page shows a total that updates when an item is removed."));
    reply(brainOf(0), QStringLiteral("UNKNOWN"));
    reply(brainOf(1), QStringLiteral("I cannot say."));
    reply(brainOf(1), QStringLiteral("npm test"));
    reply(brainOf(2), QStringLiteral("npm test passes and the shop's home page lists every product."));
    reply(brainOf(2), QStringLiteral("cargo test"));
    ASSERT_TRUE(baseline());

    EXPECT_EQ(hub->autonomousRun().activeRunVerifyCommand(), "npm test");
    ASSERT_EQ(brainOf(0).calls().size(), 2);
    ASSERT_EQ(brainOf(1).calls().size(), 2);
    EXPECT_EQ(brainOf(2).calls().size(), 1) << "a third terminal is never asked for the command";
    EXPECT_EQ(stateOf(sessions[0]->id()).doneWhen, "The cart page shows a total that updates when an item is removed.");
    EXPECT_EQ(stateOf(sessions[1]->id()).doneWhen, "") << "a refusal leaves it empty";
    EXPECT_EQ(stateOf(sessions[2]->id()).doneWhen, "npm test passes and the shop's home page lists every product.");

    // A terminal with its own instruction is asked about it; one without is
    // asked about the goal in both places.
    EXPECT_TRUE(promptOf(0, 0).contains("OVERALL GOAL (background): \"Build the shop\""));
    EXPECT_TRUE(promptOf(0, 0).contains("THIS AGENT'S ASSIGNMENT: \"Build the cart\""));
    EXPECT_TRUE(promptOf(1, 0).contains("THIS AGENT'S ASSIGNMENT: \"Build the shop\""));
    // The question about the command is built from the terminal's screen: its last 80 lines, of
    // which at most the last 2000 characters are used.
    EXPECT_EQ(promptOf(0, 1),
              GoalEngine::verifyCommandPrompt(text::suffixCharacters(sessions[0]->bridge().visibleText(80), 2000)));
    EXPECT_TRUE(promptOf(0, 1).endsWith("If you genuinely cannot tell, reply exactly: UNKNOWN"));
    for (int index = 0; index < 3; ++index) {
        for (const test::FakeBrain::Call &call : brainOf(index).calls()) {
            // The options after the prompt limit the call to two turns, for the definitions and
            // for the command alike.
            EXPECT_EQ(call.arguments.mid(2, 2), QStringList({"--max-turns", "2"}));
            EXPECT_FALSE(call.arguments.contains("--dangerously-skip-permissions")) << "tools off";
            EXPECT_EQ(call.folder, work.path().toUtf8());
        }
    }
}

TEST_F(VerificationBaselineTest, TargetsFollowTheSessionListNotTheAttachedSet) {
    // C and A attached, C first: A is asked first and answers.
    attach({2, 0});
    reply(brainOf(0), QStringLiteral("The cart total updates when an item is removed."));
    reply(brainOf(0), QStringLiteral("swift test"));
    reply(brainOf(2), QStringLiteral("The shop's home page lists every product."));
    reply(brainOf(2), QStringLiteral("npm test"));
    ASSERT_TRUE(baseline());
    EXPECT_EQ(hub->autonomousRun().activeRunVerifyCommand(), "swift test");
    EXPECT_EQ(brainOf(2).calls().size(), 1);
    EXPECT_TRUE(brainOf(1).calls().isEmpty()) << "not attached";

    // Every command refused: none is stored, nothing is said.
    AFKAccess::setVerifyCommand(*hub, std::nullopt);
    for (int index : {0, 2}) {
        reply(brainOf(index), QStringLiteral("Done when it works."));
        reply(brainOf(index), QStringLiteral("rm -rf build && make"));
    }
    const QString status = hub->afk().status();
    ASSERT_TRUE(baseline());
    EXPECT_EQ(hub->autonomousRun().activeRunVerifyCommand(), std::nullopt);
    // Two rounds of a definition and a command make four. The second brain had only the definition
    // in the first round and so stands at three.
    EXPECT_EQ(brainOf(0).calls().size(), 4);
    EXPECT_EQ(brainOf(2).calls().size(), 3);
    EXPECT_EQ(hub->afk().status(), status);

    // A command the run already has is not asked for again.
    AFKAccess::setVerifyCommand(*hub, QStringLiteral("make"));
    ASSERT_TRUE(baseline());
    // One more call for each brain, the definition of done. The search for a command is skipped
    // because the run has one.
    EXPECT_EQ(brainOf(0).calls().size(), 5);
    EXPECT_EQ(brainOf(2).calls().size(), 4);
    EXPECT_EQ(hub->autonomousRun().activeRunVerifyCommand(), "make");
}

TEST_F(VerificationBaselineTest, AStopDuringTheDefinitionsOfDoneStoresNothingAndAsksNoCommand) {
    attach({0, 1});
    // Held back for a minute, so the stop arrives while both definitions are still being asked
    // for.
    reply(brainOf(0), QStringLiteral("The cart total updates when an item is removed."), 60);
    reply(brainOf(1), QStringLiteral("The shop lists every product."), 60);
    QFuture<void> done = AFKAccess::baseline(*hub, QStringLiteral("Build the shop"), kGeneration);
    ASSERT_TRUE(brainOf(0).waitForCalls(1));
    ASSERT_TRUE(brainOf(1).waitForCalls(1));
    hub->stopAFK(QStringLiteral("Stopped"));
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }, 20000));
    settle(brainOf(0));
    settle(brainOf(1));
    EXPECT_EQ(stateOf(sessions[0]->id()).doneWhen, "");
    EXPECT_EQ(stateOf(sessions[1]->id()).doneWhen, "");
    EXPECT_EQ(brainOf(0).calls().size(), 1) << "no verification command asked";
    EXPECT_EQ(brainOf(1).calls().size(), 1);
}

TEST_F(VerificationBaselineTest, ACommandArrivingAfterTheRunMovedOnIsDropped) {
    attach({0});
    reply(brainOf(0), QStringLiteral("The cart total updates when an item is removed."));
    reply(brainOf(0), QStringLiteral("npm test"), 1.0);
    QFuture<void> done = AFKAccess::baseline(*hub, QStringLiteral("Build the shop"), kGeneration);
    ASSERT_TRUE(brainOf(0).waitForCalls(2, 20000));
    // A stop and a new start while the command was being asked.
    AFKAccess::setGeneration(*hub, kGeneration + 2);
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }, 20000));
    EXPECT_EQ(hub->autonomousRun().activeRunVerifyCommand(), std::nullopt);
    EXPECT_EQ(stateOf(sessions[0]->id()).doneWhen, "The cart total updates when an item is removed.")
        << "the definitions of done came in while the run was current";
}

// --- starting a run ---

namespace {

// The tasks keep their order in the array, which is the order in which the plan works through
// them.
QString tasksJSON(const QList<std::pair<QString, QString>> &tasks) {
    QJsonArray array;
    for (const auto &[title, instruction] : tasks) {
        array.append(QJsonObject{{"title", title}, {"instruction", instruction}});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// A hub whose autonomous engine asks a brain of its own (the installed
// agent tool), with the run not yet started.
class StartAFKTest : public AutonomousRunTest {
protected:
    // A constructor rather than SetUp, because the hub is launched in the base's SetUp and looks
    // for its tools then. The brain is a member of this class and exists before this body runs.
    StartAFKTest() {
        // The installed tool, as every detection finds it, answers as the
        // autonomous engine's brain; written before the hub looks for it.
        home.rewriteTool("claude", "exec " + shellQuote(afkBrain.path())->toUtf8() + " \"$@\"\n");
    }

    // The base leaves a run going, and a start is only worth testing from rest. The log of model
    // calls is shared by the whole process, so calls of earlier tests are cleared from it.
    void SetUp() override {
        AutonomousRunTest::SetUp();
        hub->afk().setRunning(false);
        BrainConsole::shared().clearCalls();
        QObject::connect(&hub->afk(), &AFKMode::changed, [this] {
            // The signal comes for other fields as well, so a text is added only when it differs
            // from the last one.
            if (statuses.isEmpty() || statuses.last() != hub->afk().status()) {
                statuses.append(hub->afk().status());
            }
        });
    }

    // The run's status texts since `from`, each once in a row.
    QStringList statusesSince(const QString &from) const {
        // Looks for the last time the text was shown and returns it with all that followed. A text
        // that was never shown gives an empty list, which makes a comparison fail instead of
        // passing by accident.
        const qsizetype at = statuses.lastIndexOf(from);
        return at < 0 ? QStringList() : statuses.mid(at);
    }

    bool started() {
        // Asks for the start's future anew at each look. It is also finished when a stop ended the
        // start early, so the run may be at rest when this returns true.
        return waitUntil([&] { return AFKAccess::startTask(*hub).isFinished(); }, 30000);
    }

    // The feature every logged call whose prompt begins so was logged under.
    static QStringList featuresOf(const QString &promptStart) {
        // Collects from the log of the whole process, so it counts calls of the hub's engine and
        // of the terminals' engines alike. The feature tells them apart.
        QStringList features;
        for (const BrainCall &call : BrainConsole::shared().calls()) {
            if (call.prompt.startsWith(promptStart)) {
                features.append(call.feature);
            }
        }
        return features;
    }

    // `count` terminals on screen, in their order there.
    QList<TerminalViewModel *> onScreen(int count) {
        for (int i = 0; i < count; ++i) {
            terminal(brain, i == 0);
        }
        // The split is set after the terminals exist, so that there are enough of them to fill it.
        hub->setSplitForExactCount(count);
        const QList<TerminalViewModel *> shown = hub->onScreenSessions();
        EXPECT_EQ(shown.size(), count);
        return shown;
    }

    test::FakeAgentFolder afkTools;
    test::FakeBrain afkBrain{afkTools};
    QStringList statuses;
};

// Copies of how the engine's prompts begin. When the wording there changes, these have to follow,
// or the search in the log finds nothing.
const QString kVerifyPromptStart = QStringLiteral("Below is the current screen of a terminal");
const QString kDoneWhenPromptStart = QStringLiteral("A coding agent has been assigned one piece of work.");

} // namespace

TEST_F(StartAFKTest, OneTerminalWorksThroughAPlanFromItsFirstTask) {
    TerminalViewModel *session = terminal(brain, true);
    test::TerminalWriteWatch &watch = startWatched(*session);
    agent.prompt();
    startAgent(*session);
    reply(afkBrain, tasksJSON({{"Catalogue", "Build the catalogue page."}, {"Cart", "Build the cart page."}}), 0.3);
    // The previous run's command is not this run's: a start asks again.
    AFKAccess::setVerifyCommand(*hub, QStringLiteral("make"));
    // A stop clears the verification command, so it is set once more after it. The engine is left
    // cancelled as well, and the start has to make it take calls again.
    hub->stopAFK(std::nullopt);
    session->goalEngine().cancelCalls();
    AFKAccess::setVerifyCommand(*hub, QStringLiteral("make"));
    const int generation = hub->autonomousRun().afkGeneration();

    // The checks up to started() look at what the start does before it returns. The plan needs an
    // answer that is 0.3 s away, so the instruction is still the whole one at that point.
    hub->startAFK(std::nullopt, false);
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Starting\u2026"));
    const QString starting = hub->afk().status();
    EXPECT_TRUE(hub->afk().isRunning());
    EXPECT_EQ(hub->autonomousRun().afkGeneration(), generation + 1);
    EXPECT_EQ(hub->afk().attachedSessionIDs(), QSet<QUuid>({session->id()}));
    // Half an hour, the duration the run has when nobody has set another.
    EXPECT_EQ(hub->afk().endsAt(), now.addSecs(1800));
    EXPECT_EQ(stateOf(session->id()).progress, QStringLiteral("Getting started\u2026"));
    EXPECT_EQ(stateOf(session->id()).instruction, "Build the shop");
    EXPECT_EQ(hub->autonomousRun().activeRunVerifyCommand(), std::nullopt);
    ASSERT_TRUE(started());

    // "Working…" until the first pass, which runs at once, says more.
    EXPECT_EQ(statusesSince(starting).mid(0, 2), QStringList({starting, QStringLiteral("Working\u2026")}));
    const State state = stateOf(session->id());
    // The first task is in progress as soon as the plan is stored, and the terminal's instruction
    // becomes that task's and no longer the goal.
    EXPECT_EQ(statusesOf(state.plan), "ip");
    EXPECT_EQ(state.instruction, "Build the catalogue page.");
    ASSERT_EQ(afkBrain.calls().size(), 1) << "one decomposition, no split";
    const test::FakeBrain::Call decomposition = afkBrain.calls().first();
    EXPECT_EQ(decomposition.arguments.value(1), SequentialTaskPlan::decomposePrompt("Build the shop"));
    EXPECT_EQ(decomposition.arguments.mid(2, 2), QStringList({"--max-turns", "2"}));
    EXPECT_FALSE(decomposition.arguments.contains("--dangerously-skip-permissions"));
    ASSERT_TRUE(runtimeDirectory().has_value());
    // The decomposition belongs to no terminal, so it runs in the program's own runtime folder and
    // not in the session's. Both paths are made canonical because links could spell the same
    // folder differently.
    EXPECT_EQ(QDir(QString::fromUtf8(decomposition.folder)).canonicalPath(), QDir(*runtimeDirectory()).canonicalPath());
    EXPECT_EQ(hub->afk().passCount(), 1) << "the first pass runs at once";

    // The kick-off briefs the agent 0.4 s later with the first task alone.
    const qsizetype mark = watch.writes().size();
    // The kick-off waits 0.4 s. Just before that nothing has been typed, and at that moment the
    // text appears without its Return, which follows later.
    scheduler.advanceTo(scheduler.now() + 0.39);
    EXPECT_EQ(watch.since(mark), "");
    scheduler.advanceTo(scheduler.now() + 0.01);
    EXPECT_EQ(watch.since(mark), "Build the catalogue page.");
    EXPECT_TRUE(test::pumpUntil(scheduler, [&] { return agent.typedLines().contains("Build the catalogue page."); }));
    EXPECT_FALSE(watch.shellGotAnyOf({"Build the catalogue"}));

    // The baseline asks the terminal's own engine, the plan the hub's.
    ASSERT_TRUE(waitUntil([&] { return !featuresOf(kVerifyPromptStart).isEmpty(); }, 30000));
    // The plan was asked once by the hub's engine, logged as "AFK". The two questions of the
    // baseline went through the terminal's engine, logged as "Goal".
    EXPECT_EQ(featuresOf(SequentialTaskPlan::decomposePrompt("Build the shop")), QStringList({"AFK"}));
    EXPECT_EQ(featuresOf(kDoneWhenPromptStart), QStringList({"Goal"}));
    EXPECT_EQ(featuresOf(kVerifyPromptStart), QStringList({"Goal"}));
    settle(brain);
}

TEST_F(StartAFKTest, SeveralTerminalsShareTheWorkTheModelSplits) {
    const QList<TerminalViewModel *> t = onScreen(2);
    // The keys are the terminals' numbers on screen, counted from 1. The second share is left
    // empty on purpose, to see the whole instruction take its place.
    reply(afkBrain, R"({"assignments": {"1": "Build the catalogue page.", "2": ""}})", 0.3);

    hub->startAFK(std::nullopt, false);
    const QString routing = QStringLiteral("Routing work to 2 terminals\u2026");
    EXPECT_EQ(hub->afk().status(), routing);
    EXPECT_EQ(hub->afk().attachedSessionIDs(), QSet<QUuid>({t[0]->id(), t[1]->id()}));
    ASSERT_TRUE(started());
    EXPECT_EQ(statusesSince(routing).mid(0, 2),
              QStringList({routing, QStringLiteral("Orchestrating 2 terminals\u2026")}));
    // With several terminals the work is split instead of planned, so a single call is made and
    // the states carry no plan.
    ASSERT_EQ(afkBrain.calls().size(), 1) << "one split, no plan";
    EXPECT_EQ(afkBrain.calls().first().arguments.value(1),
              GoalEngine::splitInstructionsPrompt("Build the shop", {{1, t[0]->title()}, {2, t[1]->title()}}));
    EXPECT_EQ(stateOf(t[0]->id()).instruction, "Build the catalogue page.");
    EXPECT_EQ(stateOf(t[1]->id()).instruction, "Build the shop") << "an empty share: the whole instruction";
    EXPECT_TRUE(stateOf(t[0]->id()).plan.isEmpty());
    settle(brain);
}

TEST_F(StartAFKTest, PerTerminalWorkIsTakenAsGivenWithoutTheModel) {
    struct Row {
        const char *why;
        int terminals;
        QString overall;
        QMap<int, QString> perTerminal;
        QStringList instructions; // by position on screen; empty: not attached
        QString status;
    };
    // In the first row the terminals without an entry take the overall instruction. In the second
    // there is none to take and a blank entry counts as missing, so one terminal alone is attached
    // and the run treats it as a single one.
    const QList<Row> rows{
        {"an entry for terminal 2 of 3",
         3,
         "Build the shop",
         {{2, "Write the API tests"}},
         {"Build the shop", "Write the API tests", "Build the shop"},
         QStringLiteral("Orchestrating 3 terminals\u2026")},
        {"three terminals, an entry only for terminal 2 and no overall instruction",
         3,
         "",
         {{1, " \t"}, {2, "Write the API tests"}},
         {"", "Write the API tests", ""},
         QStringLiteral("Working\u2026")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        const QList<TerminalViewModel *> t = onScreen(row.terminals);
        hub->afk().setInstruction(row.overall);
        hub->startAFK(row.perTerminal, false);
        ASSERT_TRUE(started());
        EXPECT_TRUE(statuses.contains(row.status));
        // The texts are cleared after the check, so that a status of this row can't satisfy the
        // next one.
        statuses.clear();
        QSet<QUuid> expected;
        for (int i = 0; i < row.terminals; ++i) {
            if (!row.instructions.at(i).isEmpty()) {
                expected.insert(t[i]->id());
                EXPECT_EQ(stateOf(t[i]->id()).instruction, row.instructions.at(i)) << i;
            }
        }
        EXPECT_EQ(hub->afk().attachedSessionIDs(), expected);
        EXPECT_EQ(hub->afk().terminalStates().size(), expected.size());
        hub->stopAFK(std::nullopt);
        settle(brain);
        // The list is a copy, so closing sessions while going through it is fine. The first one
        // stays, since onScreen begins with it again.
        for (TerminalViewModel *session : hub->sessions().mid(1)) {
            hub->closeSession(session->id());
        }
    }
    // The lone terminal of the second row planned its own entry.
    ASSERT_EQ(afkBrain.calls().size(), 1) << "no split in either row";
    EXPECT_EQ(afkBrain.calls().first().arguments.value(1), SequentialTaskPlan::decomposePrompt("Write the API tests"));
}

TEST_F(StartAFKTest, ALoneTerminalWithItsOwnEntryPlansThatEntry) {
    TerminalViewModel *session = terminal(brain, true);
    hub->afk().setInstruction(QString());
    // A duration of zero keeps a start with only the overall instruction from happening, as a
    // later test shows. With work given for a terminal the run starts all the same.
    hub->afk().setDuration(0);
    reply(afkBrain, QStringLiteral("no list today"));
    hub->startAFK(QMap<int, QString>{{1, "Write the API tests"}}, false);
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Starting\u2026"));
    ASSERT_TRUE(started());
    ASSERT_EQ(afkBrain.calls().size(), 1);
    EXPECT_EQ(afkBrain.calls().first().arguments.value(1), SequentialTaskPlan::decomposePrompt("Write the API tests"));
    const State state = stateOf(session->id());
    // A reply that holds no list isn't an error. The plan becomes a single task that carries the
    // terminal's own entry, already in progress.
    ASSERT_EQ(state.plan.size(), 1) << "an unreadable list: one task";
    EXPECT_EQ(state.plan.first().title, "Complete the goal");
    EXPECT_EQ(state.plan.first().status, Status::inProgress);
    EXPECT_EQ(state.instruction, "Write the API tests");
    settle(brain);
}

// Over shells the test plays itself (no shell runs, no agent process can
// appear): the kick-off types each terminal its own launch line and nothing
// else. A screen that looks like an agent ready for its brief, or one asking
// its first-run question, gets neither the brief nor a Return while no agent
// process holds the terminal; after Stop nothing more is typed at all.
TEST_F(StartAFKTest, OverPlayedShellsOnlyTheLaunchLineIsTypedUntilAnAgentHoldsTheTerminal) {
    // Plain pointers, since the sessions own the ptys. They are good as long as the sessions are,
    // which is until the hub shuts down.
    QList<test::FakePty *> ptys;
    SessionStoreTestAccess::setPtyMaker(*hub, [&ptys]() -> std::unique_ptr<Pty> {
        auto pty = std::make_unique<test::FakePty>();
        ptys.append(pty.get());
        return pty;
    });
    QList<TerminalViewModel *> played;
    QList<test::FakePty *> playedPtys;
    while (played.size() < 2) {
        // A new session may be one that the hub had prepared earlier, with a real pty. Only a
        // session whose making called the pty maker is kept, so the loop goes on until there are
        // two of them.
        const qsizetype made = ptys.size();
        TerminalViewModel *session = terminal(brain);
        if (ptys.size() > made) {
            played.append(session);
            playedPtys.append(ptys.last());
        }
    }
    const QList<TerminalViewModel *> open = hub->sessions();
    for (TerminalViewModel *session : open) {
        if (!played.contains(session)) {
            // The sessions with real ptys are closed, so that the two on screen are exactly the
            // played ones. They are compared as sets because their order doesn't matter here.
            hub->closeSession(session->id());
        }
    }
    hub->setSplitForExactCount(2);
    const QList<TerminalViewModel *> shown = hub->onScreenSessions();
    ASSERT_EQ(QSet<TerminalViewModel *>(shown.cbegin(), shown.cend()),
              QSet<TerminalViewModel *>(played.cbegin(), played.cend()));
    const std::optional<QString> launch = hub->launchCommand(WorkstreamKind::General, ShellDialect::BashOrZsh);
    ASSERT_TRUE(launch.has_value());

    hub->afk().setInstruction(QString());
    hub->startAFK(QMap<int, QString>{{1, "Write the API tests"}, {2, "Write the docs"}}, false);
    ASSERT_TRUE(started());
    scheduler.advanceTo(scheduler.now() + AutonomousRun::kAFKKickoffDelay);
    for (test::FakePty *pty : std::as_const(playedPtys)) {
        EXPECT_EQ(pty->starts.size(), 1) << "the kick-off started the shell";
        EXPECT_EQ(pty->written, launch->toUtf8()) << "the line, its Return a moment later";
    }
    // A second later the Return has followed, and the whole launch line has been submitted once.
    scheduler.advanceTo(scheduler.now() + 1);
    for (test::FakePty *pty : std::as_const(playedPtys)) {
        EXPECT_EQ(pty->written, launch->toUtf8() + '\r');
    }

    // What any program could print: an agent's welcome and prompt, then its
    // first-run question.
    for (test::FakePty *pty : std::as_const(playedPtys)) {
        // Only text on the screen. No agent process holds the terminal, so half a minute must pass
        // without the brief being typed.
        pty->print("\r\n Welcome to Claude Code!\r\n\r\n> \r\n");
    }
    scheduler.advanceTo(scheduler.now() + 30);
    for (test::FakePty *pty : std::as_const(playedPtys)) {
        pty->print("\r\n Do you trust the files in this folder?\r\n \u276F 1. Yes, proceed\r\n   2. No, exit\r\n");
    }
    scheduler.advanceTo(scheduler.now() + 30);
    QList<QByteArray> before;
    for (test::FakePty *pty : std::as_const(playedPtys)) {
        // Only launch lines, each ended by its own Return: a relaunch is the
        // user's own tool again, never the brief nor a lone Return.
        const QList<QByteArray> lines = pty->written.split('\r');
        EXPECT_TRUE(lines.last().isEmpty()) << pty->written.toStdString();
        for (const QByteArray &line : lines.mid(0, lines.size() - 1)) {
            EXPECT_EQ(line, launch->toUtf8()) << pty->written.toStdString();
        }
        before.append(pty->written);
    }

    hub->stopAFK(std::nullopt);
    // Two minutes are long enough for a relaunch or a held brief to come due, and the bytes must
    // be the same as before the stop.
    scheduler.advanceTo(scheduler.now() + 120);
    for (qsizetype i = 0; i < playedPtys.size(); ++i) {
        EXPECT_EQ(playedPtys.at(i)->written, before.at(i)) << "typed after the stop";
    }
    settle(afkBrain);
}

// In each row one thing is missing: an instruction, the time, or work for a terminal that is on
// screen. Only one terminal is shown, so an entry for number 2 reaches nobody. Such a start must
// leave the status, the attached set and the generation as they were.
TEST_F(StartAFKTest, NothingToStartChangesNothing) {
    TerminalViewModel *session = terminal(brain, true);
    struct Row {
        const char *why;
        QString overall;
        double duration;
        std::optional<QMap<int, QString>> perTerminal;
    };
    const QList<Row> rows{
        {"a blank instruction", " \n", 1800, std::nullopt},
        {"no time", "Build the shop", 0, std::nullopt},
        {"per-terminal entries of spaces and tabs only", "", 1800, QMap<int, QString>{{1, " \t "}}},
        {"per-terminal work only for a terminal not on screen", "", 1800, QMap<int, QString>{{2, "Write the docs"}}},
    };
    hub->afk().setStatus("Idle");
    const int generation = hub->autonomousRun().afkGeneration();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        hub->afk().setInstruction(row.overall);
        hub->afk().setDuration(row.duration);
        hub->startAFK(row.perTerminal, false);
        EXPECT_FALSE(hub->afk().isRunning());
        EXPECT_EQ(hub->afk().status(), "Idle");
        EXPECT_TRUE(hub->afk().attachedSessionIDs().isEmpty());
        EXPECT_EQ(hub->autonomousRun().afkGeneration(), generation);
    }
    EXPECT_EQ(stateOf(session->id()), State());
}

TEST_F(StartAFKTest, AStopDuringThePlanSendsNoKickoffAndArmsNoCountdown) {
    TerminalViewModel *session = terminal(brain, true);
    test::TerminalWriteWatch &watch = startWatched(*session);
    agent.prompt();
    startAgent(*session);
    // The plan would take a minute, so the stop comes while the start is waiting for it.
    reply(afkBrain, tasksJSON({{"Catalogue", "Build the catalogue page."}}), 60);
    int ticks = 0;
    QObject counting;
    QObject::connect(&hub->afk(), &AFKMode::remainingChanged, &counting, [&] { ++ticks; });

    hub->startAFK(std::nullopt, false);
    ASSERT_TRUE(afkBrain.waitForCalls(1));
    hub->stopAFK(QStringLiteral("Stopped"));
    // The start has to come to its end after the stop too. Its later steps, the kick-off, the
    // countdown, the baseline and the first pass, must all be left out.
    ASSERT_TRUE(started());
    settle(afkBrain);
    const qsizetype mark = watch.writes().size();
    scheduler.advanceTo(scheduler.now() + 60);

    EXPECT_EQ(watch.since(mark), "") << "no kick-off";
    EXPECT_EQ(ticks, 0) << "no countdown";
    EXPECT_EQ(hub->afk().passCount(), 0) << "no pass";
    EXPECT_EQ(hub->afk().status(), "Stopped");
    const State state = stateOf(session->id());
    // The row keeps what the start wrote before it asked for the plan. A stop doesn't take it
    // back, and no plan is added to it.
    EXPECT_EQ(state.progress, QStringLiteral("Getting started\u2026"));
    EXPECT_EQ(state.instruction, "Build the shop");
    EXPECT_TRUE(state.plan.isEmpty());
    EXPECT_TRUE(brain.calls().isEmpty()) << "no baseline";
    EXPECT_TRUE(agent.typedLines().isEmpty());
}

TEST(StartAFKWithoutAgent, OpensTheAgentSetupAndLeavesTheRunAlone) {
    test::HubHome home;
    for (const char *tool : {"claude", "codex", "gemini"}) {
        ASSERT_TRUE(QFile::remove(home.toolPath(tool)));
    }
    std::unique_ptr<SessionStore> hub = home.launch();
    test::ManualScheduler scheduler;
    hub->setScheduler(scheduler);
    hub->afk().setInstruction("Build the shop");
    const int token = hub->agentSetupToken();
    const int generation = hub->autonomousRun().afkGeneration();

    // The start is turned away before it changes anything. It opens the setup with its reason and
    // raises the token by one, and the generation, the status and the scheduler show no sign of a
    // run.
    hub->startAFK(std::nullopt, false);
    ASSERT_TRUE(hub->agentSetup());
    EXPECT_EQ(hub->agentSetup()->reason, "Supervising terminals needs an AI agent. Install one to continue.");
    EXPECT_EQ(hub->agentSetupToken(), token + 1);
    EXPECT_FALSE(hub->afkIntakeVisible());
    EXPECT_FALSE(hub->afk().isRunning());
    EXPECT_EQ(hub->afk().status(), "Idle");
    EXPECT_TRUE(hub->afk().attachedSessionIDs().isEmpty());
    EXPECT_EQ(hub->autonomousRun().afkGeneration(), generation);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    hub->shutdownAll();
}

TEST_F(StartAFKTest, AProjectKickoffBriefsTheWholeInstructionWithoutAPlan) {
    TerminalViewModel *session = terminal(brain, true);
    test::TerminalWriteWatch &watch = startWatched(*session);
    agent.prompt();
    startAgent(*session);

    // The second argument marks the start as that of a project. The terminal then works on the
    // whole instruction, so neither a plan nor a split is asked for.
    hub->startAFK(std::nullopt, true);
    ASSERT_TRUE(started());
    EXPECT_TRUE(afkBrain.calls().isEmpty()) << "no plan and no split for a project";
    const State state = stateOf(session->id());
    EXPECT_TRUE(state.plan.isEmpty());
    EXPECT_EQ(state.instruction, "Build the shop");

    // The agent's prompt stays up across the kick-off's looks; then the
    // project's brief is typed to it.
    const QString brief = TerminalViewModel::projectKickoffBrief("Build the shop");
    // Up to 20 steps of half a second, ten seconds of scheduler time in all, each followed by a
    // short real wait in which the agent can read. The loop ends early once the brief has arrived.
    for (int step = 0; step < 20 && !agent.typedLines().contains(brief); ++step) {
        scheduler.advanceTo(scheduler.now() + 0.5);
        QTest::qWait(korvane::test::scaledDeadline(50));
    }
    EXPECT_TRUE(waitUntil([&] { return agent.typedLines() == QStringList({brief}); }))
        << agent.typedLines().join(u'|').toStdString();
    EXPECT_FALSE(watch.shellGotAnyOf({"Build the shop"}));
    settle(brain);
}
