// The hub and the web dashboard: its answers to the dashboard's requests and
// the presence and brain-status messages it pushes, as the dashboard's own
// realtime server receives them.
#include "Models/ProjectClarify.h"
#include "Models/ProjectPrep.h"
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Services/BrainConsole.h"
#include "Services/JsonSupport.h"
#include "support/AutonomousRunTestAccess.h"
#include "support/HubHome.h"
#include "support/LocalDashboardBackend.h"
#include "support/ManualScheduler.h"
#include "support/QtPrinters.h"
#include "support/SessionStoreTestAccess.h"
#include "support/SessionTestAccess.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QJsonArray>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace korvane;
using korvane::test::HubHome;
using korvane::test::LocalDashboardBackend;
using korvane::test::LocalRealtimeServer;
using korvane::test::settleDetections;
using korvane::test::waitUntil;
using ControlAction = RemoteConnector::ControlAction;
using ControlResult = RemoteConnector::ControlResult;
using TerminalState = AFKMode::TerminalAFKState;

namespace {

// Puts the keys in one fixed order, so a whole list can be compared at once: a key too many fails
// the comparison just as a missing one does.
QStringList sortedKeys(const QJsonObject &object) {
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Keeps one entry per message, in the order received. A message without a text "type" gives an
// empty string instead of being skipped, so an index here is also an index into the messages.
QStringList types(const QList<QJsonObject> &messages) {
    QStringList found;
    for (const QJsonObject &message : messages) {
        found.append(message.value("type").toString());
    }
    return found;
}

// A hub whose dashboard connector points at a backend of the test's own.
// The presence timer is stopped, so a test decides what is pushed.
class HubDashboardTest : public ::testing::Test {
protected:
    // The backend is written into the preferences before the launch, so the hub starts with them.
    // The console is shared by the whole process: calls left there by an earlier test would
    // otherwise enter this test's activity list, tokens and cost.
    void SetUp() override {
        backend.configure(home.preferences());
        hub = home.launch();
        presence()->stop();
        BrainConsole::shared().clearCalls();
    }
    // Uses the hub without checking it, so a test that resets the hub must launch another before
    // it ends.
    void TearDown() override {
        hub->shutdownAll();
        BrainConsole::shared().clearCalls();
    }

    // The timer is reached through the current hub, so a pointer kept from here must not be used
    // after that hub is reset.
    QTimer *presence() const { return SessionStoreTestAccess::presenceTimer(*hub); }

    void signIn() { hub->remote().signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret")); }

    // Signing in only starts the connection; this waits until the channel is joined, which a test
    // needs before it can exchange broadcasts. The ASSERT leaves this helper only, so after a
    // timeout the calling test still goes on, with its failure recorded.
    void join() {
        signIn();
        ASSERT_TRUE(waitUntil([&] { return hub->remote().state().kind == RemoteConnector::State::Kind::joined; }));
    }

    // The whole history since the backend was made, not just what is new. Tests note its size
    // before a request and look only at what lies beyond it.
    QList<QJsonObject> sent() const { return backend.realtime.broadcastMessages(); }

    // Asks for the status as the dashboard does, and returns what the hub
    // pushed in answer (the result itself left out).
    QList<QJsonObject> requestStatus() {
        const qsizetype before = sent().size();
        backend.realtime.sendBroadcast({{"type", "status_request"}, {"requestId", "s"}});
        // Growth alone is not enough: the presence message may be there while the rest is still on
        // its way. The result is sent last, so once it stands at the end the answer is complete.
        EXPECT_TRUE(waitUntil([&] { return sent().size() > before && sent().last()["type"] == "control_result"; }));
        // With 4 messages before and presence, brain_status and control_result added, the size is
        // 7 and this takes 7 - 4 - 1 = 2 from index 4. If nothing came, the length is -1, which
        // QList reads as "the rest", here an empty list.
        return sent().mid(before, sent().size() - before - 1);
    }

    // Also checks that a status request pushes exactly these two messages in this order. If the
    // second is missing, value(1) gives an empty object, so the caller's checks fail without an
    // index out of range.
    QJsonObject brainStatus() {
        const QList<QJsonObject> pushed = requestStatus();
        EXPECT_EQ(types(pushed), (QStringList{"presence", "brain_status"}));
        return pushed.value(1);
    }

    // Members are destroyed in reverse order of declaration: the hub goes first, then the
    // scheduler, the backend it talks to and the home it was launched from. A new member that the
    // hub uses belongs above it.
    HubHome home;
    LocalDashboardBackend backend;
    // Outlives the hub, which may hold work on it.
    test::ManualScheduler scheduler;
    std::unique_ptr<SessionStore> hub;
};

// Takes one connector through disconnected, connecting, failed and joined while the same fast
// timer keeps firing, so the only thing that decides whether a tick sends is the connector's
// state.
TEST_F(HubDashboardTest, TicksPushPresenceThenBrainStatusOnlyWhileJoined) {
    presence()->setInterval(20);
    presence()->start();
    int ticks = 0;
    QObject::connect(presence(), &QTimer::timeout, [&] { ++ticks; });
    // Waits for three ticks counted from the call, not from the start of the test. Without this
    // proof that the timer fired in the present state, the checks that nothing was sent would pass
    // on an idle timer too.
    const auto someTicks = [&] {
        const int start = ticks;
        return waitUntil([&] { return ticks >= start + 3; });
    };

    // Disconnected.
    ASSERT_TRUE(someTicks());
    EXPECT_EQ(backend.http.connectionCount(), 0);

    // Connecting: the join is not answered.
    backend.realtime.setJoinAnswer(LocalRealtimeServer::JoinAnswer::none);
    // Not join(), which would wait for a joined state that cannot come while the server leaves the
    // request unanswered. The phx_join frame seen next shows that the request has arrived, so the
    // ticks after it fall in the connecting state.
    signIn();
    ASSERT_TRUE(waitUntil([&] { return !backend.realtime.framesWithEvent("phx_join").isEmpty(); }));
    ASSERT_TRUE(someTicks());
    EXPECT_EQ(hub->remote().state().kind, RemoteConnector::State::Kind::connecting);
    EXPECT_TRUE(sent().isEmpty());

    // Failed: the channel closed; the next try is seconds away.
    backend.realtime.sendEvent("phx_close");
    ASSERT_TRUE(waitUntil([&] { return hub->remote().state().kind == RemoteConnector::State::Kind::failed; }));
    ASSERT_TRUE(someTicks());
    EXPECT_EQ(hub->remote().state().kind, RemoteConnector::State::Kind::failed);
    EXPECT_TRUE(sent().isEmpty());
    // The one frame is the unanswered join. Counting frames of all kinds, and not only broadcasts,
    // shows that the ticks sent nothing else and that no second join has been tried yet.
    EXPECT_EQ(backend.realtime.frames().size(), 1);

    // Joined: every tick sends both, presence first.
    backend.realtime.setJoinAnswer(LocalRealtimeServer::JoinAnswer::ok);
    // Connects by hand instead of waiting for the connector's own next try. The server now accepts
    // the join.
    hub->remote().connect();
    // The timer goes on while the test waits, so more than six messages may be there. Three ticks
    // of two messages make six, and only those first six are compared.
    ASSERT_TRUE(waitUntil([&] { return sent().size() >= 6; }));
    const QStringList pushed = types(sent()).mid(0, 6);
    EXPECT_EQ(pushed,
              (QStringList{"presence", "brain_status", "presence", "brain_status", "presence", "brain_status"}));
}

// Compares the whole presence message once, then changes what is under way and follows the task
// phase. The count of 2 is the terminal opened by the launch plus the one added here.
TEST_F(HubDashboardTest, PresenceSaysWhatTheTaskIsDoing) {
    join();
    hub->newSession();
    hub->active()->setTitle(QStringLiteral("api"));
    // The terminal's own folder (its shell not started: the one it starts
    // in), not one a program reported to it.
    hub->active()->setWorkingDir(QStringLiteral("/work/api"));
    hub->active()->bridge().setCurrentDirectory(QStringLiteral("/reported/by/a/program"));

    const QJsonObject presence = requestStatus().value(0);
    EXPECT_EQ(presence, (QJsonObject{{"type", "presence"},
                                     {"terminalCount", 2},
                                     {"activeTitle", "api"},
                                     {"cwd", "/work/api"},
                                     {"afkRunning", false},
                                     {"provider", hub->provider().name},
                                     {"taskPhase", "idle"}}));
    // The expected message takes its provider from the hub, so two empty names would match; this
    // rules that out.
    EXPECT_FALSE(hub->provider().name.isEmpty());

    const ProjectClarify clarify{QStringLiteral("a brief"), {}, {}, {}, false};
    const struct {
        const char *why;
        bool running;
        bool preparing;
        bool clarifying;
        const char *phase;
    } cases[] = {
        {"questions open during a run", true, false, true, "preparing"},
        {"preparation only", false, true, false, "preparing"},
        {"run only", true, false, false, "running"},
        {"nothing", false, false, false, "idle"},
    };
    // Each row sets all three conditions, so nothing carries over from the row before. The first
    // row shows which one wins: with questions open during a run the phase is "preparing", while
    // afkRunning still says true.
    for (const auto &c : cases) {
        hub->afk().setRunning(c.running);
        hub->setProjectPrep(c.preparing ? std::optional<ProjectPrep>(ProjectPrep{}) : std::nullopt);
        hub->setProjectClarify(c.clarifying ? std::optional<ProjectClarify>(clarify) : std::nullopt);
        const QJsonObject pushed = requestStatus().value(0);
        EXPECT_EQ(pushed["taskPhase"], c.phase) << c.why;
        EXPECT_EQ(pushed["afkRunning"], c.running) << c.why;
        EXPECT_EQ(pushed.size(), 7) << c.why;
    }
}

// A terminal is listed when it is open, attached and has a state. A and B meet all three; C lacks
// a state and D is not attached, so each of these two fails on one condition alone.
TEST_F(HubDashboardTest, BrainStatusListsTheSupervisedTerminalsWithWhatEachHas) {
    join();
    // Sessions A to D: A and B attached with states, C attached without one,
    // D with a state but no longer attached.
    while (hub->sessions().size() < 4) {
        hub->newSession();
    }
    TerminalViewModel &a = *hub->sessions()[0];
    TerminalViewModel &b = *hub->sessions()[1];
    TerminalViewModel &c = *hub->sessions()[2];
    TerminalViewModel &d = *hub->sessions()[3];
    // The two estimates are frozen at different values, so the total can only be right if both are
    // added once: 1200 + 34 = 1234.
    WorkerActivity activity = WorkerActivity::empty();
    activity.tokenEstimate = 1200;
    TerminalViewModelTestAccess::freezeActivity(a, activity);
    activity.tokenEstimate = 34;
    TerminalViewModelTestAccess::freezeActivity(b, activity);
    TerminalViewModelTestAccess::setRunningModelLabel(b, QStringLiteral("Opus 4"));

    TerminalState plain;
    plain.title = QStringLiteral("API");
    plain.instruction = QStringLiteral("build the api");
    plain.progress = QStringLiteral("routes done");
    plain.lastPass = 3;
    plain.supervising = true;
    TerminalState full = plain;
    full.title = QStringLiteral("UI");
    full.complete = true;
    full.blocker = QStringLiteral("needs a key");
    full.tests = {{QStringLiteral("login"), true}, {QStringLiteral("logout"), false}};
    hub->afk().setRunning(true);
    hub->afk().setStatus(QStringLiteral("Pass 3 · 2 terminals"));
    hub->afk().setPassCount(3);
    hub->afk().setAttachedSessionIDs({a.id(), b.id(), c.id()});
    hub->afk().setTerminalStates({{a.id(), plain}, {b.id(), full}, {d.id(), plain}});
    // A summary of white space alone counts as none: the key "summary" is missing from the list of
    // keys expected below.
    hub->afk().setPeekSummary(QStringLiteral(" \n  "));

    const QJsonObject status = brainStatus();
    EXPECT_EQ(sortedKeys(status), (QStringList{"activity", "costIsApprox", "costUSD", "invokes", "isRunning", "pass",
                                               "runningCalls", "status", "terminals", "tokens", "type"}));
    EXPECT_EQ(status["status"], "Pass 3 · 2 terminals");
    EXPECT_EQ(status["isRunning"], true);
    EXPECT_EQ(status["pass"], 3);
    EXPECT_EQ(status["costIsApprox"], true);
    EXPECT_EQ(status["activity"], QJsonArray());
    EXPECT_EQ(status["runningCalls"], 0);
    // No model call in memory: the terminals' estimates, and no cost.
    EXPECT_EQ(status["tokens"], 1234);
    EXPECT_EQ(status["costUSD"], 0);

    // The attached ids are a set and the states a hash, neither of which has an order, yet A is
    // expected before B, as in the hub's list of sessions. Compare by position only as long as the
    // message keeps that order.
    const QJsonArray terminals = status["terminals"].toArray();
    ASSERT_EQ(terminals.size(), 2);
    // Comparing the whole object also shows that what a terminal does not have is left out, not
    // sent empty: A has no model, blocker or tests, and none of those keys appears.
    EXPECT_EQ(terminals[0].toObject(), (QJsonObject{{"id", json::uuidText(a.id())},
                                                    {"title", "API"},
                                                    {"progress", "routes done"},
                                                    {"instruction", "build the api"},
                                                    {"complete", false},
                                                    {"supervising", true},
                                                    {"lastPass", 3},
                                                    {"tokens", 1200}}));
    const QJsonObject second = terminals[1].toObject();
    EXPECT_EQ(second["id"], json::uuidText(b.id()));
    // Equal to its own upper-case form, so the id is sent in capitals; the comparison with
    // json::uuidText alone would not show that.
    EXPECT_EQ(second["id"].toString(), second["id"].toString().toUpper());
    EXPECT_EQ(second["complete"], true);
    EXPECT_EQ(second["model"], "Opus 4");
    EXPECT_EQ(second["blocker"], "needs a key");
    EXPECT_EQ(second["tests"], (QJsonArray{QJsonObject{{"name", "login"}, {"passed", true}},
                                           QJsonObject{{"name", "logout"}, {"passed", false}}}));
    // The eight keys of the first terminal plus model, blocker and tests.
    EXPECT_EQ(second.size(), 11);

    // Nothing supervised: the list is there, empty.
    hub->afk().setAttachedSessionIDs({c.id()});
    hub->afk().setPeekSummary(QStringLiteral("\n  two terminals green \n"));
    const QJsonObject quiet = brainStatus();
    EXPECT_EQ(quiet["terminals"], QJsonArray());
    EXPECT_EQ(quiet["tokens"], 0);
    EXPECT_EQ(quiet["summary"], "two terminals green");
}

// Thirty calls a second apart, of which the newest five each have something special: 29 is still
// running, 28 has a blank reply, 27 has none, 26 a long one and 25 failed. The list is newest
// first, so entry k is call 29 - k and the twelfth, entry 11, is call 18.
TEST_F(HubDashboardTest, BrainStatusShowsTheTwelveNewestCallsAndTheLogsTotals) {
    join();
    BrainConsole &console = BrainConsole::shared();
    // The 123 milliseconds matter: a startedAt cut to whole seconds would not match the expected
    // values.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);
    const QString longLine = QString(120, QLatin1Char('w'));
    for (int i = 0; i < 30; ++i) {
        const QDateTime at = start.addSecs(i);
        const QUuid id = console.begin(i % 2 ? QStringLiteral("Goal") : QStringLiteral("AFK"),
                                       QStringLiteral("\n  prompt %1\nmore").arg(i), std::nullopt, at);
        if (i == 29) {
            continue; // still running
        }
        std::optional<QString> reply = QStringLiteral("reply %1\nsecond line").arg(i);
        if (i == 28) {
            reply = QStringLiteral("  \n\t\n");
        } else if (i == 27) {
            reply.reset();
        } else if (i == 26) {
            reply = QStringLiteral("\n") + longLine;
        }
        // Each finished call adds 10 + 20 + 3 + 7 = 40 tokens and a cost of 0.05, the failed call
        // 25 included.
        console.finish(id, reply, i != 25, BrainUsage{10, 20, 3, 7, 0.05}, at.addSecs(1));
    }
    ASSERT_TRUE(waitUntil([&] { return console.calls().size() == 30 && console.runningCount() == 1; }));

    const QJsonObject status = brainStatus();
    const QJsonArray activity = status["activity"].toArray();
    ASSERT_EQ(activity.size(), 12);
    EXPECT_EQ(activity[0].toObject(), (QJsonObject{{"feature", "Goal"},
                                                   {"headline", "prompt 29"},
                                                   {"state", "running"},
                                                   {"startedAt", start.addSecs(29).toMSecsSinceEpoch()}}));
    // A headline is the first line of the reply that is not blank. Call 28 has only white space
    // and call 27 no reply at all, so both fall back to the prompt, whose own blank first line and
    // indent are dropped in the same way.
    EXPECT_EQ(activity[1]["headline"], "prompt 28");
    EXPECT_EQ(activity[2]["headline"], "prompt 27");
    // The empty first line of reply 26 is skipped, then its 120 letters are cut to 90 and an
    // ellipsis is added, 91 characters in all.
    EXPECT_EQ(activity[3]["headline"], QString(90, QLatin1Char('w')) + QStringLiteral("\u2026"));
    EXPECT_EQ(activity[4]["state"], "failed");
    EXPECT_EQ(activity[5].toObject(), (QJsonObject{{"feature", "AFK"},
                                                   {"headline", "reply 24"},
                                                   {"state", "ok"},
                                                   {"startedAt", start.addSecs(24).toMSecsSinceEpoch()}}));
    EXPECT_EQ(activity[11]["headline"], "reply 18");

    // The totals cover the 29 finished calls, not just the twelve shown: 29 * 40 = 1160 tokens and
    // 29 * 0.05 = 1.45. The cost is a sum of fractions that binary numbers cannot hold exactly,
    // hence the small tolerance against 1.45.
    EXPECT_EQ(status["tokens"], 29 * 40);
    EXPECT_DOUBLE_EQ(status["costUSD"].toDouble(), console.totalCost());
    EXPECT_NEAR(status["costUSD"].toDouble(), 1.45, 1e-9);
    EXPECT_EQ(status["invokes"], console.lifetime().totalCalls());
    EXPECT_EQ(status["runningCalls"], 1);
}

// Three ids tell the cases apart: the first is attached and has a state, the second is attached
// without one, and the third has a state but is not attached. Only the first may change.
TEST_F(HubDashboardTest, AnInstructionSteersTheRunAndItsAttachedTerminals) {
    join();
    hub->newSession();
    const QUuid a = hub->sessions()[0]->id();
    const QUuid b = hub->sessions()[1]->id();
    const QUuid c = QUuid::createUuid();
    TerminalState state;
    state.instruction = QStringLiteral("old");
    state.progress = QStringLiteral("half way");
    hub->afk().setInstruction(QStringLiteral("old"));
    hub->afk().setAttachedSessionIDs({a, b});
    hub->afk().setTerminalStates({{a, state}, {c, state}});
    hub->remote().setAllowTaskControl(true);

    // Not running: nothing changes.
    backend.realtime.sendBroadcast({{"type", "brain_instruct"}, {"instruction", "new"}, {"requestId", "i-1"}});
    // A refusal pushes no status, so the first message to arrive is already the result.
    ASSERT_TRUE(waitUntil([&] { return !sent().isEmpty(); }));
    EXPECT_EQ(sent().last()["message"], "There is no running task to steer.");
    EXPECT_EQ(sent().last()["ok"], false);
    EXPECT_EQ(hub->afk().instruction(), "old");

    hub->afk().setRunning(true);
    backend.realtime.sendBroadcast({{"type", "brain_instruct"}, {"instruction", "  new plan "}, {"requestId", "i-2"}});
    // The refusal from before, then the status and the result of this request. mid(1) below leaves
    // the refusal out.
    ASSERT_TRUE(waitUntil([&] { return sent().size() == 3; }));
    EXPECT_EQ(types(sent()).mid(1), (QStringList{"brain_status", "control_result"}));
    EXPECT_EQ(sent().last()["message"], "The brain received the new instruction.");
    EXPECT_EQ(sent().last()["ok"], true);
    EXPECT_EQ(hub->afk().instruction(), "new plan");
    TerminalState steered = state;
    steered.instruction = QStringLiteral("new plan");
    // The whole hash is compared: the first terminal gets the trimmed instruction and keeps its
    // progress, the third keeps "old", and no state is made up for the second.
    EXPECT_EQ(hub->afk().terminalStates(), (QHash<QUuid, TerminalState>{{a, steered}, {c, state}}));
    EXPECT_EQ(hub->remote().feed().last().text, "brain_instruct: The brain received the new instruction.");
}

TEST_F(HubDashboardTest, AWebTaskStartsAPlannedProjectOnlyWhenNothingElseIsUnderWay) {
    // The preparation's pauses wait on the test's scheduler, which never
    // runs them, so an accepted task stays in its first stage.
    hub->setScheduler(scheduler);
    // The launch's own look for the tools may end at any time, with what it
    // found before the test moved them away.
    settleDetections(*hub);
    join();
    hub->remote().setAllowTaskControl(true);
    const ProjectClarify clarify{QStringLiteral("a brief"), {}, {}, {}, false};
    const struct {
        const char *why;
        bool running;
        bool preparing;
        bool clarifying;
        bool toolsInstalled;
        QString message;
        bool accepted;
    } rows[] = {
        {"a run while preparing", true, true, false, true, "A task is already running.", false},
        {"preparing", false, true, false, true, "Orvik is already preparing a task.", false},
        {"questions open", false, false, true, true, "Finish or cancel the task details open on this computer first.",
         false},
        {"no agent tool", false, false, false, false,
         "Install an AI agent in Orvik before starting a task from the web.", false},
        {"nothing under way", false, false, false, true, "Task accepted. Orvik is preparing the plan and terminals.",
         true},
    };
    int request = 0;
    // The order of the refusals counts where several apply: the first row is both running and
    // preparing, and the answer names the run. Each row sets everything it depends on, so it does
    // not rely on the one before.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        hub->afk().setRunning(row.running);
        hub->setProjectPrep(row.preparing ? std::optional<ProjectPrep>(ProjectPrep{}) : std::nullopt);
        hub->setProjectClarify(row.clarifying ? std::optional<ProjectClarify>(clarify) : std::nullopt);
        const QStringList tools{"claude", "codex", "gemini"};
        // Renaming takes a tool away while keeping its file, so the same tool can be put back once
        // the request has been answered.
        for (const QString &tool : tools) {
            if (!row.toolsInstalled) {
                ASSERT_TRUE(QFile::rename(home.toolPath(tool), home.toolPath(tool) + ".away"));
            }
        }
        const qsizetype sessions = hub->sessions().size();
        const qsizetype before = sent().size();
        const QString id = QStringLiteral("task-") + QString::number(++request);
        backend.realtime.sendBroadcast(
            {{"type", "task_start"}, {"instruction", "Build a coffee shop site"}, {"requestId", id}});
        // An accepted task pushes its presence before the result, so growth alone could stop the
        // wait one message too early.
        ASSERT_TRUE(waitUntil([&] { return sent().size() > before && sent().last()["type"] == "control_result"; }));
        // Put back only after the result has come, since the hub looks for the tools while it
        // handles the request. The next row needs them in place again.
        for (const QString &tool : tools) {
            if (!row.toolsInstalled) {
                ASSERT_TRUE(QFile::rename(home.toolPath(tool) + ".away", home.toolPath(tool)));
            }
        }
        const QList<QJsonObject> answer = sent().mid(before);
        EXPECT_EQ(answer.last()["requestId"], id);
        EXPECT_EQ(answer.last()["message"], row.message);
        EXPECT_EQ(answer.last()["ok"], row.accepted);
        // The hub found the tools when it started; only a new look on this
        // request tells it they are gone.
        EXPECT_EQ(hub->installedProviders().isEmpty(), !row.toolsInstalled);
        // Holds for the accepted row too: its terminals would come in a later stage, which the
        // scheduler never reaches here.
        EXPECT_EQ(hub->sessions().size(), sessions);
        // A refusal must leave no trace: only the result is sent, and the run, the preparation and
        // the questions are still as the row set them.
        if (!row.accepted) {
            EXPECT_EQ(types(answer), QStringList{"control_result"});
            EXPECT_EQ(hub->afk().isRunning(), row.running);
            EXPECT_EQ(hub->projectPrep().has_value(), row.preparing);
            EXPECT_EQ(hub->projectClarify().has_value(), row.clarifying);
            continue;
        }
        // Straight to the preparation: nobody at the dashboard can answer
        // questions, and the dashboard sees the new phase at once.
        ASSERT_TRUE(hub->projectPrep().has_value());
        EXPECT_EQ(hub->projectPrep()->brief, "Build a coffee shop site");
        EXPECT_FALSE(hub->projectClarify().has_value());
        ASSERT_EQ(types(answer), (QStringList{"presence", "control_result"}));
        EXPECT_EQ(answer.first()["taskPhase"], "preparing");
    }
}

// The limit counts attached ids, and a run must be under way. The two refused rows leave the
// sessions as they are, so the third still starts from three open terminals and ends with four.
TEST_F(HubDashboardTest, AddingATerminalNeedsARunAndRoomForIt) {
    // A worker's kick-off waits on the test's scheduler, which never runs it.
    hub->setScheduler(scheduler);
    join();
    hub->remote().setAllowTaskControl(true);
    // Three open terminals; a fourth id stands for one more.
    hub->newSession();
    hub->newSession();
    QSet<QUuid> three;
    for (const TerminalViewModel *session : hub->sessions()) {
        three.insert(session->id());
    }
    QSet<QUuid> four = three;
    // This id belongs to no open terminal, yet it counts towards the four: the attached set alone
    // decides whether there is room.
    four.insert(QUuid::createUuid());
    const struct {
        const char *why;
        bool running;
        QSet<QUuid> attached;
        QString message;
        bool spawned;
    } rows[] = {
        {"no run", false, three, "Start a task before adding a terminal.", false},
        {"four attached", true, four, "This task already uses the maximum of four terminals.", false},
        {"three attached", true, three, "A new supervised terminal is starting.", true},
    };
    int request = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        hub->afk().setRunning(row.running);
        hub->afk().setAttachedSessionIDs(row.attached);
        const qsizetype sessions = hub->sessions().size();
        const qsizetype before = sent().size();
        const QString id = QStringLiteral("t-") + QString::number(++request);
        backend.realtime.sendBroadcast(
            {{"type", "terminal_spawn"}, {"instruction", " Write the tests "}, {"requestId", id}});
        ASSERT_TRUE(waitUntil([&] { return sent().size() > before && sent().last()["type"] == "control_result"; }));
        const QList<QJsonObject> answer = sent().mid(before);
        EXPECT_EQ(answer.last()["requestId"], id);
        EXPECT_EQ(answer.last()["message"], row.message);
        EXPECT_EQ(answer.last()["ok"], row.spawned);
        if (!row.spawned) {
            EXPECT_EQ(types(answer), QStringList{"control_result"});
            EXPECT_EQ(hub->sessions().size(), sessions);
            EXPECT_EQ(hub->afk().attachedSessionIDs(), row.attached);
            continue;
        }
        // The new worker is attached with the dashboard's instruction before
        // the status that shows it is pushed.
        ASSERT_EQ(hub->sessions().size(), sessions + 1);
        const TerminalViewModel *worker = hub->sessions().last();
        // Three attached before plus the new one, which takes the last free place.
        EXPECT_EQ(hub->afk().attachedSessionIDs().size(), 4);
        EXPECT_TRUE(hub->afk().attachedSessionIDs().contains(worker->id()));
        // value() gives a default state for an unknown id, so a worker without a state of its own
        // fails here on its instruction. The blanks around the dashboard's text are gone.
        EXPECT_EQ(hub->afk().terminalStates().value(worker->id()).instruction, "Write the tests");
        ASSERT_EQ(types(answer), (QStringList{"brain_status", "control_result"}));
        const QJsonArray terminals = answer.first()["terminals"].toArray();
        ASSERT_EQ(terminals.size(), 1) << "only open terminals with a state are shown";
        EXPECT_EQ(terminals.first()["id"], json::uuidText(worker->id()));
        EXPECT_EQ(terminals.first()["instruction"], "Write the tests");
    }
}

// Runs one pass directly and counts what it pushes by itself: no status is requested here, so a
// brain_status can only come from the pass.
TEST_F(HubDashboardTest, TheEndOfAnAutonomousPassPushesTheBrainStatusOnce) {
    hub->setScheduler(scheduler);
    join();
    TerminalViewModel *terminal = hub->sessions().first();
    TerminalState state;
    state.title = terminal->title();
    hub->afk().setRunning(true);
    hub->afk().setAttachedSessionIDs({terminal->id()});
    hub->afk().setTerminalStates({{terminal->id(), state}});
    // The user is typing there, so the pass judges nobody and ends at once.
    terminal->bridge().noteUserInput();

    AutonomousRunTestAccess::runPass(*hub);
    ASSERT_TRUE(waitUntil([&] { return !sent().isEmpty(); }));
    // The first message is already in; this short extra wait gives a second, unwanted one time to
    // arrive before the list is compared.
    QTest::qWait(korvane::test::scaledDeadline(50));
    ASSERT_EQ(types(sent()), QStringList{"brain_status"});
    const QJsonObject status = sent().first();
    // The pass is counted although it judged nobody, and the terminal's progress now says why it
    // was passed over.
    EXPECT_EQ(status["pass"], 1);
    EXPECT_EQ(status["terminals"].toArray().first()["progress"], QStringLiteral("Waiting: you're typing\u2026"));
}

TEST_F(HubDashboardTest, AStatusRequestIsAcceptedEvenWhenNothingCanBeSent) {
    // A copy of the handler, not a reference into the connector, so it can still be called below
    // once the hub and its connector are gone.
    const RemoteConnector::ControlHandler handler = hub->remote().onControlAction;
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler(ControlAction{ControlAction::Kind::requestStatus, {}}),
              ControlResult::accept("Status refreshed."));
    // Lets work queued by the request run first; otherwise a connection about to be opened would
    // be missed by the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.http.connectionCount(), 0);

    // A request that outlives the hub is refused.
    hub->shutdownAll();
    hub.reset();
    EXPECT_EQ(handler(ControlAction{ControlAction::Kind::requestStatus, {}}),
              ControlResult::reject("Orvik closed before the request was handled."));
    // TearDown shuts the hub down through this pointer, so it must not be left null.
    hub = home.launch();
}

} // namespace
