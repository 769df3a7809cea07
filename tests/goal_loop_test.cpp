// The goal loop of one terminal. Headless goals run a scripted worker in a
// real bash and judge it by a real test command; interactive goals launch a
// scripted agent in the terminal and ask a scripted model about it. Ticks,
// waits and delayed Returns run on a manual scheduler that is also the
// session's clock; the real processes are waited for.
#include "Models/GoalHistoryStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/CLIProvider.h"
#include "Services/JsonSupport.h"
#include "Services/ProcFS.h"
#include "Services/RuntimeDirectory.h"
#include "Services/ShellQuote.h"

#include "support/FakeAgentScenario.h"
#include "support/ManualScheduler.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/SchedulerPump.h"
#include "support/SessionShellFixture.h"
#include "support/SessionTestAccess.h"
#include "support/SupervisionDecision.h"
#include "support/TerminalWriteWatch.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace korvane;
using korvane::test::waitUntil;
using SessionAccess = korvane::TerminalViewModelTestAccess;

namespace {

// The instant that the manual scheduler's time 0 stands for in the sessions with a shell: at 6 s
// the clock they are given reads 08:00:06.
const QDateTime kLoopStart = QDateTime(QDate(2026, 7, 1), QTime(8, 0), Qt::UTC);
// U+FE0E asks for the plain text form of the warning sign. The session's notes contain it, so
// expected strings must carry it too or they would not match.
const QString kWarning = QStringLiteral("\u26a0\ufe0e ");

QString contents(const QString &path) {
    return QString::fromUtf8(test::readFile(path));
}

QString quoted(const QString &path) {
    return *shellQuote(path);
}

// --- the rules of a test evaluation, on a session without a shell ---

class GoalRulesTest : public ::testing::Test {
protected:
    // The runtime directory is redirected before the first session exists, so its temporary files
    // land in a folder that is removed with the fixture. The tool only has to be present: without
    // one, startGoal refuses, and here applyTestRun supplies the results a worker would lead to.
    void SetUp() override {
        env.set("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        tool = tools.writeTool("bin/claude", "claude", "exit 0\n");
        startFresh();
    }
    void TearDown() override { session->shutdown(); }

    // A new session running a headless goal, judged by hand.
    void startFresh() {
        // SetUp comes here with no session yet; a test may call it again, and then the old session
        // has to be shut down before it is replaced.
        if (session) {
            session->shutdown();
        }
        session = std::make_unique<TerminalViewModel>(*preferences, std::make_unique<HistoryService>(runtime.path()));
        session->setScheduler(scheduler);
        // Order matters up to startGoal: the tool must be configured or the goal is refused, and
        // the test command must be set or the goal becomes an interactive one. The blanks around
        // the goal text are there to be trimmed, as the tests expect "make the suite pass".
        session->configureBrain(CLIProvider::defaultProvider(), tool);
        SessionAccess::setTestCommand(*session, QStringLiteral("pytest -q"));
        session->setGoal(QStringLiteral("  make the suite pass\n"));
        session->startGoal();
    }

    test::ScopedEnvironment env;
    QTemporaryDir runtime;
    test::FakeAgentFolder tools;
    test::ManualScheduler scheduler;
    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    QString tool;
    std::unique_ptr<TerminalViewModel> session;
};

QString pytestSummary(int passed, int failed) {
    return QStringLiteral("collected %1 items\n\n===== %2 passed, %3 failed in 0.12s =====\n")
        .arg(passed + failed)
        .arg(passed)
        .arg(failed);
}

TEST_F(GoalRulesTest, EachRunIsJudgedAndTheGoalGoesOnFinishesOrStops) {
    struct Run {
        bool exitPassed;
        QString output;
    };
    // `iteration` counts dispatched workers and not evaluations: a goal that passes its first run
    // ends at 0, and the run that ends a goal dispatches nobody.
    struct Case {
        const char *name;
        QList<Run> runs;
        bool complete;
        bool stalled;
        qint64 iteration;
        QString summary;
        QString lastNote;
    };
    // The counts climb from 1/2 to 13/14, so the no-progress rule does not fire and the iteration
    // limit has to end the goal. Runs 1 to 12 each dispatch a worker; the thirteenth finds 12
    // iterations used up and stops.
    QList<Run> improving;
    for (int passed = 1; passed <= 13; ++passed) {
        improving.append({false, pytestSummary(passed, 1)});
    }
    // A zero exit status is not enough for pytest: with no test run the goal goes on, while a
    // command whose output has no pytest marks is believed on its status alone. "Never improving"
    // shows that the first run counts too, as 0/5 is no gain over the start: three runs, two
    // workers.
    const QList<Case> cases{
        {"pytest that ran no test",
         {{true, "collected 0 items\n\n==== no tests ran in 0.01s ====\n"}},
         false,
         false,
         1,
         "tests green",
         "\n[goal] iteration 1 (fix failing tests): working\u2026\n"},
        {"a command that is not pytest",
         {{true, "build ok\n"}},
         true,
         false,
         0,
         "tests green",
         "\n[goal] \u2713 test command passed in 0 iteration(s)\n"},
        {"a first pass",
         {{true, "===== 3 passed in 0.12s =====\n"}},
         true,
         false,
         0,
         "3/3 tests passing",
         "\n[goal] \u2713 all 3 tests green in 0 iteration(s)\n"},
        {"seven of ten",
         {{false, pytestSummary(7, 3)}},
         false,
         false,
         1,
         "7/10 tests passing",
         "[eval] iter 0: 7/10 tests passing (70%)\n\n[goal] iteration 1 (fix failing tests): working\u2026\n"},
        {"never improving",
         {{false, pytestSummary(0, 5)}, {false, pytestSummary(0, 5)}, {false, pytestSummary(0, 5)}},
         false,
         true,
         2,
         "0/5 tests passing",
         "\n[goal] " + kWarning + "no progress for 3 iterations at 0/5 tests\n"},
        {"improving every time", improving, false, true, 12, "13/14 tests passing",
         "\n[goal] " + kWarning + "stopped after 12 iterations at 13/14 tests\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startFresh();
        // Taken anew for each case, because the records of earlier cases are still in the shared
        // preferences.
        const qsizetype recorded = session->goalHistory().size();
        for (const Run &run : c.runs) {
            ASSERT_TRUE(session->goalActive());
            SessionAccess::applyTestRun(*session, run.exitPassed, run.output);
        }
        EXPECT_EQ(session->goalComplete(), c.complete);
        EXPECT_EQ(session->goalStalled(), c.stalled);
        EXPECT_EQ(session->goalActive(), !c.complete && !c.stalled);
        EXPECT_EQ(session->iteration(), c.iteration);
        EXPECT_EQ(session->goalSummary(), c.summary);
        EXPECT_TRUE(session->output().endsWith(c.lastNote)) << session->output().right(300).toStdString();
        EXPECT_EQ(session->progressHistory().size(), c.runs.size());
        if (c.complete || c.stalled) {
            EXPECT_FALSE(session->goalTimerRunning());
            ASSERT_EQ(session->goalHistory().size(), recorded + 1);
            const GoalRecord &record = session->goalHistory().first();
            EXPECT_EQ(record.goal, "make the suite pass");
            EXPECT_EQ(record.outcome, c.complete ? GoalRecord::Outcome::Completed : GoalRecord::Outcome::Stalled);
            EXPECT_EQ(record.iterations, c.iteration);
            // A finished goal is recorded as 100 even where the output gave no counts to work a
            // percentage out from.
            EXPECT_EQ(record.finalProgress,
                      c.complete ? 100
                                 : TerminalViewModel::safeProgressPercent(session->progressHistory().last().percent));
            EXPECT_EQ(record.summary, c.summary);
            EXPECT_EQ(GoalHistoryStore::load(*preferences).first(), record);
            EXPECT_TRUE(SessionAccess::tempFiles(*session).isEmpty());
        } else {
            // A goal that goes on writes no record, and its next worker counts as busy as soon as
            // the run is judged.
            EXPECT_EQ(session->goalHistory().size(), recorded);
            EXPECT_TRUE(session->workerBusy());
        }
    }
}

// One pass in two gives 50 %. The criteria come from the verbose lines in their order, named
// without the file part: "tests/test_app.py::TestBoard::test_win" becomes "TestBoard::test_win".
TEST_F(GoalRulesTest, ProgressAndCriteriaFollowTheCounts) {
    const QString verbose = "tests/test_app.py::TestBoard::test_win PASSED  [ 50%]\n"
                            "tests/test_app.py::test_draw FAILED  [100%]\n"
                            "===== 1 failed, 1 passed in 0.20s =====\n";
    SessionAccess::applyTestRun(*session, false, verbose);
    EXPECT_EQ(session->progress(), 50);
    ASSERT_EQ(session->testCriteria().size(), 2);
    EXPECT_EQ(session->testCriteria()[0].text, "TestBoard::test_win");
    EXPECT_TRUE(session->testCriteria()[0].passed);
    EXPECT_FALSE(session->testCriteria()[1].passed);
    ASSERT_EQ(session->progressHistory().size(), 1);
    EXPECT_EQ(session->progressHistory()[0].iteration, 0);
    EXPECT_EQ(session->progressHistory()[0].detail, "1/2 tests");
    // The next worker is told what failed.
    const QString prompt = contents(SessionAccess::tempFiles(*session).first());
    EXPECT_TRUE(prompt.contains("make the suite pass"));
    EXPECT_TRUE(prompt.contains("test_draw FAILED"));
}

// The second session starts while the history is still empty and ends after the first, so it can
// list both goals only if it rereads the preferences when it adds its own.
TEST_F(GoalRulesTest, GoalsEndedInTwoSessionsAreBothKept) {
    auto other = std::make_unique<TerminalViewModel>(*preferences, std::make_unique<HistoryService>(runtime.path()));
    other->setScheduler(scheduler);
    other->configureBrain(CLIProvider::defaultProvider(), tool);
    SessionAccess::setTestCommand(*other, QStringLiteral("make check"));
    other->setGoal(QStringLiteral("the other goal"));
    other->startGoal();

    SessionAccess::applyTestRun(*session, true, "ok\n");
    SessionAccess::applyTestRun(*other, false, pytestSummary(0, 2));
    SessionAccess::applyTestRun(*other, false, pytestSummary(0, 2));
    SessionAccess::applyTestRun(*other, false, pytestSummary(0, 2));
    ASSERT_TRUE(other->goalStalled());
    ASSERT_EQ(other->goalHistory().size(), 2);
    EXPECT_EQ(other->goalHistory()[0].goal, "the other goal");
    EXPECT_EQ(other->goalHistory()[1].goal, "make the suite pass");
    EXPECT_EQ(GoalHistoryStore::load(*preferences), other->goalHistory());
    other->shutdown();
}

TEST_F(GoalRulesTest, StartingNeedsAGoalAToolAndNoGoalRunning) {
    // Kept to show that the second startGoal did nothing; setGoal may change the text of a running
    // goal, but does not restart it.
    const qint64 generation = session->goalGeneration();
    EXPECT_EQ(session->goal(), "make the suite pass");
    EXPECT_EQ(session->goalSummary(), "Starting\u2026");
    session->setGoal("something else");
    session->startGoal();
    EXPECT_EQ(session->goalGeneration(), generation) << "a goal already runs";
    EXPECT_EQ(session->goal(), "something else");

    // Past goals cannot be brought back over a running one.
    const GoalRecord past{QUuid::createUuid(),
                          "old goal",
                          GoalRecord::Outcome::Stalled,
                          2,
                          40,
                          "",
                          {},
                          json::referenceSeconds(kLoopStart)};
    session->resetGoal();
    session->rerunGoal(past);
    EXPECT_EQ(session->goal(), "something else");
    EXPECT_TRUE(session->goalActive());

    SessionAccess::applyTestRun(*session, true, "ok\n");
    ASSERT_TRUE(session->goalComplete());
    // With the goal over, the same call clears the finished state, takes over the old text and
    // switches to goal mode, without starting anything.
    session->rerunGoal(past);
    EXPECT_FALSE(session->goalComplete());
    EXPECT_EQ(session->goal(), "old goal");
    EXPECT_EQ(session->mode(), AppMode::goal);
    EXPECT_FALSE(session->goalActive()) << "the user starts it";

    auto blank = std::make_unique<TerminalViewModel>(*preferences, std::make_unique<HistoryService>(runtime.path()));
    blank->setGoal(" \n\t ");
    blank->startGoal();
    EXPECT_EQ(blank->goal(), "");
    EXPECT_FALSE(blank->goalActive());

    auto missing = std::make_unique<TerminalViewModel>(*preferences, std::make_unique<HistoryService>(runtime.path()));
    missing->configureBrain(CLIProvider::defaultProvider(), runtime.filePath("no-such-tool"));
    missing->setGoal("ship it");
    missing->startGoal();
    EXPECT_FALSE(missing->goalActive());
    EXPECT_EQ(missing->goalSummary(), "Claude Code not found. Pick or install a CLI to run goals");
    EXPECT_FALSE(missing->goalTimerRunning());
    EXPECT_TRUE(missing->output().endsWith("\n[goal] ship it\n"));
    ASSERT_EQ(missing->promptTimeline().size(), 1);
    EXPECT_EQ(missing->promptTimeline()[0].kind, PromptEntry::Kind::goal);
}

TEST_F(GoalRulesTest, TheHarnessGoalTakesItsFolderAndTestCommandFromTheEnvironment) {
    // `secondFor` is looked for within the goal text: "beside" occurs in "work beside it", so /w2
    // wins over /w1, but not in "work here". The last case sets a second folder without the text
    // that selects it, so the folder stays /start.
    const struct {
        const char *name;
        std::optional<QByteArray> folder, secondFolder, secondFor, testCommand;
        QString goal;
        QString expectedFolder;
        std::optional<QString> expectedCommand;
    } cases[] = {
        {"the second folder for its goal", "/w1", "/w2", "beside", "make check", "work beside it", "/w2", "make check"},
        {"the first folder for another goal", "/w1", "/w2", "beside", std::nullopt, "work here", "/w1", std::nullopt},
        {"nothing set keeps the folder", std::nullopt, "/w2", std::nullopt, std::nullopt, "work beside", "/start",
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedEnvironment variables;
        const std::pair<const char *, const std::optional<QByteArray> &> settings[] = {
            {"KORVANE_WORKDIR", c.folder},
            {"KORVANE_WORKDIR2", c.secondFolder},
            {"KORVANE_WORKDIR2_FOR", c.secondFor},
            {"KORVANE_TESTCMD_GOAL", c.testCommand}};
        // Absent values are unset and not skipped, or a variable from the surrounding environment
        // would decide the case.
        for (const auto &[name, value] : settings) {
            value ? variables.set(name, *value) : variables.unset(name);
        }
        auto harnessed =
            std::make_unique<TerminalViewModel>(*preferences, std::make_unique<HistoryService>(runtime.path()));
        harnessed->setScheduler(scheduler);
        harnessed->configureBrain(CLIProvider::defaultProvider(), tool);
        harnessed->setWorkingDir("/start");
        harnessed->harnessStartGoal(c.goal);
        EXPECT_EQ(harnessed->workingDir(), c.expectedFolder);
        EXPECT_EQ(harnessed->testCommand(), c.expectedCommand);
        EXPECT_EQ(harnessed->mode(), AppMode::goal);
        EXPECT_EQ(harnessed->goal(), c.goal);
        EXPECT_TRUE(harnessed->goalActive());
        EXPECT_EQ(SessionAccess::interactiveGoal(*harnessed), !c.expectedCommand.has_value());
        harnessed->shutdown();
    }
}

TEST(GoalLoopHelpers, CommandLinesAndPercentages) {
    const CLIProvider &claude = CLIProvider::defaultProvider();
    // The prompt path arrives already quoted. The shell reads the file when it runs the line, and
    // the double quotes around the cat substitution keep the text one argument whose contents are
    // not parsed again. The Codex line has no turn limit, so the 8 does not appear there.
    EXPECT_EQ(TerminalViewModel::workerInvocation(claude, "'/run/p.txt'", 8),
              "claude --dangerously-skip-permissions --max-turns 8 -p \"$(cat '/run/p.txt')\"");
    EXPECT_EQ(TerminalViewModel::workerInvocation(CLIProvider::byID(u"codex"), "'/p'", 8),
              "codex --dangerously-bypass-approvals-and-sandbox exec \"$(cat '/p')\"");
    EXPECT_EQ(TerminalViewModel::interactiveWorkerLaunch(claude, std::nullopt, "'/w'", ShellDialect::BashOrZsh),
              "cd '/w' && claude --dangerously-skip-permissions");
    // A given path is quoted, with each apostrophe closed, escaped and reopened as '\''; without a
    // path the bare command name is left to PATH.
    EXPECT_EQ(TerminalViewModel::interactiveWorkerLaunch(claude, QString("/opt/it's/claude"), "'/w'",
                                                         ShellDialect::BashOrZsh),
              "cd '/w' && '/opt/it'\\''s/claude' --dangerously-skip-permissions");

    // Fractions are cut and not rounded, so 42.9 gives 42. Infinity is treated like NaN and gives
    // 0, where a plain clamp would give 100.
    const struct {
        double in;
        int out;
    } percents[] = {{std::nan(""), 0}, {-5, 0}, {250, 100}, {42.9, 42}, {INFINITY, 0}};
    for (const auto &p : percents) {
        EXPECT_EQ(TerminalViewModel::safeProgressPercent(p.in), p.out) << p.in;
    }
    // Each refusal changes one argument of the accepted call in the last line: the final flag, the
    // first flag, or the text, which must hold more than white space.
    EXPECT_FALSE(TerminalViewModel::shouldDispatchSupervisorIntervention(false, "fix it", false));
    EXPECT_FALSE(TerminalViewModel::shouldDispatchSupervisorIntervention(true, "fix it", true));
    EXPECT_FALSE(TerminalViewModel::shouldDispatchSupervisorIntervention(false, " \n", true));
    EXPECT_TRUE(TerminalViewModel::shouldDispatchSupervisorIntervention(false, "fix it", true));
}

// --- a terminal with a real bash ---

class GoalTerminalTest : public test::SessionShellFixture {
protected:
    // The environment is set before the base SetUp, ahead of the session and the shell that read
    // it. Putting the fake tools first on PATH lets bash find them before an installed one of the
    // same name.
    void SetUp() override {
        env.set("PATH", tools.path("bin").toUtf8() + ':' + qgetenv("PATH"));
        env.set("SHELL", "/bin/bash");
        env.set("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        env.set("KORVANE_DEBUGLOG", tools.path("debug.log").toUtf8());
        SessionShellFixture::SetUp();
        // Session time and scheduled callbacks share one source, so advancing the scheduler also
        // ages the time-outs and idle spans the session measures.
        session->setClock([this] { return kLoopStart.addMSecs(qint64(scheduler.now() * 1000)); });
        session->setScheduler(scheduler);
        // An hour keeps the regular activity check from firing during a test; where a test needs
        // one, it asks for it through probe().
        session->setActivityInterval(std::chrono::hours(1));
    }

    void TearDown() override {
        // The watch is attached to the session's bridge, so it goes before the base class tears
        // the session down.
        watch.reset();
        SessionShellFixture::TearDown();
    }

    void startShellWatched() {
        startShell();
        watch = std::make_unique<test::TerminalWriteWatch>(session->bridge());
        ASSERT_TRUE(waitUntil([&] { return session->bridge().shellInForeground() && shellPID() > 0; }));
    }

    bool shellAtPrompt() const { return session->bridge().shellInForeground(); }

    test::FakeAgentFolder tools;
    QTemporaryDir runtime;
    test::ManualScheduler scheduler;
    std::unique_ptr<test::TerminalWriteWatch> watch;
};

class HeadlessGoalTest : public GoalTerminalTest {
protected:
    // A worker that logs its call, edits a file in its folder and fails.
    void writeWorker(const QByteArray &body) {
        const QByteArray log = quoted(tools.path("worker.log")).toUtf8();
        // The empty loop walks over the arguments and leaves the last one, the prompt, in `last`.
        // It is saved with '%s' alone, so no newline is added to it.
        tools.writeTool("bin/claude", "claude",
                        "printf '%s\\n' \"$(pwd)\" >> " + log + "\nfor last; do :; done\nprintf '%s' \"$last\" > " +
                            quoted(tools.path("last-prompt.txt")).toUtf8() + "\n" + body);
    }

    // A test command that prints `outputs` one per run (the last one from
    // then on) and exits with the matching status.
    QString writeTests(const QList<std::pair<QByteArray, int>> &outputs) {
        // The run number lives in a file named by a relative path, so it also shows which folder
        // the tests ran in. With two outputs the branches are "1)" and "*)", so run 2 and all
        // later ones repeat the last.
        QByteArray script = "n=$(cat count 2>/dev/null || echo 0); n=$((n+1)); echo $n > count\ncase $n in\n";
        for (int i = 0; i < outputs.size(); ++i) {
            const bool last = i + 1 == outputs.size();
            // The output sits between single quotes in the script, so it must not contain one
            // itself.
            script += (last ? QByteArray("*") : QByteArray::number(i + 1)) + ") printf '%s\\n' '" + outputs[i].first +
                      "'; exit " + QByteArray::number(outputs[i].second) + ";;\n";
        }
        script += "esac\n";
        const QString path = tools.writeScript("tests.sh", script);
        return QStringLiteral("sh ") + quoted(path);
    }

    void start(const QString &folder, const QString &testCommand) {
        session->configureBrain(CLIProvider::defaultProvider(), tools.path("bin/claude"));
        session->setWorkingDir(folder);
        startShellWatched();
        ASSERT_TRUE(waitUntil([&] { return shellAtPrompt(); }));
        SessionAccess::setTestCommand(*session, testCommand);
        session->setGoal("make the suite pass");
        session->startGoal();
    }

    // Runs the next goal tick and waits for what it started: the
    // evaluation, then the worker it dispatched, back to the prompt.
    void tick() {
        // Six seconds is one goal tick, so each call brings one due. The manual clock then stands
        // still while the real processes finish, so their speed does not change the timing.
        scheduler.advanceTo(scheduler.now() + 6);
        ASSERT_TRUE(waitUntil([&] { return !session->isEvaluating(); }, 20000));
        // No worker follows when the evaluation ended the goal. Otherwise both signs are needed:
        // the prompt alone could be seen before the line has started, and the sentinel alone
        // before the shell is back.
        if (session->workerBusy()) {
            ASSERT_TRUE(waitUntil(
                [&] { return QFile::exists(SessionAccess::sentinelPath(*session)) && shellAtPrompt(); }, 20000));
        }
    }
};

// The runs give 0/5 once and then 2/5. The first has no gain, the second resets the count, and the
// third to fifth make three without progress: five evaluations, with a worker after each but the
// last, hence four iterations.
TEST_F(HeadlessGoalTest, IterationsRunInTheFolderUntilProgressStops) {
    writeWorker("echo edited >> worked.txt\nexit 3\n");
    const QString folder = home.filePath("it's here");
    ASSERT_TRUE(QDir().mkpath(folder));
    start(folder, writeTests({{"===== 5 failed in 0.10s =====", 1}, {"===== 2 passed, 3 failed in 0.10s =====", 1}}));
    const QString tag = session->id().toString(QUuid::WithoutBraces).left(8).toUpper();
    const QString private_ = runtime.filePath("korvane");

    tick();
    ASSERT_TRUE(session->workerBusy());
    EXPECT_EQ(SessionAccess::sentinelPath(*session), private_ + "/qz_sentinel_" + tag + "_1");
    EXPECT_TRUE(QFile::exists(private_ + "/qz_prompt_" + tag + "_1.txt"));
    EXPECT_TRUE(contents(tools.path("last-prompt.txt")).contains("5 failed")) << "the prompt arrives whole";
    for (int ticks = 0; ticks < 8 && session->goalActive(); ++ticks) {
        tick();
    }

    EXPECT_TRUE(session->goalStalled());
    EXPECT_EQ(session->progressHistory().size(), 5);
    EXPECT_EQ(session->iteration(), 4);
    EXPECT_TRUE(session->output().endsWith("\n[goal] " + kWarning + "no progress for 3 iterations at 2/5 tests\n"));
    EXPECT_EQ(contents(folder + "/worked.txt"), QString("edited\n").repeated(4)) << "workers ran in the folder";
    EXPECT_EQ(contents(tools.path("worker.log")), (folder + '\n').repeated(4));
    EXPECT_EQ(contents(folder + "/count"), "5\n") << "the tests ran in the folder";
    ASSERT_EQ(session->goalHistory().size(), 1);
    EXPECT_EQ(session->goalHistory().first().outcome, GoalRecord::Outcome::Stalled);
    EXPECT_EQ(QDir(private_).entryList({"qz_*"}, QDir::Files), QStringList()) << "temporary files removed";
    EXPECT_TRUE(watch->toShell().contains("cd '" + folder.toUtf8().replace("'", "'\\''") + "' && claude "));
    const QString debug = contents(tools.path("debug.log"));
    for (const char *line : {"[start] goal=make the suite pass", "[dispatch] iter 1: fix failing tests",
                             "[worker-done] iter 1 sentinel file seen", "[eval] iter 4: 2/5 passing \u2192 40%"}) {
        EXPECT_TRUE(debug.contains(QString::fromUtf8(line))) << line;
    }
}

TEST_F(HeadlessGoalTest, AWorkerStillRunningAtItsTimeOutIsEndedBeforeTheNextEvaluation) {
    // An ignored signal stays ignored across exec, so sleep disregards TERM as well and the worker
    // cannot be ended by that signal. The pid file tells the test that the worker has really
    // started.
    writeWorker("trap '' TERM\necho $$ > " + quoted(tools.path("worker.pid")).toUtf8() + "\nsleep 1000\n");
    start(home.path(), writeTests({{"nothing yet", 1}, {"done", 0}}));
    scheduler.advanceTo(6);
    ASSERT_TRUE(waitUntil([&] { return !session->isEvaluating(); }, 20000));
    ASSERT_TRUE(session->workerBusy());
    ASSERT_TRUE(waitUntil([&] { return !contents(tools.path("worker.pid")).isEmpty(); }));
    const pid_t worker = contents(tools.path("worker.pid")).trimmed().toInt();
    // Read while the worker holds the foreground, as the group can no longer be found this way
    // once the shell is back.
    const pid_t group = session->bridge().terminal().foregroundProcessGroup();

    // The worker was dispatched at 6 s. At 126 s exactly 120 s have passed, which is not yet
    // enough; the next tick, at 132 s, finds it overdue.
    scheduler.advanceTo(6 + 120);
    EXPECT_TRUE(session->workerBusy()) << "not before 120 s have passed";
    scheduler.advanceTo(6 + 126);
    EXPECT_FALSE(session->workerBusy());
    EXPECT_TRUE(session->isEvaluating() == false && session->progressHistory().size() == 1)
        << "no evaluation while the worker is on its way out";
    // The shell goes on with the line: it touches the sentinel, then is back.
    ASSERT_TRUE(waitUntil(
        [&] {
            return test::processGone(worker) && QFile::exists(SessionAccess::sentinelPath(*session)) && shellAtPrompt();
        },
        20000));
    // A dead process can stay listed until its parent collects it, so each member is asked whether
    // it has ended; an empty group passes too.
    const auto members = procfs::processGroupMembers(group);
    EXPECT_TRUE(std::all_of(members.begin(), members.end(), [](const auto &member) { return member.hasEnded(); }));

    tick();
    EXPECT_TRUE(session->goalComplete()) << session->output().toStdString();
    EXPECT_TRUE(session->output().endsWith("\n[goal] \u2713 test command passed in 1 iteration(s)\n"));
    EXPECT_TRUE(contents(tools.path("debug.log")).contains("[worker-timeout] iter 1: clearing busy after 120s"));
}

// --- an interactive goal: the agent in the terminal, the model beside it ---

class InteractiveGoalTest : public GoalTerminalTest {
protected:
    void SetUp() override {
        GoalTerminalTest::SetUp();
        // The model's calls find the fake brain where the tool is looked
        // for; the agent in the terminal is the scenario on PATH.
        ASSERT_TRUE(QDir().mkpath(home.filePath(".toolbox/bin")));
        ASSERT_TRUE(QFile::link(brain.path(), home.filePath(".toolbox/bin/claude")));
        // With no explicit path the launch line names plain `claude`, which bash resolves through
        // PATH to the scenario, not to the linked brain.
        session->configureBrain(CLIProvider::defaultProvider(), std::nullopt);
    }

    // Starts the goal and plays the kick-off until the brief is typed.
    void startGoal() {
        agent.prompt();
        agent.write();
        startShellWatched();
        ASSERT_TRUE(waitUntil([&] { return shellAtPrompt(); }));
        session->setMode(AppMode::goal);
        session->setGoal("Build the shop");
        session->startGoal();
        ASSERT_TRUE(SessionAccess::interactiveGoal(*session));
        ASSERT_TRUE(session->workerBusy());
        scheduler.advanceTo(0.3); // the launch line's Return
        ASSERT_TRUE(waitUntil([&] { return !session->bridge().shellInForeground() && screenHas("? for shortcuts"); }));
        // Each round refreshes what the session knows of the foreground process and then moves the
        // clock just past the next poll, 0.7 s apart. It stops as soon as the brief is on its way;
        // reading it may take longer, which the two waits below allow for.
        for (double poll = 1.5; agent.typedLines().isEmpty() && poll < 5; poll += 0.7) {
            ASSERT_TRUE(probe());
            scheduler.advanceTo(poll + 0.01);
            if (!agent.typedLines().isEmpty() || watch->toAgent().contains("Goal: ")) {
                break;
            }
        }
        ASSERT_TRUE(delivered());
        ASSERT_TRUE(waitUntil([&] { return agent.typedLines().size() == 1; }));
    }

    // Runs the clock in small steps, as the agent reads and draws in its
    // own time, until no text is on its way to it.
    bool delivered() {
        return test::pumpUntil(scheduler, [&] { return !session->agentTextOnItsWay(); });
    }

    // A probe already under way may have looked before the change the caller wants seen, so it is
    // waited out and a new one started. Returns false if either does not end in time.
    bool probe() {
        if (!waitUntil([&] { return !SessionAccess::probeInFlight(*session); })) {
            return false;
        }
        session->probeClaudeNow();
        return waitUntil([&] { return !SessionAccess::probeInFlight(*session); });
    }

    bool screenHas(const QString &text) const {
        const ProcessTerminal &terminal = session->bridge().terminal();
        for (int row = 0; row < terminal.rows(); ++row) {
            if (terminal.rowText(row).contains(text)) {
                return true;
            }
        }
        return false;
    }

    // Runs the tick at `seconds` and waits for its model call, if it made one.
    void tickAt(double seconds) {
        scheduler.advanceTo(seconds);
        ASSERT_TRUE(waitUntil([&] { return !SessionAccess::isSupervising(*session); }, 20000));
    }

    // The goal ticks every six seconds of the clock, which the deliveries
    // run on in step with real time: on a busy machine a delivery can take
    // the clock past a tick a fixed timetable counts on. So the tests name
    // ticks from where the clock is.
    static constexpr double kTick = TerminalViewModel::kGoalTickMs / 1000.0;
    // Strictly later than now, even on a tick: at 7.2 s it gives 12 s, and at exactly 12 s it
    // gives 18 s.
    double nextGoalTick() const { return (std::floor(scheduler.now() / kTick) + 1) * kTick; }
    // The first tick still to come that finds the agent's screen quiet long
    // enough to be judged.
    double firstTickOnceQuiet() const {
        // The last output plus the idle threshold is rounded up to the tick grid: a sum of 13 s
        // gives 18 s. If that lies in the past, the next tick is taken, as the clock cannot go
        // back.
        const double drawn = kLoopStart.msecsTo(SessionAccess::lastOutputTime(*session)) / 1000.0;
        const double quiet = std::ceil((drawn + TerminalViewModel::kIdleThresholdSeconds) / kTick) * kTick;
        return std::max(quiet, nextGoalTick());
    }

    void reply(const QString &intervention, bool complete = false) {
        const QString decision = test::supervisionDecisionJSON(
            {.complete = complete, .summary = "Writing the cart", .intervention = intervention});
        brain.addReply({test::resultEnvelope(decision, 10, 10, 0.001)});
    }
    // The envelope is well formed and only the text inside holds no decision, so the failure lies
    // in reading the answer and not in the call.
    void unreadable() { brain.addReply({test::resultEnvelope("I cannot tell.", 10, 10, 0.001)}); }

    // The brain has a folder of its own, because both fakes are called claude and would otherwise
    // share files. brainTools must stay ahead of brain, which is built from it.
    test::FakeAgentScenario agent{tools};
    test::FakeAgentFolder brainTools;
    test::FakeBrain brain{brainTools};
};

TEST_F(InteractiveGoalTest, TheBriefWaitsForThePromptAndSupervisionForTheAgentToSettle) {
    startGoal();
    const QString brief = "Goal: Build the shop. Work autonomously to fully achieve this. When you believe it's done, "
                          "say so explicitly.";
    EXPECT_EQ(agent.typedLines(), QStringList{brief});
    EXPECT_FALSE(watch->shellGotAnyOf({"Goal: "}));
    EXPECT_TRUE(watch->toShell().contains("cd " + quoted(home.path()).toUtf8() + " && claude "));

    reply("Add the cart total.");
    const double judged = firstTickOnceQuiet();
    // One tick before the first that counts as quiet; the reply is already queued, so a premature
    // call would be recorded.
    tickAt(judged - kTick);
    EXPECT_TRUE(brain.calls().isEmpty()) << "too soon after the brief";
    tickAt(judged);
    ASSERT_EQ(brain.calls().size(), 1);
    // The terminal works in the home folder, which a headless call is never
    // told to trust: the call runs in the app's own folder instead.
    ASSERT_TRUE(runtimeDirectory());
    EXPECT_EQ(QString::fromUtf8(brain.calls()[0].folder), QFileInfo(*runtimeDirectory()).canonicalFilePath());
    EXPECT_EQ(session->autoConfirmToast(), QStringLiteral("[brain \u2192 worker] Add the cart total."));
    EXPECT_FALSE(screenHas(QStringLiteral("[brain"))) << "said over the agent's screen, not drawn into it";
    ASSERT_TRUE(delivered());
    ASSERT_TRUE(waitUntil([&] { return agent.typedLines().size() == 2; }));
    EXPECT_EQ(agent.typedLines().last(), "Add the cart total.");
    EXPECT_EQ(session->goalSummary(), "Writing the cart");
    EXPECT_EQ(session->progress(), 40);

    // Leaving goal mode stops the ticks, not the agent.
    session->setMode(AppMode::infinity);
    EXPECT_FALSE(session->goalTimerRunning());
    // 28 s span at least four ticks of six seconds, so a timer left running would have made a
    // call.
    const double resumed = scheduler.now() + 28;
    tickAt(resumed);
    EXPECT_EQ(brain.calls().size(), 1);
    EXPECT_FALSE(session->bridge().shellInForeground());
    session->setMode(AppMode::goal);
    EXPECT_TRUE(session->output().endsWith("\n[goal] resumed\n"));
    reply("", true);
    // A whole tick length after the return brings one tick whatever its phase; the extra 0.01 s
    // guards against rounding.
    tickAt(resumed + kTick + 0.01);
    ASSERT_EQ(brain.calls().size(), 2);
    EXPECT_TRUE(session->goalComplete());
    EXPECT_FALSE(session->workerBusy());
    EXPECT_EQ(session->progress(), 100);
    EXPECT_EQ(watch->toAgent().count('\x03'), 1);
    EXPECT_TRUE(session->output().endsWith(QStringLiteral("\n[goal] \u2713 Writing the cart\n")));
    ASSERT_EQ(session->goalHistory().size(), 1);
    EXPECT_EQ(session->goalHistory().first().outcome, GoalRecord::Outcome::Completed);
    EXPECT_EQ(session->goalHistory().first().finalProgress, 100);
}

TEST_F(InteractiveGoalTest, AnAgentThatExitsEndsTheGoalAsStalledAndFreesTheTerminal) {
    startGoal();
    // The agent's input ends, and it with it, 3 s after the brief.
    session->bridge().terminal().sendText("\x04");
    ASSERT_TRUE(waitUntil([&] { return shellAtPrompt(); }));
    ASSERT_TRUE(probe());
    ASSERT_FALSE(session->isAgentProcessRunning());
    // Queued although it must not be used: typed now, it would reach bash as a command.
    reply("Keep going.");
    tickAt(nextGoalTick());
    EXPECT_FALSE(session->goalActive());
    EXPECT_FALSE(session->workerBusy());
    EXPECT_TRUE(session->goalStalled());
    EXPECT_EQ(session->goalSummary(), "Stopped: the agent exited");
    EXPECT_TRUE(session->output().endsWith("\n[goal] " + kWarning + "the agent exited\n"));
    ASSERT_EQ(session->goalHistory().size(), 1);
    EXPECT_EQ(session->goalHistory().first().outcome, GoalRecord::Outcome::Stalled);
    EXPECT_TRUE(brain.calls().isEmpty());
    tickAt(60);
    EXPECT_TRUE(brain.calls().isEmpty());
    EXPECT_EQ(agent.typedLines().size(), 1) << "only the brief";
    EXPECT_FALSE(watch->shellGotAnyOf({"Keep going"}));
}

// Nine corrections are on offer and nine calls are made, but only eight are typed: the ninth
// decision finds the limit reached and ends the goal.
TEST_F(InteractiveGoalTest, EightCorrectionsAreTypedAndTheNinthStopsTheGoal) {
    startGoal();
    QStringList corrections;
    for (int i = 1; i <= 9; ++i) {
        corrections << QStringLiteral("Correction %1.").arg(i);
        reply(corrections.last());
    }
    // A tick can find the agent still drawing; the goal's end ends the loop.
    for (int tick = 0; session->goalActive() && tick < 40; ++tick) {
        // The tick is worked out anew each round, because the typed correction makes the agent
        // draw again and so restarts its quiet time.
        tickAt(firstTickOnceQuiet());
        ASSERT_TRUE(delivered());
    }
    ASSERT_TRUE(waitUntil([&] { return agent.typedLines().size() == 1 + 8; }))
        << brain.calls().size() << " calls; the agent read: " << agent.typedLines().join(u'|').toStdString() << "\n"
        << session->output().right(600).toStdString();
    EXPECT_EQ(agent.typedLines().mid(1), corrections.mid(0, 8));
    EXPECT_EQ(brain.calls().size(), 9);
    EXPECT_TRUE(session->goalStalled());
    EXPECT_EQ(session->goalSummary(), "Stopped after 8 interventions: goal not converging");
    EXPECT_TRUE(session->output().endsWith("\n[goal] " + kWarning + "stopped after 8 interventions\n"));
    EXPECT_EQ(watch->toAgent().count('\x03'), 1);
    ASSERT_EQ(session->goalHistory().size(), 1);
    EXPECT_EQ(session->goalHistory().first().outcome, GoalRecord::Outcome::Stalled);
}

// The count of failures runs 1, 2, 3, 0, 1, 2, 3 over the first seven calls, and the eighth makes
// four and stops the goal. Without the reset by the good decision, the fifth call would already
// have stopped it.
TEST_F(InteractiveGoalTest, FourUnreadableDecisionsInARowStopTheGoalWithoutARecord) {
    startGoal();
    for (int i = 0; i < 3; ++i) {
        unreadable();
    }
    reply(""); // a good decision resets the count
    for (int i = 0; i < 4; ++i) {
        unreadable();
    }
    // None of these decisions types a correction, so the screen stays quiet and each following
    // tick can be judged without working the time out again.
    double at = firstTickOnceQuiet();
    for (int call = 1; call <= 7; ++call, at += kTick) {
        tickAt(at);
        ASSERT_EQ(brain.calls().size(), call);
        EXPECT_EQ(session->goalActive(), call < 8);
    }
    EXPECT_TRUE(session->goalActive()) << "three failures after the good decision";
    tickAt(at);
    EXPECT_FALSE(session->goalActive());
    EXPECT_TRUE(session->goalStalled());
    EXPECT_EQ(session->goalSummary(), "Stopped: brain could not supervise (is Claude Code available?)");
    EXPECT_TRUE(session->goalHistory().isEmpty());
    EXPECT_EQ(agent.typedLines().size(), 1) << "only the brief";
}

} // namespace
