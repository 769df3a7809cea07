// What the hub does with an autonomous pass's decisions: grading of
// done-claims, the advance of task plans, hand-offs and extra workers, and
// the launch commands and role briefs of workers. Real bash terminals hosted
// in real views, a scripted agent typed into them, fake brains behind the
// sessions' model calls, and a watch over every write that reaches a pty.
// The hub's and the sessions' delays run on a manual scheduler.
#include "Models/CLIProvider.h"
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/ShellQuote.h"
#include "Views/IBeamTerminalView.h"
#include "Views/TerminalEmulatorView.h"

#include "support/FakeAgentScenario.h"
#include "support/FakeAgentTools.h"
#include "support/HubHome.h"
#include "support/ManualScheduler.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/SessionStoreAFKTestAccess.h"
#include "support/SessionTestAccess.h"
#include "support/TerminalWriteWatch.h"
#include "support/TestData.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace korvane;
using korvane::test::waitUntil;
using Access = korvane::SessionStoreAFKTestAccess;
using SessionAccess = korvane::TerminalViewModelTestAccess;
using State = AFKMode::TerminalAFKState;
using Status = SequentialTaskPlan::Status;

namespace {

const QDateTime kStart = QDateTime(QDate(2026, 7, 1), QTime(8, 0), Qt::UTC);
constexpr int kGeneration = 7;

QString gradeJSON(bool passed, const QString &evidence, const QString &missing) {
    const QJsonObject reply{{"passed", passed}, {"evidence", evidence}, {"missing", missing}};
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

// Three tasks, their statuses spelled one letter each: c completed, i in
// progress, p pending, b blocked ("cip": the second task in progress).
SequentialTaskPlan::Plan threeTasks(const QString &statuses) {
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

QString statusesOf(const SequentialTaskPlan::Plan &plan) {
    QString letters;
    for (const SequentialTaskPlan::Task &task : plan) {
        letters += SequentialTaskPlan::rawValue(task.status).at(0);
    }
    return letters;
}

SupervisionDecision handoff(qint64 to, const QString &message) {
    SupervisionDecision decision;
    decision.summary = QStringLiteral("Working");
    decision.handoffTo = to;
    decision.handoffMessage = message;
    return decision;
}

QString keyOf(const TerminalViewModel &target, const QString &message) {
    return target.id().toString(QUuid::WithoutBraces).toUpper() + u'|' + message;
}

// The hub of a running autonomous run at generation 7, with sessions whose
// terminals the test shows and whose model calls go to fake brains.
class AutonomousRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        hub = home.launch();
        hub->setClock([this] { return now; });
        hub->setScheduler(scheduler);
        hub->afk().setInstruction(QStringLiteral("Build the shop"));
        hub->afk().setRunning(true);
        Access::setGeneration(*hub, kGeneration);
    }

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
        cards.clear();
        hub.reset();
    }

    // The hub's first session, or a new one, driven by the test's clock and
    // scheduler, its model calls going to `brain`.
    TerminalViewModel *terminal(test::FakeBrain &brain, bool first = false) {
        TerminalViewModel *session = first ? hub->sessions().first() : hub->newSession();
        session->setClock([this] { return now; });
        session->setScheduler(scheduler);
        session->setActivityInterval(std::chrono::hours(1));
        session->configureBrain(CLIProvider::defaultProvider(), brain.path());
        session->setWorkingDir(work.path());
        return session;
    }

    // Shows the session's card, which starts bash, and watches its pty.
    test::TerminalWriteWatch &show(TerminalViewModel &session) {
        session.bridge().shellPath = QStringLiteral("/bin/bash");
        session.startSessionIfNeeded();
        auto card = std::make_unique<TerminalEmulatorView>(
            session.bridge(), TerminalEmulatorView::Appearance{13, Qt::white, Qt::black, ColorScheme::dark});
        card->resize(700, 400);
        card->show();
        cards.push_back(std::move(card));
        EXPECT_TRUE(waitUntil([&] {
            return session.bridge().shellInForeground() && session.bridge().shellProcessID() > 0 &&
                   !session.bridge().visibleText(5).trimmed().isEmpty();
        }));
        watches.push_back(std::make_unique<test::TerminalWriteWatch>(session.bridge()));
        return *watches.back();
    }

    // Starts the scripted agent from the session's shell and waits until it
    // holds the terminal.
    void startAgent(TerminalViewModel &session) {
        const QString path = agent.write();
        session.bridge().send(*shellQuote(path));
        ASSERT_TRUE(waitUntil([&] {
            return !session.bridge().shellInForeground() &&
                   session.bridge().visibleText(10).contains("? for shortcuts");
        }));
        ASSERT_TRUE(waitUntil([&] { return !SessionAccess::probeInFlight(session); }));
        session.probeClaudeNow();
        ASSERT_TRUE(
            waitUntil([&] { return !SessionAccess::probeInFlight(session) && session.isAgentProcessRunning(); }));
        ASSERT_TRUE(session.agentHoldsTerminal());
    }

    // Ends the agent's input; the shell takes the terminal back.
    void endAgent(TerminalViewModel &session) {
        session.bridge().term()->terminal().sendText("\x04");
        ASSERT_TRUE(waitUntil([&] { return session.bridge().shellInForeground(); }));
        ASSERT_FALSE(session.agentHoldsTerminal());
    }

    static void reply(test::FakeBrain &brain, const QString &text, double seconds = 0) {
        brain.addReply({test::resultEnvelope(text, 10, 10, 0.001), seconds});
    }

    // Waits until every call of the brain so far has ended, and the replies
    // had their turn on the main thread.
    static void settle(const test::FakeBrain &brain) {
        for (const test::FakeBrain::Call &call : brain.calls()) {
            EXPECT_TRUE(waitUntil([&] { return test::processGone(pid_t(call.pid)); }, 20000));
        }
        QTest::qWait(400);
    }

    void setState(const QUuid &id, const State &state) {
        QHash<QUuid, State> states = hub->afk().terminalStates();
        states.insert(id, state);
        hub->afk().setTerminalStates(states);
    }
    State stateOf(const QUuid &id) const { return hub->afk().terminalStates().value(id); }

    bool gradeAndWait(const QList<Access::Claim> &claims, int generation = kGeneration) {
        QFuture<void> graded = Access::grade(*hub, claims, generation);
        return waitUntil([&] { return graded.isFinished(); }, 30000);
    }

    // What reached the pty since the `mark`-th write.
    static QByteArray writtenSince(const test::TerminalWriteWatch &watch, qsizetype mark) {
        QByteArray bytes;
        for (qsizetype i = mark; i < watch.writes().size(); ++i) {
            bytes += watch.writes().at(i).bytes;
        }
        return bytes;
    }

    test::HubHome home;
    QTemporaryDir work;
    test::FakeAgentFolder agentTools;
    test::FakeAgentScenario agent{agentTools};
    test::FakeAgentFolder brainTools;
    test::FakeBrain brain{brainTools};
    test::ManualScheduler scheduler;
    QDateTime now = kStart;
    std::unique_ptr<SessionStore> hub;
    std::vector<std::unique_ptr<TerminalEmulatorView>> cards;
    std::vector<std::unique_ptr<test::TerminalWriteWatch>> watches;
};

// A terminal's state before a claim is graded.
State workingState(int rejected, const SequentialTaskPlan::Plan &plan) {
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
    struct Given {
        QString reply;
        QString plan;
        int rejected;
        std::optional<QString> verify;
    };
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
    test::TerminalWriteWatch &watch = show(*session);
    agent.prompt();
    startAgent(*session);

    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        const Expected &expected = row.expected;
        Access::setVerifyCommand(*hub, row.given.verify);
        const State before = workingState(row.given.rejected, threeTasks(row.given.plan));
        setState(session->id(), before);
        reply(brain, row.given.reply);
        const bool advances = expected.progress == nextTask;
        if (advances) {
            reply(brain, QStringLiteral("The cart page lists every item with its total."));
        }
        const qsizetype mark = watch.writes().size();
        ASSERT_TRUE(gradeAndWait({{session->id(), session}}));

        const State state = stateOf(session->id());
        EXPECT_EQ(state.progress, expected.progress);
        EXPECT_EQ(state.blocker, expected.keepsBlocker ? before.blocker : std::nullopt);
        EXPECT_EQ(state.verdict, expected.verdict);
        EXPECT_EQ(state.rejectedClaims, expected.rejected);
        EXPECT_EQ(state.complete, expected.complete);
        EXPECT_EQ(statusesOf(state.plan), expected.plan);
        EXPECT_EQ(writtenSince(watch, mark), expected.typed);
        EXPECT_FALSE(watch.shellGotAnyOf({"not done yet", "Build the cart"}));
        if (advances) {
            EXPECT_EQ(state.instruction, "Build the cart page.");
            EXPECT_EQ(state.doneWhen, "") << "until the definition of done arrives";
            EXPECT_TRUE(waitUntil(
                [&] { return stateOf(session->id()).doneWhen == "The cart page lists every item with its total."; },
                20000));
        }
    }
    // The push-backs were typed to the agent, with their note.
    EXPECT_TRUE(waitUntil([&] { return agent.typedLines().size() == 4; }));
    EXPECT_TRUE(session->bridge().visibleText(200).contains(QStringLiteral("[verify \u2192 Terminal 1] not done yet")));
}

TEST_F(AutonomousRunTest, GradesAreAppliedInTheOrderTheyFinish) {
    // Each terminal asks a brain of its own, so which call is slow is
    // certain.
    test::FakeBrain fastBrain{brainTools, QStringLiteral("codex")};
    TerminalViewModel *slow = terminal(brain, true);
    TerminalViewModel *fast = terminal(fastBrain);
    reply(brain, gradeJSON(true, "slow proof", ""), 1.5);
    reply(fastBrain, gradeJSON(true, "fast proof", ""));
    // A claim for a terminal without a state is graded against the run's
    // instruction; a state made meanwhile takes the result.
    setState(slow->id(), workingState(0, {}));

    QStringList applied;
    QObject::connect(&hub->afk(), &AFKMode::changed, [&] {
        for (const auto &[id, name] : {std::pair{slow->id(), "slow"}, std::pair{fast->id(), "fast"}}) {
            if (!stateOf(id).verdict.isEmpty() && !applied.contains(name)) {
                applied.append(name);
            }
        }
    });
    QFuture<void> graded = Access::grade(*hub, {{slow->id(), slow}, {fast->id(), fast}}, kGeneration);
    ASSERT_TRUE(fastBrain.waitForCalls(1));
    ASSERT_TRUE(brain.waitForCalls(1));
    EXPECT_TRUE(fastBrain.calls().first().arguments.join(u' ').contains("WHAT WAS ASSIGNED: \"Build the shop\""));
    EXPECT_TRUE(brain.calls().first().arguments.join(u' ').contains("WHAT WAS ASSIGNED: \"Work on the cart\""));
    setState(fast->id(), workingState(0, {}));
    ASSERT_TRUE(waitUntil([&] { return graded.isFinished(); }, 30000));

    EXPECT_EQ(applied, QStringList({"fast", "slow"}));
    EXPECT_EQ(stateOf(slow->id()).verdict, "slow proof");
    EXPECT_EQ(stateOf(fast->id()).verdict, "fast proof");
    EXPECT_TRUE(stateOf(fast->id()).complete);
}

TEST_F(AutonomousRunTest, AStoppedOrReplacedRunGetsNoGrades) {
    TerminalViewModel *session = terminal(brain, true);
    test::TerminalWriteWatch &watch = show(*session);
    agent.prompt();
    startAgent(*session);
    const State before = workingState(0, {});
    setState(session->id(), before);
    const qsizetype mark = watch.writes().size();

    // The run moved on while the grade ran: the failing grade is dropped.
    reply(brain, gradeJSON(false, "", "the total is wrong"), 0.5);
    QFuture<void> moved = Access::grade(*hub, {{session->id(), session}}, kGeneration);
    ASSERT_TRUE(brain.waitForCalls(1));
    Access::setGeneration(*hub, kGeneration + 1);
    ASSERT_TRUE(waitUntil([&] { return moved.isFinished(); }, 20000));
    EXPECT_EQ(stateOf(session->id()), before);

    // Cancelled runners: the grading processes are ended at once.
    Access::setGeneration(*hub, kGeneration);
    TerminalViewModel *other = terminal(brain);
    setState(other->id(), before);
    reply(brain, gradeJSON(false, "", "the total is wrong"), 60);
    reply(brain, gradeJSON(false, "", "the total is wrong"), 60);
    QFuture<void> cancelled = Access::grade(*hub, {{session->id(), session}, {other->id(), other}}, kGeneration);
    ASSERT_TRUE(brain.waitForCalls(3));
    Access::setGeneration(*hub, kGeneration + 1);
    session->goalEngine().cancelCalls();
    other->goalEngine().cancelCalls();
    ASSERT_TRUE(waitUntil([&] { return cancelled.isFinished(); }, 20000));
    for (const test::FakeBrain::Call &call : brain.calls()) {
        EXPECT_TRUE(waitUntil([&] { return test::processGone(pid_t(call.pid)); }, 5000)) << call.pid;
    }
    EXPECT_EQ(stateOf(session->id()), before);
    EXPECT_EQ(stateOf(other->id()), before);
    EXPECT_EQ(writtenSince(watch, mark), "");
    EXPECT_FALSE(session->bridge().visibleText(100).contains("not done yet"));
}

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
        EXPECT_EQ(SessionStore::rejectionPushback(row.missing, "the tests pass", row.verify), row.expected);
    }
}

// --- task-plan advance ---

TEST_F(AutonomousRunTest, AdvancingAPlanHandsOverTheNextTaskOnlyToARunningAgent) {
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
    test::TerminalWriteWatch &watch = show(*session);
    agent.prompt();
    startAgent(*session);

    int calls = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        Access::setGeneration(*hub, kGeneration);
        State before = workingState(2, threeTasks(row.planBefore));
        before.doneWhen = QStringLiteral("the old task is done");
        setState(session->id(), before);
        reply(brain, row.doneWhenReply, 0.3);
        const qsizetype mark = watch.writes().size();

        const State after = Access::advancePlan(*hub, session->id(), before, row.verified, kGeneration);
        const SequentialTaskPlan::Task &next = after.plan.at(row.planAfter.indexOf(u'i'));
        EXPECT_EQ(statusesOf(after.plan), row.planAfter);
        EXPECT_EQ(after.instruction, next.instruction);
        EXPECT_EQ(after.progress, QStringLiteral("Task %1/3: %2").arg(next.index).arg(next.title));
        EXPECT_FALSE(after.complete);
        EXPECT_EQ(after.rejectedClaims, 0);
        EXPECT_EQ(after.doneWhen, "");
        EXPECT_EQ(after.blocker, before.blocker);
        EXPECT_EQ(writtenSince(watch, mark), next.instruction.toUtf8() + '\r');
        EXPECT_TRUE(session->bridge().visibleText(60).contains(QStringLiteral("[next task \u2192 Terminal 1] ") +
                                                               next.instruction));
        setState(session->id(), after);
        ++calls;
        ASSERT_TRUE(brain.waitForCalls(calls));
        if (row.runMovesOn) {
            Access::setGeneration(*hub, kGeneration + 1);
        }
        settle(brain);
        EXPECT_EQ(stateOf(session->id()).doneWhen, row.doneWhen);
    }
    // The definition of done was asked of the terminal's own engine, from
    // the run's instruction and the task's.
    EXPECT_TRUE(brain.calls().first().arguments.join(u' ').contains("Build the cart page."));

    // The last task closes the plan: nothing typed, no model call.
    const State last = workingState(0, threeTasks("cci"));
    qsizetype mark = watch.writes().size();
    const State finished = Access::advancePlan(*hub, session->id(), last, true, kGeneration);
    EXPECT_TRUE(finished.complete);
    EXPECT_EQ(statusesOf(finished.plan), "ccc");
    EXPECT_EQ(finished.progress, last.progress);

    // The agent has exited: the plan stays where it was.
    endAgent(*session);
    mark = watch.writes().size();
    const State waiting =
        Access::advancePlan(*hub, session->id(), workingState(1, threeTasks("ipp")), true, kGeneration);
    EXPECT_EQ(waiting.progress, "Waiting for the agent before starting the next task");
    EXPECT_FALSE(waiting.complete);
    EXPECT_EQ(statusesOf(waiting.plan), "ipp");
    EXPECT_EQ(waiting.instruction, "Work on the cart");
    EXPECT_EQ(waiting.rejectedClaims, 1);
    EXPECT_EQ(waiting.doneWhen, "npm test passes");
    EXPECT_EQ(writtenSince(watch, mark), "");
    QTest::qWait(200);
    EXPECT_EQ(brain.calls().size(), calls);
}

// --- hand-offs ---

TEST_F(AutonomousRunTest, HandoffsReachOnlyAQuietAgentOncePerTargetAndText) {
    TerminalViewModel *source = terminal(brain, true);
    TerminalViewModel *target = terminal(brain);
    TerminalViewModel *third = terminal(brain);
    setState(target->id(), workingState(0, {}));
    test::TerminalWriteWatch &watch = show(*target);
    agent.prompt();
    startAgent(*target);
    const QList<TerminalViewModel *> vms{source, target, third};
    const QString status = hub->afk().status();

    // Out of range, to itself, blank, or no decision at all.
    const QString message = QStringLiteral("API ready at /api/cart");
    qsizetype mark = watch.writes().size();
    Access::applyHandoffs(*hub,
                          {{source->id(), handoff(0, message)},
                           {source->id(), handoff(-1, message)},
                           {source->id(), handoff(4, message)},
                           {target->id(), handoff(2, message)},
                           {source->id(), handoff(2, "")},
                           {source->id(), std::nullopt}},
                          vms, 3);
    EXPECT_EQ(writtenSince(watch, mark), "");
    EXPECT_TRUE(hub->deliveredHandoffs().isEmpty());
    EXPECT_EQ(hub->afk().status(), status);

    // The target's user typed 3.9 s ago: deferred and not remembered; at
    // 4.0 s it goes through.
    target->bridge().noteUserInput();
    now = kStart.addMSecs(3900);
    Access::applyHandoffs(*hub, {{source->id(), handoff(2, message)}}, vms, 3);
    EXPECT_EQ(writtenSince(watch, mark), "");
    EXPECT_TRUE(hub->deliveredHandoffs().isEmpty());
    // A running token counter on the target's screen defers it too.
    WorkerActivity counting = WorkerActivity::empty();
    counting.tokenEstimate = 1;
    SessionAccess::freezeActivity(*target, counting);
    now = kStart.addMSecs(4000);
    Access::applyHandoffs(*hub, {{source->id(), handoff(2, message)}}, vms, 3);
    EXPECT_EQ(writtenSince(watch, mark), "");
    SessionAccess::freezeActivity(*target, WorkerActivity::empty());
    Access::applyHandoffs(*hub, {{source->id(), handoff(2, message)}}, vms, 3);
    const QByteArray typed = "[from Terminal 1] API ready at /api/cart";
    EXPECT_EQ(writtenSince(watch, mark), typed);
    EXPECT_EQ(hub->deliveredHandoffs(), QSet<QString>({keyOf(*target, message)}));
    EXPECT_EQ(stateOf(target->id()).progress, "Received from Terminal 1: API ready at /api/cart");
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 3 \u00b7 Terminal 1 \u2192 Terminal 2: handed off data"));
    EXPECT_TRUE(target->bridge().visibleText(20).contains(QStringLiteral("[brain \u2192 Terminal 2] ") + typed));
    scheduler.advanceTo(scheduler.now() + 0.29);
    EXPECT_EQ(writtenSince(watch, mark), typed);
    scheduler.advanceTo(scheduler.now() + 0.01);
    EXPECT_EQ(writtenSince(watch, mark), typed + '\r');
    EXPECT_TRUE(waitUntil([&] { return agent.typedLines() == QStringList({QString::fromUtf8(typed)}); }));

    // The same text from two sources in one pass comes once, from the first;
    // the same text in a later pass not at all.
    const QString schema = QStringLiteral("schema.json written");
    mark = watch.writes().size();
    Access::applyHandoffs(*hub, {{third->id(), handoff(2, schema)}, {source->id(), handoff(2, schema)}}, vms, 4);
    Access::applyHandoffs(*hub, {{source->id(), handoff(2, schema)}}, vms, 5);
    scheduler.advanceTo(scheduler.now() + 0.3);
    EXPECT_EQ(writtenSince(watch, mark), "[from Terminal 3] schema.json written\r");
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Pass 4 \u00b7 Terminal 3 \u2192 Terminal 2: handed off data"));

    // A long message is typed whole; the progress carries its first 80
    // characters. A source that is gone is "another terminal".
    const QString longMessage = QString(200, u'x').replace(0, 4, QStringLiteral("é✓ab"));
    mark = watch.writes().size();
    Access::applyHandoffs(*hub, {{QUuid::createUuid(), handoff(2, longMessage)}}, vms, 6);
    scheduler.advanceTo(scheduler.now() + 0.3);
    EXPECT_EQ(writtenSince(watch, mark), ("[from another terminal] " + longMessage + "\r").toUtf8());
    EXPECT_EQ(stateOf(target->id()).progress, "Received from another terminal: " + longMessage.left(80));

    // The agent has exited: nothing reaches the bare shell, nothing is
    // remembered.
    endAgent(*target);
    mark = watch.writes().size();
    const qsizetype delivered = hub->deliveredHandoffs().size();
    Access::applyHandoffs(*hub, {{source->id(), handoff(2, "rm -rf build")}}, vms, 7);
    scheduler.advanceTo(scheduler.now() + 0.3);
    EXPECT_EQ(writtenSince(watch, mark), "");
    EXPECT_EQ(hub->deliveredHandoffs().size(), delivered);
}

// --- extra workers ---

TEST_F(AutonomousRunTest, ASpawnedWorkerIsAttachedArrangedAndKickedOff) {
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
    const std::optional<QString> command = hub->launchCommand(WorkstreamKind::General);
    ASSERT_TRUE(command);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.attachedBefore);
        QSet<QUuid> attached;
        for (int i = 0; i < row.attachedBefore; ++i) {
            attached.insert(QUuid::createUuid());
        }
        hub->afk().setAttachedSessionIDs(attached);
        const std::size_t pending = scheduler.pendingCount();

        Access::spawn(*hub, row.instruction);
        TerminalViewModel *session = hub->active();
        ASSERT_EQ(session, hub->sessions().last());
        EXPECT_EQ(hub->split().layout, row.layout);
        if (row.layout == SplitLayout::custom) {
            EXPECT_EQ(hub->split().customRows, 1);
            EXPECT_EQ(hub->split().customCols, 3);
        }
        EXPECT_EQ(hub->split().paneSessionIDs.value(0), row.layout == SplitLayout::single ? QUuid() : session->id());
        QSet<QUuid> expected = attached;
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

TEST(SpawnedWorker, WithoutAnAgentToolStaysAPlainShell) {
    test::HubHome home;
    for (const char *tool : {"claude", "codex", "gemini"}) {
        ASSERT_TRUE(QFile::remove(home.toolPath(tool)));
    }
    std::unique_ptr<SessionStore> hub = home.launch();
    test::ManualScheduler scheduler;
    hub->setScheduler(scheduler);
    hub->afk().setRunning(true);

    Access::spawn(*hub, "Write the docs");
    TerminalViewModel *worker = hub->active();
    EXPECT_EQ(worker->title(), "Terminal 2");
    EXPECT_TRUE(hub->afk().attachedSessionIDs().contains(worker->id()));
    EXPECT_EQ(hub->afk().status(), QStringLiteral("Brain spawned Terminal 2: Write the docs\u2026"));
    EXPECT_EQ(worker->runningModelLabel(), "");
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "no kick-off";

    worker->bridge().shellPath = QStringLiteral("/bin/bash");
    TerminalEmulatorView card(worker->bridge(),
                              TerminalEmulatorView::Appearance{13, Qt::white, Qt::black, ColorScheme::dark});
    card.resize(700, 300);
    card.show();
    EXPECT_TRUE(waitUntil([&] {
        // The line may wrap at the terminal's width.
        return worker->bridge().visibleText(20).remove(u'\n').contains(
            "[Orvik] No agent CLI installed. This terminal stays a plain shell.");
    }));
    const pid_t shell = worker->bridge().shellProcessID();
    hub->shutdownAll();
    EXPECT_TRUE(waitUntil([shell] { return shell <= 0 || test::processGone(shell); }));
}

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

    Access::spawn(*hub, "Write the docs");
    ASSERT_EQ(hub->active(), spare);
    QFuture<std::optional<QString>> call =
        spare->goalEngine().askForText(GoalEngine::ModelCall::with("ping", modelCallIndex::grade));
    ASSERT_TRUE(waitUntil([&] { return call.isFinished(); }, 20000));
    EXPECT_EQ(call.result(), "pong");
    hub->shutdownAll();
}

// --- launch commands, model labels and role briefs ---

TEST(WorkerLaunch, TheCommandStartsTheToolWithItsFlagsThroughARealShell) {
    test::FakeAgentFolder folder;
    const QString tool = folder.writeScript("it's tools/agent", "printf '%s\\n' \"$@\"\n");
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
        {CLIProvider::byID(u"codex"), WorkstreamKind::Text, {codexSkip}},
        {CLIProvider::byID(u"codex"), WorkstreamKind::General, {codexSkip}},
        {CLIProvider::byID(u"gemini"), WorkstreamKind::Ui, {"--yolo"}},
        {withoutSkip, WorkstreamKind::General, {"--model", "claude-opus-5"}},
    };
    for (const Row &row : rows) {
        const std::optional<QString> command = SessionStore::launchCommand(row.provider, tool, row.kind);
        ASSERT_TRUE(command);
        SCOPED_TRACE(command->toStdString());
        EXPECT_TRUE(command->startsWith("'") && command->contains("it'\\''s tools"));
        QProcess shell;
        shell.start("/bin/sh", {"-c", *command});
        ASSERT_TRUE(shell.waitForFinished(10000));
        const QString output = QString::fromUtf8(shell.readAllStandardOutput());
        EXPECT_EQ(output.split(u'\n', Qt::SkipEmptyParts), row.argv);
        EXPECT_EQ(shell.exitCode(), 0);
    }
    EXPECT_EQ(
        SessionStore::launchCommand(CLIProvider::byID(u"claude"), "/opt/bin\x1b[2J/claude", WorkstreamKind::General),
        std::nullopt);
}

TEST(WorkerLaunch, TheHubLaunchesAndLabelsTheInstalledToolOfAKind) {
    test::HubHome home;
    std::unique_ptr<SessionStore> hub = home.launch();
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
        Access::setDetections(*hub, row.detections);
        EXPECT_EQ(QStringList({hub->modelLabel(WorkstreamKind::General), hub->modelLabel(WorkstreamKind::Ui),
                               hub->modelLabel(WorkstreamKind::Text)}),
                  row.labels);
        const std::optional<QString> command = hub->launchCommand(WorkstreamKind::General);
        if (row.generalTool) {
            ASSERT_TRUE(command);
            EXPECT_TRUE(command->startsWith(*shellQuote(home.toolPath(*row.generalTool)) + " "));
        } else {
            EXPECT_EQ(command, std::nullopt);
        }
    }
}

TEST(WorkerLaunch, RoleBriefsKeepEachAgentToItsLane) {
    const QList<std::pair<QString, QString>> roles{
        {"text & content", "role-brief-content.txt"},
        {"web frontend", "role-brief-frontend.txt"},
        {"logic & backend", "role-brief-backend.txt"},
        {"Logic & Backend", "role-brief-other.txt"},
    };
    for (const auto &[role, file] : roles) {
        SCOPED_TRACE(role.toStdString());
        EXPECT_EQ(TerminalViewModel::roleScopedBrief(role, " \tBuild the menu page\n\t ") + '\n',
                  test::readTestData("golden/" + file));
    }
}
