// Whole autonomous runs: a real start over two real bash terminals, each with
// a scripted agent holding it and a brain of its own whose answers were
// recorded beforehand, passes on the manual clock, and a watch over every
// write that reaches a pty. One row per kind of agent.
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/CLIProvider.h"
#include "Services/ClaudeRunner.h"
#include "Services/ShellQuote.h"

#include "support/AutonomousRunTestAccess.h"
#include "support/FakeAgentLaunch.h"
#include "support/FakeAgentScenario.h"
#include "support/FakeAgentTools.h"
#include "support/HubHome.h"
#include "support/ManualScheduler.h"
#include "support/PlannedProjectTestAccess.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/SchedulerPump.h"
#include "support/SessionTestAccess.h"
#include "support/StartedShell.h"
#include "support/SupervisionDecision.h"
#include "support/TerminalWriteWatch.h"
#include "support/TestData.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace korvane;
using korvane::test::waitUntil;
using Access = korvane::AutonomousRunTestAccess;
using SessionAccess = korvane::TerminalViewModelTestAccess;
using State = AFKMode::TerminalAFKState;

namespace {

const QDateTime kScenarioStart = QDateTime(QDate(2026, 7, 1), QTime(8, 0), Qt::UTC);

// A brain that tells the kinds of question apart by the prompt's opening
// words and answers the n-th question of a kind with the reply recorded for
// it (or the kind's default), so questions asked at the same moment cannot
// take each other's answers. Every call is logged with its kind and pid.
class RoutedBrain {
public:
    RoutedBrain() {
        path_ =
            folder_.writeScript(QStringLiteral("bin/claude"),
                                test::identityAnswers("claude") + "dir=" + shellQuote(folder_.path("state"))->toUtf8() +
                                    "\n"
                                    "case \"$2\" in\n"
                                    "  'A coding agent has been assigned'*) kind=donewhen ;;\n"
                                    "  'Below is the current screen'*) kind=verify ;;\n"
                                    "  'You are a STRICT verification grader'*) kind=grade ;;\n"
                                    "  'You are SUPERVISING'*) kind=supervise ;;\n"
                                    "  *) kind=other ;;\n"
                                    "esac\n"
                                    "while ! mkdir \"$dir/lock\" 2>/dev/null; do sleep 0.01; done\n"
                                    "n=$(( $(cat \"$dir/$kind.count\" 2>/dev/null || echo 0) + 1 ))\n"
                                    "echo \"$n\" > \"$dir/$kind.count\"\n"
                                    "echo \"$kind $n $$\" >> \"$dir/log\"\n"
                                    "rmdir \"$dir/lock\"\n"
                                    "[ -f \"$dir/$kind.sleep\" ] && sleep \"$(cat \"$dir/$kind.sleep\")\"\n"
                                    "reply=\"$dir/$kind.$n\"\n"
                                    "[ -f \"$reply\" ] || reply=\"$dir/$kind.default\"\n"
                                    "[ -f \"$reply\" ] && cat \"$reply\"\n"
                                    "exit 0\n");
        QDir().mkpath(folder_.path("state"));
    }

    const QString &path() const { return path_; }

    // The answer to question `n` of `kind` (counted from 1), or to every
    // question of the kind without one of its own (n = 0).
    void answer(const QString &kind, int n, const QString &text) {
        QFile file(folder_.path("state/" + kind + u'.' + (n == 0 ? QStringLiteral("default") : QString::number(n))));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::resultEnvelope(text, 10, 10, 0.001));
    }

    // Every question of `kind` takes this long to answer.
    void answerAfter(const QString &kind, int seconds) {
        QFile file(folder_.path("state/" + kind + QStringLiteral(".sleep")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(seconds));
    }

    // (kind, pid) of every call so far.
    QList<std::pair<QString, pid_t>> calls() const {
        QList<std::pair<QString, pid_t>> logged;
        QFile log(folder_.path("state/log"));
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : log.readAll().split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                if (words.size() == 3) {
                    logged.append({QString::fromUtf8(words.at(0)), pid_t(words.at(2).toLongLong())});
                }
            }
        }
        return logged;
    }
    qsizetype count(const QString &kind) const {
        const auto all = calls();
        return std::count_if(all.begin(), all.end(), [&](const auto &call) { return call.first == kind; });
    }

private:
    test::FakeAgentFolder folder_;
    QString path_;
};

QString decisionReply(const QString &summary, bool complete = false, const QString &intervention = {},
                      int handoffTo = 0, const QString &handoff = {}) {
    QJsonObject reply =
        QJsonDocument::fromJson(
            test::supervisionDecisionJSON({.complete = complete, .summary = summary, .intervention = intervention})
                .toUtf8())
            .object();
    reply["handoffTo"] = handoffTo;
    reply["handoffMessage"] = handoff;
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

QString failingGrade(const QString &missing) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"passed", false}, {"evidence", ""}, {"missing", missing}})
                                 .toJson(QJsonDocument::Compact));
}

// One kind of agent in terminal 1 (the first in the hub's order), beside a
// quiet agent in terminal 2.
struct Scenario {
    const char *name;
    int passes;
    // The first terminal's agent ends its input before this pass; 0: never.
    int exitBeforePass = 0;
    // Recorded answers: (terminal index, kind, question number, text).
    struct Answer {
        int terminal;
        QString kind;
        int n;
        QString text;
    };
    QList<Answer> answers;
    // After the run: the status after each pass, the lines each agent read
    // (the kick-off briefs included), and the first terminal's record.
    QStringList statuses;
    QStringList typed[2];
    QString noteSaid;
    bool complete = false;
    QString verdict;
    // The first terminal's agent is not running at the start: its kick-off
    // launches the hub's tool, which asks the folder-trust question before
    // its input prompt comes up.
    bool launchedByKickoff = false;
    // The first terminal's progress after each pass; empty: not checked.
    QStringList progress = {};
};

const QString kBrief1 = QStringLiteral("Build the cart");
const QString kBrief2 = QStringLiteral("Build the API");
const QString kPushback = QStringLiteral("not done yet \u2014 the unit tests fail Run `npm test` and show it passing.");
const QString kHandoff = QStringLiteral("The API listens on port 8080.");

QString passStatus(int pass, int done) {
    return QStringLiteral("Pass ") + QString::number(pass) + QStringLiteral(" \u00b7 2 terminals \u00b7 ") +
           QString::number(done) + QStringLiteral(" done");
}

const QList<Scenario> &scenarios() {
    static const QList<Scenario> rows{
        {"stalls",
         5,
         0,
         {{0, "supervise", 1, decisionReply("Writing the cart", false, "Correction 1: run the tests.")},
          {0, "supervise", 2, decisionReply("Writing the cart", false, "Correction 2: run the tests.")},
          {0, "supervise", 3, decisionReply("Writing the cart", false, "Correction 3: run the tests.")},
          {0, "supervise", 4, decisionReply("Writing the cart", false, "Correction 4: run the tests.")},
          {0, "supervise", 5, decisionReply("Writing the cart", false, "Correction 5: run the tests.")}},
         {passStatus(1, 0), passStatus(2, 0), passStatus(3, 0), passStatus(4, 0), passStatus(5, 0)},
         {{"Correction 1: run the tests.", kBrief1, "Correction 2: run the tests.", "Correction 3: run the tests.",
           "Correction 4: run the tests."},
          {kBrief2}},
         QStringLiteral("Tried 4 times without this landing \u2014 leaving it to you."),
         false,
         ""},
        {"claims done while its tests fail",
         4,
         0,
         {{0, "supervise", 1, decisionReply("Writing the cart")},
          {0, "supervise", 0, decisionReply("All done", true)},
          {0, "grade", 0, failingGrade("the unit tests fail")}},
         {passStatus(1, 0), passStatus(2, 0), passStatus(3, 0), passStatus(4, 1)},
         {{kBrief1, kPushback, kPushback}, {kBrief2}},
         QStringLiteral("[verify \u2192 "),
         true,
         QStringLiteral("accepted unverified after 3 attempts: the unit tests fail")},
        {"exits",
         3,
         2,
         {{0, "supervise", 0, decisionReply("Writing the cart", false, "Run the tests.")},
          {1, "supervise", 2, decisionReply("Writing the API", false, "", 1, kHandoff)},
          {1, "supervise", 3, decisionReply("Writing the API", false, "", 1, kHandoff)}},
         {passStatus(1, 0), passStatus(2, 0), passStatus(3, 0)},
         {{"Run the tests.", kBrief1}, {kBrief2}},
         QString(),
         false,
         ""},
        {"waits on a confirmation dialog",
         3,
         0,
         {},
         {passStatus(1, 0), passStatus(2, 0), passStatus(3, 0)},
         // The question is answered with a bare Return, then the brief.
         {{"", kBrief1}, {kBrief2}},
         QStringLiteral("[AFK] taking over: ") + kBrief1,
         false,
         "",
         true,
         // Its first pass finds only the shell, which is not judged.
         {QStringLiteral("Agent not running"), QStringLiteral("Writing the cart"), QStringLiteral("Writing the cart")}},
        {"hands its output to the other",
         3,
         0,
         {{0, "supervise", 0, decisionReply("Wrote the API client", false, "", 2, kHandoff)}},
         {passStatus(1, 0), passStatus(2, 0), passStatus(3, 0)},
         {{kBrief1}, {"[from Terminal 1] " + kHandoff, kBrief2}},
         QString(),
         false,
         ""},
    };
    return rows;
}

void PrintTo(const Scenario &scenario, std::ostream *out) {
    *out << scenario.name;
}

class AFKRun : public ::testing::Test {
protected:
    void SetUp() override {
        hub = home.launch();
        hub->setClock([this] { return now(); });
        hub->setScheduler(scheduler);
        agents.push_back(std::make_unique<test::FakeAgentScenario>(agentTools[0]));
        agents.push_back(std::make_unique<test::FakeAgentScenario>(agentTools[1]));
        for (int i = 0; i < 2; ++i) {
            TerminalViewModel *session = i == 0 ? hub->sessions().first() : hub->newSession();
            session->setClock([this] { return now(); });
            session->setScheduler(scheduler);
            session->setActivityInterval(std::chrono::hours(1));
            session->configureBrain(CLIProvider::defaultProvider(), brains[i].path());
            session->setWorkingDir(work.path());
            terminals.append(session);
            if (i == 0) {
                QObject::connect(session, &TerminalViewModel::autoConfirmToastChanged, [this, session] {
                    if (session->autoConfirmToast()) {
                        notices << *session->autoConfirmToast();
                    }
                });
            }
        }
        hub->setSplitForExactCount(2);
    }

    void TearDown() override { watches.clear(); }

    QDateTime now() const { return kScenarioStart.addMSecs(qint64(scheduler.now() * 1000)); }

    // Starts the session's bash, with no view, and watches its pty.
    void startWatched(TerminalViewModel &session) {
        ASSERT_TRUE(test::startShell(session));
        watches.push_back(std::make_unique<test::TerminalWriteWatch>(session.bridge()));
    }

    void startAgent(TerminalViewModel &session, test::FakeAgentScenario &agent) {
        agent.prompt();
        test::startFakeAgent(session, agent);
    }

    // The hub's agent tool becomes `agent`, so that a kick-off's launch
    // line starts it; a headless call (the hub's own model calls) still
    // gets no answer.
    void installAsHubTool(test::FakeAgentScenario &agent) {
        home.rewriteTool("claude", test::identityAnswers("claude") + "case \"$1\" in -p) exit 0 ;; esac\nexec " +
                                       shellQuote(agent.write())->toUtf8() + " \"$@\"\n");
    }

    // The kick-off into a terminal without an agent, played poll by poll:
    // its launch line brings up the agent's question, the first poll
    // answers it, and once the prompt has stayed up the brief is typed.
    // Each step of the clock waits for the screen the step reads; the clock
    // runs as the real one does, for the other terminal's agent reads and
    // draws meanwhile.
    void answerDialogThenBrief(TerminalViewModel &session, test::FakeAgentScenario &agent) {
        // The first poll, 1.5 s after the kick-off (which comes 0.4 s after
        // the start, on the clock's zero).
        const double firstPoll = AutonomousRun::kAFKKickoffDelay + 1.5;
        // The launch line and its Return are typed on the clock: it runs
        // until the agent holds the terminal, short of the first poll.
        ASSERT_TRUE(test::pumpUntil(
            scheduler, [&] { return !session.bridge().shellInForeground(); }, 30000, firstPoll - 0.1));
        ASSERT_TRUE(waitUntil(
            [&] {
                return !session.bridge().shellInForeground() &&
                       session.bridge().visibleText(40).contains("(question 1)");
            },
            30000))
            << session.bridge().visibleText(40).toStdString();
        ASSERT_TRUE(waitUntil([&] { return !SessionAccess::probeInFlight(session); }));
        session.probeClaudeNow();
        ASSERT_TRUE(
            waitUntil([&] { return !SessionAccess::probeInFlight(session) && session.isAgentProcessRunning(); }));
        EXPECT_TRUE(agent.typedLines().isEmpty());
        ASSERT_LT(scheduler.now(), firstPoll);
        ASSERT_TRUE(runClockTo(firstPoll));
        ASSERT_TRUE(waitUntil([&] {
            return agent.typedLines() == QStringList{QString()} &&
                   session.bridge().visibleText(10).contains("? for shortcuts");
        }));
        EXPECT_FALSE(session.bridge().visibleText(40).contains("(question"));
        // A second after the answer, then every 0.7 s: the third poll that
        // sees the prompt types the brief, its Return follows.
        ASSERT_TRUE(runClockTo(scheduler.now() + 3.0));
    }

    void endAgent(TerminalViewModel &session) {
        session.bridge().terminal().sendText("\x04");
        ASSERT_TRUE(waitUntil([&] { return session.bridge().shellInForeground(); }));
        ASSERT_TRUE(waitUntil([&] { return !SessionAccess::probeInFlight(session); }));
        session.probeClaudeNow();
        ASSERT_TRUE(
            waitUntil([&] { return !SessionAccess::probeInFlight(session) && !session.isAgentProcessRunning(); }));
        ASSERT_FALSE(session.agentHoldsTerminal());
    }

    // Runs the clock in small steps, as the agents read and draw in their
    // own time, until no text is on its way to either agent. The kick-offs
    // come on the clock: before they are due, nothing is on its way yet,
    // and a later pass's jump of the clock would run their looks at once,
    // with no time for the agents to draw.
    bool textsDelivered() {
        return test::pumpUntil(scheduler, [&] {
            return scheduler.now() > AutonomousRun::kAFKKickoffDelay && !terminals[0]->agentTextOnItsWay() &&
                   !terminals[1]->agentTextOnItsWay();
        });
    }

    // Runs the clock as the real one goes, up to `time`.
    bool runClockTo(double time) {
        return test::pumpUntil(
            scheduler, [&] { return scheduler.now() >= time; }, 30000, time);
    }

    // The pass under way ends, and the model calls it started are over.
    bool passEnded() {
        return waitUntil([&] { return !hub->autonomousRun().afkRunning(); }, 30000);
    }

    test::HubHome home;
    QTemporaryDir work;
    test::FakeAgentFolder agentTools[2];
    std::vector<std::unique_ptr<test::FakeAgentScenario>> agents;
    RoutedBrain brains[2];
    test::ManualScheduler scheduler;
    std::unique_ptr<SessionStore> hub;
    QList<TerminalViewModel *> terminals;
    std::vector<std::unique_ptr<test::TerminalWriteWatch>> watches;
    // Every notice the first terminal said over its screen.
    QStringList notices;
};

class AFKScenario : public AFKRun, public ::testing::WithParamInterface<Scenario> {};

} // namespace

TEST_P(AFKScenario, RunsAsTheAgentBehaves) {
    const Scenario &row = GetParam();
    for (int i = 0; i < 2; ++i) {
        startWatched(*terminals[i]);
        if (i == 0 && row.launchedByKickoff) {
            installAsHubTool(agents[0]->trustQuestion().prompt());
            continue;
        }
        startAgent(*terminals[i], *agents[i]);
    }
    for (int i = 0; i < 2; ++i) {
        brains[i].answer("donewhen", 0, "npm test passes and the page renders its data.");
        brains[i].answer("verify", 0, "npm test");
        brains[i].answer("supervise", 0, decisionReply(i == 0 ? "Writing the cart" : "Writing the API"));
    }
    for (const Scenario::Answer &answer : row.answers) {
        brains[answer.terminal].answer(answer.kind, answer.n, answer.text);
    }
    // Terminal numbers follow the screen; the briefs go by terminal.
    const QList<TerminalViewModel *> shown = hub->onScreenSessions();
    ASSERT_EQ(shown.size(), 2);
    QMap<int, QString> perTerminal;
    for (int number = 1; number <= 2; ++number) {
        perTerminal.insert(number, shown[number - 1] == terminals[0] ? kBrief1 : kBrief2);
    }
    hub->afk().setInstruction(QStringLiteral("Build the shop"));
    hub->afk().setDuration(1800);

    QStringList opening;
    const QMetaObject::Connection watching = QObject::connect(&hub->afk(), &AFKMode::changed, [&] {
        if (opening.isEmpty() || opening.last() != hub->afk().status()) {
            opening.append(hub->afk().status());
        }
    });
    hub->startAFK(perTerminal, false);
    ASSERT_TRUE(waitUntil([&] { return Access::startTask(*hub).isFinished(); }, 30000));
    QObject::disconnect(watching);
    EXPECT_EQ(opening.mid(opening.indexOf(QStringLiteral("Routing work to 2 terminals\u2026")), 2),
              QStringList({QStringLiteral("Routing work to 2 terminals\u2026"),
                           QStringLiteral("Orchestrating 2 terminals\u2026")}));
    QStringList statuses;
    QStringList progress;
    for (int pass = 1; pass <= row.passes; ++pass) {
        SCOPED_TRACE(pass);
        if (pass == row.exitBeforePass) {
            endAgent(*terminals[0]);
        }
        if (pass > 1) {
            // The claims of done are graded against the baseline's command.
            ASSERT_TRUE(waitUntil(
                [&] { return hub->autonomousRun().activeRunVerifyCommand() == QStringLiteral("npm test"); }, 30000));
            scheduler.advanceTo(scheduler.now() + AutonomousRun::kAFKPassInterval);
        }
        ASSERT_EQ(hub->afk().passCount(), pass);
        ASSERT_TRUE(passEnded());
        statuses.append(hub->afk().status());
        progress.append(hub->afk().terminalStates().value(terminals[0]->id()).progress);
        // A kick-off that launches its agent is played before the clock
        // runs on: its polls are what the scenario looks at.
        if (pass == 1 && row.launchedByKickoff) {
            ASSERT_NO_FATAL_FAILURE(answerDialogThenBrief(*terminals[0], *agents[0]));
        }
        // The kick-offs, the corrections and hand-offs, each sent.
        ASSERT_TRUE(textsDelivered()) << terminals[0]->bridge().visibleText(20).toStdString() << "\n"
                                      << terminals[1]->bridge().visibleText(20).toStdString() << "\n"
                                      << agents[0]->typedLines().join(u'|').toStdString();
    }
    EXPECT_EQ(statuses, row.statuses);
    if (!row.progress.isEmpty()) {
        EXPECT_EQ(progress, row.progress);
    }

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(waitUntil([&] { return agents[i]->typedLines() == row.typed[i]; }))
            << agents[i]->typedLines().join(u'|').toStdString();
        // No model text ever reached a bare shell.
        QStringList modelTexts{kBrief1, kBrief2, kHandoff, "Correction", "Run the tests", "not done yet"};
        EXPECT_FALSE(watches[std::size_t(i)]->shellGotAnyOf(modelTexts))
            << watches[std::size_t(i)]->toShell().constData();
    }
    if (row.launchedByKickoff) {
        // The shell got the launch line alone; the agent, the answer and
        // the brief, each Return typed on its own.
        const std::optional<QString> launch = hub->launchCommand(WorkstreamKind::General, ShellDialect::BashOrZsh);
        ASSERT_TRUE(launch);
        EXPECT_TRUE(launch->startsWith(*shellQuote(home.toolPath("claude"))));
        EXPECT_EQ(watches[0]->toShell(), launch->toUtf8() + "\r");
        EXPECT_EQ(watches[0]->toAgent(), "\r" + kBrief1.toUtf8() + "\r");
        EXPECT_EQ(agents[0]->starts(), 1);
    }
    const State first = hub->afk().terminalStates().value(terminals[0]->id());
    EXPECT_EQ(first.instruction, kBrief1);
    EXPECT_EQ(first.lastPass, row.passes);
    EXPECT_EQ(first.complete, row.complete);
    EXPECT_EQ(first.verdict, row.verdict);
    if (!row.noteSaid.isEmpty()) {
        // Said over the agent's screen, never drawn into it.
        EXPECT_FALSE(notices.filter(row.noteSaid).isEmpty()) << notices.join(u'|').toStdString();
        EXPECT_FALSE(terminals[0]->bridge().visibleText(200).remove(u'\n').contains(row.noteSaid));
    }
    // An agent that left is asked nothing more, one not yet started nothing
    // yet.
    EXPECT_EQ(brains[0].count("supervise"),
              (row.exitBeforePass > 0 ? row.exitBeforePass - 1 : row.passes) - (row.launchedByKickoff ? 1 : 0));
    // A hand-off is delivered once, and only to an agent.
    EXPECT_EQ(hub->autonomousRun().deliveredHandoffs().size(), row.typed[1].first().startsWith("[from ") ? 1 : 0);

    // Nothing the run started outlives the hub.
    QList<pid_t> started;
    for (int i = 0; i < 2; ++i) {
        started.append(terminals[i]->bridge().shellProcessID());
        for (const auto &[kind, pid] : brains[i].calls()) {
            started.append(pid);
        }
        QFile starts(agentTools[i].path("claude-starts.log"));
        ASSERT_TRUE(starts.open(QIODevice::ReadOnly));
        for (const QByteArray &line : starts.readAll().split('\n')) {
            if (!line.trimmed().isEmpty()) {
                started.append(pid_t(line.trimmed().toLongLong()));
            }
        }
    }
    watches.clear();
    hub->shutdownAll();
    for (pid_t pid : started) {
        EXPECT_TRUE(waitUntil([pid] { return test::processGone(pid); }, 10000)) << pid;
    }
}

INSTANTIATE_TEST_SUITE_P(Agents, AFKScenario, ::testing::ValuesIn(scenarios()), [](const auto &info) {
    QString name = QString::fromUtf8(info.param.name);
    name.replace(u' ', u'_');
    return name.toStdString();
});

// ----- a stop ends everything the run started -----

namespace {

// What is under way in terminal 1 when the run stops.
enum class UnderWay {
    // The kick-offs, each stopped after it typed the launch line of an agent
    // that dies at once, while its wait would relaunch it.
    startKickoff,
    projectKickoff,
    spawnedWorkerKickoff,
    // A model call of the run, slow to answer, with a peek's summary started
    // beside it on the same runner.
    judgementBesideAPeek,
    grading,
    definitionOfDone,
};

struct StopCase {
    const char *name;
    UnderWay underWay;
};

void PrintTo(const StopCase &row, std::ostream *out) {
    *out << row.name;
}

class AFKStop : public AFKRun, public ::testing::WithParamInterface<StopCase> {
protected:
    void startRun() {
        QMap<int, QString> perTerminal;
        const QList<TerminalViewModel *> shown = hub->onScreenSessions();
        for (int number = 1; number <= 2; ++number) {
            perTerminal.insert(number, shown[number - 1] == terminals[0] ? kBrief1 : kBrief2);
        }
        hub->afk().setInstruction(QStringLiteral("Build the shop"));
        hub->afk().setDuration(1800);
        hub->startAFK(perTerminal, false);
    }

    // Waits until brain `i` was asked a question of `kind`.
    bool asked(int i, const QString &kind) {
        return waitUntil([&] { return brains[i].count(kind) > 0; }, 30000);
    }
};

} // namespace

TEST_P(AFKStop, NothingIsTypedAndNoModelCallOutlivesTheStop) {
    const StopCase &row = GetParam();
    const bool kickoff = row.underWay == UnderWay::startKickoff || row.underWay == UnderWay::projectKickoff ||
                         row.underWay == UnderWay::spawnedWorkerKickoff;
    for (int i = 0; i < 2; ++i) {
        startWatched(*terminals[i]);
        if (i == 0 && row.underWay != UnderWay::spawnedWorkerKickoff && kickoff) {
            continue;
        }
        startAgent(*terminals[i], *agents[i]);
    }
    test::FakeAgentFolder diesFolder;
    test::FakeAgentScenario diesAtOnce(diesFolder);
    if (kickoff) {
        installAsHubTool(diesAtOnce.exitWith(1));
    }
    for (int i = 0; i < 2; ++i) {
        brains[i].answer("donewhen", 0, "npm test passes.");
        brains[i].answer("verify", 0, "npm test");
        brains[i].answer("supervise", 0, decisionReply("Writing", false, "nudge 1"));
    }
    QTemporaryDir projects;
    TerminalViewModel *stopped = terminals[0];
    test::TerminalWriteWatch *launchWatch = watches[0].get();
    switch (row.underWay) {
    case UnderWay::startKickoff:
        startRun();
        scheduler.advanceTo(1.0);
        break;
    case UnderWay::projectKickoff: {
        hub->autonomousRun().setProjectsRoot(projects.path());
        ProjectPlan plan;
        plan.streams = {{QStringLiteral("Build the cart"), WorkstreamKind::General}};
        PlannedProjectTestAccess::launch(*hub, kBrief1, plan, {terminals[0]});
        scheduler.advanceTo(AutonomousRun::kProjectKickoffFirst + 0.5);
        break;
    }
    case UnderWay::spawnedWorkerKickoff: {
        startRun();
        scheduler.advanceTo(1.0);
        Access::spawn(*hub, QStringLiteral("Write the docs"));
        stopped = hub->sessions().last();
        stopped->setClock([this] { return now(); });
        stopped->setScheduler(scheduler);
        stopped->setActivityInterval(std::chrono::hours(1));
        startWatched(*stopped);
        launchWatch = watches.back().get();
        scheduler.advanceTo(scheduler.now() + AutonomousRun::kSpawnKickoffDelay + 0.5);
        break;
    }
    case UnderWay::judgementBesideAPeek:
        brains[0].answerAfter("supervise", 20);
        brains[0].answerAfter("other", 20);
        startRun();
        scheduler.advanceTo(1.0);
        ASSERT_TRUE(asked(0, "supervise"));
        // The peek's summary is new work on the same runner.
        hub->peekAFK();
        ASSERT_TRUE(asked(0, "other"));
        break;
    case UnderWay::grading:
        brains[0].answer("supervise", 0, decisionReply("All done", true));
        brains[0].answerAfter("grade", 20);
        brains[0].answerAfter("other", 20);
        startRun();
        scheduler.advanceTo(1.0);
        ASSERT_TRUE(asked(0, "grade"));
        hub->peekAFK();
        ASSERT_TRUE(asked(0, "other"));
        break;
    case UnderWay::definitionOfDone:
        brains[0].answerAfter("donewhen", 20);
        brains[0].answerAfter("other", 20);
        startRun();
        scheduler.advanceTo(1.0);
        ASSERT_TRUE(asked(0, "donewhen"));
        hub->peekAFK();
        ASSERT_TRUE(asked(0, "other"));
        break;
    }
    if (kickoff) {
        ASSERT_TRUE(waitUntil([&] { return launchWatch->toShell().contains("claude"); }))
            << launchWatch->toShell().constData();
        // The stop comes once the launched agent has died and the shell is
        // back, when only the kick-off's wait could launch it again; on a
        // loaded machine the shell may take a while to run the line.
        ASSERT_TRUE(waitUntil([&] { return diesAtOnce.starts() == 1 && stopped->bridge().shellInForeground(); }, 30000))
            << diesAtOnce.starts();
    }
    ASSERT_TRUE(hub->afk().isRunning());

    std::vector<qsizetype> marks;
    for (const auto &watch : watches) {
        marks.push_back(watch->writes().size());
    }
    hub->stopAFK(QStringLiteral("Stopped"));
    QList<pid_t> calls;
    for (const RoutedBrain &brain : brains) {
        for (const auto &[kind, pid] : brain.calls()) {
            calls.append(pid);
        }
    }
    for (pid_t pid : calls) {
        EXPECT_TRUE(waitUntil([pid] { return test::processGone(pid); }, 5000)) << pid;
    }
    for (int second = 0; second < 60; ++second) {
        scheduler.advanceTo(scheduler.now() + 1);
        QCoreApplication::processEvents();
    }
    // What a call's end brings back is handled on the event loop.
    ASSERT_TRUE(ClaudeRunner::waitForRunsToEnd(std::chrono::milliseconds(test::scaledDeadline(10000))));
    QTest::qWait(korvane::test::scaledDeadline(200));
    scheduler.advanceTo(scheduler.now() + 60);
    for (std::size_t i = 0; i < watches.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(watches[i]->since(marks[i]), QByteArray());
    }
    EXPECT_EQ(diesAtOnce.starts(), kickoff ? 1 : 0);
    EXPECT_FALSE(stopped->bridge().visibleText(60).contains("launching it ("));
    watches.clear();
    hub->shutdownAll();
}

INSTANTIATE_TEST_SUITE_P(UnderWay, AFKStop,
                         ::testing::Values(StopCase{"start_kickoff", UnderWay::startKickoff},
                                           StopCase{"planned_project_kickoff", UnderWay::projectKickoff},
                                           StopCase{"spawned_worker_kickoff", UnderWay::spawnedWorkerKickoff},
                                           StopCase{"judgement_beside_a_peek", UnderWay::judgementBesideAPeek},
                                           StopCase{"grading", UnderWay::grading},
                                           StopCase{"definition_of_done", UnderWay::definitionOfDone}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// A screen of the agent at work on `step`, with its input line below.
QString agentAtWorkOn(const QString &step) {
    return QStringLiteral("\u23FA ") + step + QStringLiteral("\n\u273B Thinking\u2026 (esc to interrupt)\n\n") +
           QStringLiteral("> \n? for shortcuts\n");
}

} // namespace

// The agent goes on with the run's work after the Stop, drawing new steps
// long after its last summary: no summary call starts for it. Once it has
// been idle, its next work is summarized again.
TEST_F(AFKRun, NoSummaryCallStartsForTheRunsWorkAfterTheStop) {
    TerminalViewModel &session = *terminals[0];
    startWatched(session);
    test::FakeAgentScenario &agent = *agents[0];
    agent.show(agentAtWorkOn(QStringLiteral("Read(cart.js)")))
        .holdUntilReleased(QStringLiteral("next"))
        .show(agentAtWorkOn(QStringLiteral("Edit(cart.js)")))
        .holdUntilReleased(QStringLiteral("idle"))
        .show(QStringLiteral("> \n? for shortcuts\n"))
        .holdUntilReleased(QStringLiteral("again"))
        .show(agentAtWorkOn(QStringLiteral("Write(README.md)")))
        .holdUntilReleased(QStringLiteral("end"));
    test::startFakeAgent(session, agent);
    brains[0].answer("other", 0, QStringLiteral("- Reading the cart"));
    hub->afk().setAttachedSessionIDs({session.id()});
    hub->afk().setRunning(true);

    const auto shows = [&](const QString &text) {
        return waitUntil([&] { return session.bridge().visibleText(10).contains(text); });
    };
    // Ticks as the session's timer runs them, up to `until` on the clock,
    // each followed by whatever it started.
    const auto tickUntil = [&](double until) {
        while (scheduler.now() < until) {
            scheduler.advanceTo(scheduler.now() + 1.2);
            SessionAccess::tick(session);
            EXPECT_TRUE(waitUntil([&] { return !session.summaryComputing(); }, 30000));
        }
    };
    // While the run goes, the work is summarized.
    tickUntil(1.2);
    ASSERT_EQ(brains[0].count("other"), 1);
    ASSERT_TRUE(session.cachedSummary().hasValue());

    hub->stopAFK(QStringLiteral("Stopped"));
    agent.release(QStringLiteral("next"));
    ASSERT_TRUE(shows(QStringLiteral("Edit(cart.js)")));
    tickUntil(90);
    EXPECT_EQ(brains[0].count("other"), 1) << "a summary call started after the stop";

    agent.release(QStringLiteral("idle"));
    ASSERT_TRUE(waitUntil([&] { return !session.bridge().visibleText(10).contains("Thinking"); }));
    tickUntil(92.4);
    agent.release(QStringLiteral("again"));
    ASSERT_TRUE(shows(QStringLiteral("Write(README.md)")));
    tickUntil(94.8);
    EXPECT_EQ(brains[0].count("other"), 2) << "the agent's later work is not summarized";
    agent.release(QStringLiteral("end"));
    watches.clear();
    hub->shutdownAll();
}
