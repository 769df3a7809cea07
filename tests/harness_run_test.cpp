// The harness end to end: the real application run as a child process on the
// offscreen platform, and window snapshots taken in this process.
#include "Models/HarnessReceiver.h"
#include "Services/HarnessScheduler.h"
#include "Services/ProcessRunner.h"
#include "Views/MainWindow.h"
#include "Views/SnapshotHelper.h"

#include "Services/KeyringSecretStore.h"
#include "Services/Preferences.h"
#include "Services/ProcFS.h"
#include "Services/RemoteConnector.h"
#include "Services/TaskDecomposition.h"
#include "Services/TelegramBridge.h"
#include "support/AddressSanitized.h"
#include "support/FakeAgentTools.h"
#include "support/FakeBotApi.h"
#include "support/KeyringTest.h"
#include "support/LocalDashboardBackend.h"
#include "support/PrivateWindowManager.h"
#include "support/PrivateXvfb.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"
#include "support/XcbTestWindows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using korvane::MainWindow;
using korvane::ProcessRequest;
using korvane::ProcessResult;
using korvane::ProcessRunner;
using korvane::SnapshotHelper;

namespace {

// A private home, configuration and runtime folder for one application run,
// with a shell that prints a line, so a snapshot has something on it.
class AppRun {
public:
    AppRun() {
        QFile bashrc(home_.filePath(QStringLiteral(".bashrc")));
        EXPECT_TRUE(bashrc.open(QIODevice::WriteOnly));
        bashrc.write("echo 'HARNESS RUN: the shell is up'\nPS1='harness$ '\n");
    }

    QString runtimeFolder() const { return runtime_.path(); }
    QString configFolder() const { return config_.path(); }
    QString scratch(const QString &name) const { return scratch_.filePath(name); }

    QString home() const { return home_.path(); }
    // The preferences the application reads and writes.
    QString preferencesPath() const { return config_.filePath(QStringLiteral("korvane/preferences.json")); }

    // `unset` names variables the run goes without, as a launch from
    // another kind of session does.
    ProcessResult run(const QMap<QString, QString> &variables, const QStringList &unset = {}) {
        ProcessRequest request;
        request.program = QStringLiteral(KORVANE_APP_BINARY);
        request.environment = environment(variables, unset).toStringList();
        request.timeout = std::chrono::seconds(120);
        return ProcessRunner::run(request);
    }

    // The same run, in the background.
    void start(QProcess &process, const QMap<QString, QString> &variables, const QStringList &unset = {}) {
        process.setProcessEnvironment(environment(variables, unset));
        process.start(QStringLiteral(KORVANE_APP_BINARY), QStringList());
        EXPECT_TRUE(process.waitForStarted(korvane::test::scaledDeadline(30000)));
    }

private:
    QProcessEnvironment environment(const QMap<QString, QString> &variables, const QStringList &unset) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : environment.keys()) {
            if (name.startsWith(QStringLiteral("KORVANE_"))) {
                environment.remove(name);
            }
        }
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
            environment.insert(it.key(), it.value());
        }
        environment.insert(QStringLiteral("PATH"), home_.path() + QStringLiteral("/.local/bin:/usr/bin:/bin"));
        for (const QString &name : unset) {
            environment.remove(name);
        }
        return environment;
    }

    QTemporaryDir home_;
    QTemporaryDir config_;
    QTemporaryDir runtime_;
    QTemporaryDir scratch_;
};

// Whether the picture holds more than one colour: drawn content, not an
// empty surface.
bool hasDrawnContent(const QImage &image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) {
                return true;
            }
        }
    }
    return false;
}

std::string describe(const ProcessResult &result) {
    return "outcome " + std::to_string(static_cast<int>(result.outcome)) + ", exit " + std::to_string(result.exitCode) +
           ", stderr: " + result.standardError.toStdString();
}

} // namespace

TEST(HarnessRun, PlainRunSnapshotsTheWindowAndQuits) {
    AppRun app;
    const QString shot = app.scratch(QStringLiteral("window.png"));
    // Long enough for the shell to print its first line.
    const ProcessResult result =
        app.run({{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_SNAPSHOT", shot}, {"KORVANE_SNAP_DELAY", "4"}});
    EXPECT_TRUE(result.succeeded()) << describe(result);
    const QImage image(shot, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), MainWindow::kDefaultSize);
    EXPECT_TRUE(hasDrawnContent(image));
}

TEST(HarnessRun, GoalRunWritesItsNumberedSeriesAndQuits) {
    const struct {
        const char *label;
        bool folderGiven;
    } cases[] = {{"KORVANE_SNAPDIR with a trailing slash", true}, {"default: the private runtime folder", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        AppRun app;
        QMap<QString, QString> variables = {{"KORVANE_TEST_HARNESS", "1"},
                                            {"KORVANE_GOAL", "ship the landing page"},
                                            {"KORVANE_SNAP_INTERVAL", "0.05"},
                                            {"KORVANE_SNAPSHOT", app.scratch(QStringLiteral("plain.png"))}};
        QString folder = app.runtimeFolder() + QStringLiteral("/korvane");
        if (c.folderGiven) {
            folder = app.scratch(QStringLiteral("series"));
            ASSERT_TRUE(QDir().mkpath(folder));
            variables.insert(QStringLiteral("KORVANE_SNAPDIR"), folder + u'/');
        }
        const ProcessResult result = app.run(variables);
        EXPECT_TRUE(result.succeeded()) << describe(result);
        for (int number = 1; number <= korvane::harness::kGoalSnapshotCount; ++number) {
            const QString path = korvane::harness::goalSnapshotPath(folder, number);
            const QImage image(path, "PNG");
            EXPECT_EQ(image.size(), MainWindow::kDefaultSize) << path.toStdString();
        }
        EXPECT_FALSE(QFile::exists(korvane::harness::goalSnapshotPath(folder, 31)));
        // A goal run reads no plain-run variable.
        EXPECT_FALSE(QFile::exists(app.scratch(QStringLiteral("plain.png"))));
    }
}

// A goal run quits after its thirty snapshots, which would bound how long
// the worker may take: two minutes apart, they make the run outlast any
// worker, and the test quits it once the worker's work has been judged.
constexpr const char *kWorkerRunSnapInterval = "120";

TEST(HarnessRun, ARealGoalRunsItsWorkerInTheFolderUntilTheTestCommandPasses) {
    AppRun app;
    korvane::test::FakeAgentFolder tools;
    const QString worker = tools.writeTool(QStringLiteral("bin/claude"), QStringLiteral("claude"),
                                           "printf 'made by the worker\\n' > done.txt\n");
    ASSERT_TRUE(QDir(app.home()).mkpath(QStringLiteral(".local/bin")));
    ASSERT_TRUE(QFile::link(worker, app.home() + QStringLiteral("/.local/bin/claude")));
    const QString folder = app.scratch(QStringLiteral("project"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString debugLog = app.scratch(QStringLiteral("debug.log"));

    QProcess process;
    app.start(process, {{"KORVANE_TEST_HARNESS", "1"},
                        {"KORVANE_GOAL", "write done.txt"},
                        {"KORVANE_WORKDIR", folder},
                        {"KORVANE_TESTCMD_GOAL", "test -f done.txt"},
                        {"KORVANE_DEBUGLOG", debugLog},
                        {"KORVANE_SNAP_INTERVAL", kWorkerRunSnapInterval}});
    const QString judged = QStringLiteral("[eval] iter 1: ");
    const auto log = [&] { return QString::fromUtf8(korvane::test::readFile(debugLog)); };
    EXPECT_TRUE(korvane::test::waitUntil([&] { return log().contains(judged); }, 60000))
        << "the worker's work was never judged:\n"
        << log().toStdString();
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(korvane::test::scaledDeadline(30000)));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    EXPECT_EQ(korvane::test::readFile(folder + QStringLiteral("/done.txt")), "made by the worker\n");
    const QStringList lines = log().split(u'\n');
    const QStringList expected{
        "[start] goal=write done.txt dir=" + folder + " testCmd=test -f done.txt ptyRunning=",
        "[eval] iter 0: 0/0 passing \u2192 0%",
        "[dispatch] iter 1: fix failing tests",
        "[worker-done] iter 1 sentinel file seen",
        "[eval] iter 1: 0/0 passing \u2192 100%",
    };
    qsizetype at = 0;
    for (const QString &line : expected) {
        while (at < lines.size() && !lines.at(at).contains(line)) {
            ++at;
        }
        EXPECT_LT(at, lines.size()) << "missing, or out of order: " << line.toStdString() << "\nin:\n"
                                    << lines.join(u'\n').toStdString();
    }
}

class WindowSnapshot : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("shot.png"));
};

TEST_F(WindowSnapshot, WritesThePictureOfTheVisibleWindowOverAnyOldFile) {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("not a picture");
    old.close();

    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, korvane::test::scaledDeadline(5000)));
    SnapshotHelper::snapshot(path);
    const QImage image(path, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), window.size() * window.devicePixelRatio());
}

TEST_F(WindowSnapshot, WritesNothingWithoutAWindowOrAWritablePath) {
    // A popup is not the application's window.
    QWidget popup(nullptr, Qt::Popup);
    popup.resize(200, 100);
    popup.show();
    SnapshotHelper::snapshot(path);
    EXPECT_FALSE(QFile::exists(path));
    popup.hide();

    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, korvane::test::scaledDeadline(5000)));
    const QString unreachable = folder.filePath(QStringLiteral("missing/shot.png"));
    SnapshotHelper::snapshot(unreachable);
    EXPECT_FALSE(QFile::exists(unreachable));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

namespace {

// The application with an agent at work in its terminal: the home's .bashrc
// starts the fake agent, whose screen shows a working agent, so the
// application asks the same tool, headless, for a summary; that call sleeps
// in a child process of its own, as a real tool's work does.
class AppWithBrainCall : public ::testing::Test {
protected:
    // The agent starts from the shell's start-up file: each run types
    // (nothing) to take the window past the home page to the shell.
    void SetUp() override {
        QDir(app.home()).mkpath(QStringLiteral(".local/bin"));
        ASSERT_TRUE(QFile::link(brain.path(), app.home() + QStringLiteral("/.local/bin/claude")));
        QFile bashrc(app.home() + QStringLiteral("/.bashrc"));
        ASSERT_TRUE(bashrc.open(QIODevice::WriteOnly | QIODevice::Append));
        bashrc.write("claude\n");
        // Every call draws a working agent and keeps at it: the agent in the
        // terminal, and the summary call, whose words never matter here.
        brain.setDefaultReply({"\xe2\x9c\xbb Thinking\xe2\x80\xa6 (esc to interrupt)\n", 120, 0});
    }

    // The summary call: the first headless one.
    std::optional<korvane::test::FakeBrain::Call> startedSummaryCall() const {
        const QList<korvane::test::FakeBrain::Call> calls = brain.calls();
        const auto summary = std::find_if(
            calls.begin(), calls.end(), [](const auto &call) { return call.arguments.contains(QStringLiteral("-p")); });
        return summary == calls.end() ? std::nullopt : std::optional(*summary);
    }

    // The summary call, once it runs.
    std::optional<korvane::test::FakeBrain::Call> summaryCall() const {
        std::optional<korvane::test::FakeBrain::Call> call;
        korvane::test::waitUntil([&] { return (call = startedSummaryCall()).has_value(); }, 60000);
        return call;
    }

public:
    // Nothing of the call is left: neither it nor anything in its group.
    static bool callGone(const korvane::test::FakeBrain::Call &call) {
        const auto members = korvane::procfs::processGroupMembers(pid_t(call.pid));
        return korvane::test::processGone(pid_t(call.pid)) &&
               std::all_of(members.begin(), members.end(), [](const auto &member) { return member.hasEnded(); });
    }

protected:
    AppRun app;
    korvane::test::FakeAgentFolder tools;
    korvane::test::FakeBrain brain{tools};
};

} // namespace

TEST_F(AppWithBrainCall, QuitEndsTheCallAndAllItStarted) {
    // The run quits after its snapshot, which must come after the summary
    // call has started: a few seconds on an idle machine, over 20 s on two
    // busy cores. A run that quit before the call is tried again with three
    // times the delay, so an idle machine is not kept waiting for a busy
    // one's.
    for (int snapDelaySeconds = 8;; snapDelaySeconds *= 3) {
        QProcess process;
        app.start(process, {{"KORVANE_TEST_HARNESS", "1"},
                            {"KORVANE_TYPE", ""},
                            {"KORVANE_SNAPSHOT", app.scratch(QStringLiteral("shot.png"))},
                            {"KORVANE_SNAP_DELAY", QString::number(snapDelaySeconds)}});
        ASSERT_TRUE(process.waitForFinished(korvane::test::scaledDeadline(snapDelaySeconds * 1000 + 60000)));
        if (const auto call = startedSummaryCall()) {
            EXPECT_TRUE(korvane::test::waitUntil([&] { return callGone(*call); }));
            return;
        }
        ASSERT_LT(snapDelaySeconds, 72) << "no summary call";
    }
}

// SIGTERM quits the ordinary way; SIGKILL leaves nothing to the
// application, and the parent-death signal and the reaper do it.
class AppSignalled : public AppWithBrainCall, public ::testing::WithParamInterface<int> {};

TEST_P(AppSignalled, EndsTheCallAndAllItStarted) {
    QProcess process;
    app.start(process, {{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_TYPE", ""}});
    const auto call = summaryCall();
    ASSERT_TRUE(call) << "no summary call";
    ::kill(pid_t(process.processId()), GetParam());
    ASSERT_TRUE(process.waitForFinished(korvane::test::scaledDeadline(30000)));
    EXPECT_TRUE(korvane::test::waitUntil([&] { return callGone(*call); }));
}

INSTANTIATE_TEST_SUITE_P(Signals, AppSignalled, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto &info) { return info.param == SIGTERM ? "SIGTERM" : "SIGKILL"; });

// Each instance writes its shell integration into folders of its own, and
// leaves none behind when it quits.
TEST(HarnessRun, TwoInstancesNeverShareAnIntegrationFolderAndLeaveNoneBehind) {
    AppRun first;
    QProcess one, two;
    // Typing nothing is enough to take each run past the home page to its
    // shell. Each quits once both folders were seen. One copy runs per
    // settings file: the second has settings of its own.
    AppRun second;
    first.start(one, {{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_TYPE", ""}, {"XDG_RUNTIME_DIR", first.runtimeFolder()}});
    first.start(two, {{"KORVANE_TEST_HARNESS", "1"},
                      {"KORVANE_TYPE", ""},
                      {"XDG_CONFIG_HOME", second.configFolder()},
                      {"XDG_RUNTIME_DIR", first.runtimeFolder()}});
    const QString root = first.runtimeFolder() + QStringLiteral("/korvane/korvane-shellintegration");
    const auto folders = [&] { return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };
    ASSERT_TRUE(korvane::test::waitUntil([&] { return folders().size() >= 2; }, 30000))
        << folders().join(' ').toStdString();
    QSet<QString> owners;
    for (const QString &folder : folders()) {
        owners.insert(folder.section(u'-', 1, 1));
    }
    EXPECT_TRUE(owners.contains(QString::number(one.processId())));
    EXPECT_TRUE(owners.contains(QString::number(two.processId())));
    for (QProcess *process : {&one, &two}) {
        ::kill(pid_t(process->processId()), SIGTERM);
        ASSERT_TRUE(process->waitForFinished(korvane::test::scaledDeadline(60000)));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    }
    EXPECT_EQ(folders(), QStringList());
}

// The harness's autonomous run: the application attaches its terminal, has
// the brain plan the harness's instruction, and kicks the agent off in the
// terminal; the agent's work outlives the run, and quitting ends it all.
TEST(HarnessRun, StartAFKPlansTheWorkAndQuittingLeavesNoBrainOrAgentBehind) {
    AppRun app;
    korvane::test::FakeAgentFolder tools;
    korvane::test::FakeBrain brain{tools};
    brain.addReply({korvane::test::resultEnvelope(
                        R"([{"title":"Summary","instruction":"Write the knowledge-transfer summary."}])", 10, 10, 0),
                    0, 0});
    // Every later call (the agent the kick-off starts, the baseline's and
    // the passes' questions) is still at work when the application quits.
    brain.setDefaultReply({"", 120, 0});
    ASSERT_TRUE(QDir(app.home()).mkpath(QStringLiteral(".local/bin")));
    ASSERT_TRUE(QFile::link(brain.path(), app.home() + QStringLiteral("/.local/bin/claude")));

    QProcess process;
    app.start(process, {{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_START_AFK", "1"}});
    // The agent the kick-off starts in the terminal is the call without a
    // prompt flag.
    const auto agentStarted = [&] {
        const QList<korvane::test::FakeBrain::Call> calls = brain.calls();
        return std::any_of(calls.begin(), calls.end(),
                           [](const auto &call) { return !call.arguments.contains(QStringLiteral("-p")); });
    };
    ASSERT_TRUE(korvane::test::waitUntil(agentStarted, 60000)) << "no agent";
    const korvane::test::FakeBrain::Call decomposition = brain.calls().first();
    EXPECT_EQ(decomposition.arguments.value(0), "-p");
    EXPECT_EQ(decomposition.arguments.value(1),
              korvane::SequentialTaskPlan::decomposePrompt(korvane::HarnessReceiver::kAFKInstruction));
    // Quit while the agent is at work; the signal quits as a harness run's
    // last snapshot does.
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(korvane::test::scaledDeadline(60000)));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    const QList<korvane::test::FakeBrain::Call> calls = brain.calls();
    for (const korvane::test::FakeBrain::Call &call : calls) {
        EXPECT_TRUE(korvane::test::waitUntil([&] { return AppWithBrainCall::callGone(call); }, 5000))
            << call.arguments.join(u' ').left(80).toStdString();
    }
}

namespace {

// Every process still running with `home` as its HOME: what an application
// run in that home started, and whatever those started in turn.
QList<pid_t> runningWithHome(const QString &home) {
    QList<pid_t> found;
    const QString entry = QStringLiteral("HOME=") + home;
    for (const korvane::procfs::ProcessEntry &process : korvane::procfs::processTable()) {
        if (!process.hasEnded() &&
            korvane::test::splitNul(korvane::test::readFile(QStringLiteral("/proc/%1/environ").arg(process.pid)))
                .contains(entry)) {
            found.append(process.pid);
        }
    }
    return found;
}

// The running processes of that home whose command line starts so.
QList<pid_t> runningWithHome(const QString &home, const QStringList &commandStart) {
    QList<pid_t> found;
    for (const pid_t pid : runningWithHome(home)) {
        const auto arguments = korvane::procfs::commandLine(pid);
        if (arguments && arguments->mid(0, commandStart.size()) == commandStart) {
            found.append(pid);
        }
    }
    return found;
}

bool ignoresHangUp(pid_t pid) {
    for (const QByteArray &line : korvane::test::readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("SigIgn:")) {
            return line.mid(7).trimmed().toULongLong(nullptr, 16) & (quint64(1) << (SIGHUP - 1));
        }
    }
    return false;
}

// The leak check at a sanitized program's exit takes its own while. A wait
// on a silent peer lasts seconds (a closing handshake's grace, the join of a
// network thread), where the quit itself takes a fraction of one; the
// sanitized run it is looked for in checks no leaks.
#if defined(KORVANE_ADDRESS_SANITIZED)
constexpr qint64 kQuitBoundMs = 10000;
constexpr qint64 kSilentPeersQuitBoundMs = 4500;
#else
constexpr qint64 kQuitBoundMs = 5000;
constexpr qint64 kSilentPeersQuitBoundMs = 3000;
#endif

// Quits the application with SIGTERM: how long it took to exit, in
// milliseconds; none when it did not within a minute.
std::optional<qint64> quitOnSigterm(QProcess &process) {
    QElapsedTimer quitting;
    quitting.start();
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(korvane::test::scaledDeadline(60000))) {
        return std::nullopt;
    }
    return quitting.elapsed();
}

// The chat bot's settings for an application run: its token and allowed
// chat in the home's settings files, its Bot API at `apiBase`.
void configureChatBot(const AppRun &app, korvane::Preferences &preferences, const QString &apiBase) {
    preferences.setString(QString::fromLatin1(korvane::TelegramBridge::kApiBaseKey), apiBase);
    const QString settings = app.home() + QStringLiteral("/.zuzoruvi-dovuvodi");
    ASSERT_TRUE(QDir().mkpath(settings));
    for (const auto &[name, content] :
         {std::pair{".telegram-token", "123456:quit-test-bot"}, std::pair{".telegram-chat-id", "4242"}}) {
        QFile file(settings + u'/' + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
}

} // namespace

// A real quit on SIGTERM, with a real hub: nothing it waits for is left to
// background work, and nothing the application started outlives it. In the
// slow home every start-up file sleeps 30 s, so the terminal's shell and
// each login shell that the agent-tool detection asks (no tool lies at a
// candidate path) are still reading them at the quit; waiting for those
// would take many seconds. In the other, the terminal runs a program that
// ignores the hang-up, which is killed once the grace has passed, after the
// terminals are gone.
TEST(AppQuit, EndsWhatBackgroundWorkAndTerminalsStartedWithoutWaitingForThem) {
    const struct {
        const char *label;
        QByteArray startUpFiles;
        QMap<QString, QString> variables;
        QStringList awaited; // the command line of what must run before the quit
        int awaitedCount;
    } cases[] = {
        {"start-up files that sleep 30 s", "sleep 30\n", {{"KORVANE_TYPE", ""}}, {"sleep", "30"}, 2},
        {"a terminal program that ignores the hang-up",
         "PS1='quit$ '\n",
         {{"KORVANE_TESTCMD", "(trap '' HUP; sleep 1002)"}, {"KORVANE_CMD_DELAY", "0.5"}},
         {"sleep", "1002"},
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        AppRun app;
        for (const char *name : {".bash_profile", ".profile", ".bashrc"}) {
            QFile file(app.home() + u'/' + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.startUpFiles);
        }
        QMap<QString, QString> variables = c.variables;
        variables.insert(QStringLiteral("KORVANE_TEST_HARNESS"), QStringLiteral("1"));
        QProcess process;
        app.start(process, variables);
        ASSERT_TRUE(korvane::test::waitUntil(
            [&] { return runningWithHome(app.home(), c.awaited).size() >= c.awaitedCount; }, 60000))
            << "never ran: " << c.awaited.join(u' ').toStdString();
        const QList<pid_t> awaited = runningWithHome(app.home(), c.awaited);
        if (c.awaited.contains(QStringLiteral("1002"))) {
            EXPECT_TRUE(ignoresHangUp(awaited.first()));
        }

        const std::optional<qint64> quitMs = quitOnSigterm(process);
        ASSERT_TRUE(quitMs);
        // The quit takes the 2 s grace at most; waiting on the login shells'
        // start-up files would take their 4 s deadline, each of the three.
        EXPECT_LT(*quitMs, korvane::test::scaledDeadline(int(kQuitBoundMs)));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        // What was killed last may take a moment to be gone.
        EXPECT_TRUE(korvane::test::waitUntil([&] { return runningWithHome(app.home()).isEmpty(); }))
            << "left behind: " << runningWithHome(app.home()).size();
        for (const pid_t pid : runningWithHome(app.home())) {
            ::kill(pid, SIGKILL);
        }
    }
}

namespace {

// The application signed in to a dashboard of the test's own, its chat bot
// linked to a Bot API of the test's own, both gone silent: the realtime
// service answered the join and then nothing, the Bot API answered the
// backlog and then holds every poll open. The saved dashboard sign-in lives
// in a real keyring, as the application keeps it.
class AppQuitWithSilentPeers : public korvane::test::KeyringTest {
protected:
    void SetUp() override {
        KeyringTest::SetUp();
        const std::unique_ptr<korvane::Preferences> preferences =
            korvane::Preferences::createWithFile(app.preferencesPath());
        dashboard.configure(*preferences);
        configureChatBot(app, *preferences, bot.baseAddress());
        ASSERT_EQ(korvane::KeyringSecretStore().storeNow(
                      QString::fromLatin1(korvane::RemoteConnector::kSessionAccount),
                      R"({"refresh":"refresh-1","email":"ada@example.com","uid":"user-42"})"),
                  korvane::SecretStatus::Done);
    }

    // Starts the application and waits until both peers went silent on it.
    void startAndSilence(QProcess &process) {
        QMap<QString, QString> variables{{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_CONNECT_TELEGRAM", "1"}};
#if defined(KORVANE_ADDRESS_SANITIZED)
        // The leak check at a sanitized program's exit takes seconds of its
        // own, which would hide the waits looked for here.
        variables.insert(QStringLiteral("ASAN_OPTIONS"),
                         qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":detect_leaks=0"));
#endif
        app.start(process, variables);
        ASSERT_TRUE(korvane::test::waitUntil(
            [&] { return !dashboard.realtime.framesWithEvent(QStringLiteral("phx_join")).isEmpty(); }, 60000))
            << "the dashboard was never joined";
        dashboard.realtime.setSilent(true);
        ASSERT_TRUE(korvane::test::waitUntil([&] { return !bot.updateRequests().isEmpty(); }, 60000))
            << "the chat bot never asked for its backlog";
        bot.setSilent(true);
        ASSERT_TRUE(korvane::test::waitUntil([&] { return bot.unansweredRequestCount() > 0; }, 60000))
            << "the chat bot never polled";
        EXPECT_TRUE(dashboard.realtime.hasOpenConnection());
    }

    AppRun app;
    korvane::test::LocalDashboardBackend dashboard;
    korvane::test::FakeBotApi bot;
};

} // namespace

// The test's event loop does not run while it waits for the exit, so
// neither peer answers anything then, not even the closing handshake: as a
// service on the far side of a dropped route.
TEST_F(AppQuitWithSilentPeers, TheQuitWaitsOnNeitherPeer) {
    QProcess process;
    startAndSilence(process);
    const std::optional<qint64> quitMs = quitOnSigterm(process);
    ASSERT_TRUE(quitMs);
    EXPECT_LT(*quitMs, korvane::test::scaledDeadline(int(kSilentPeersQuitBoundMs)));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

// The chat bot's Bot API is named by its host, and the name resolver stops
// answering as the bot first asks for it: the lookup hangs for a minute,
// and the quit waits on none of it.
TEST(AppQuit, WaitsOnNoNameLookupThatGetsNoAnswer) {
    AppRun app;
    korvane::test::FakeBotApi bot;
    configureChatBot(app, *korvane::Preferences::createWithFile(app.preferencesPath()),
                     bot.baseAddress().replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost")));
    const QString lookupStarted = app.scratch(QStringLiteral("lookup-started"));
    QProcess process;
    app.start(process, {{"KORVANE_TEST_HARNESS", "1"},
                        {"KORVANE_CONNECT_TELEGRAM", "1"},
                        {"LD_PRELOAD", QStringLiteral(KORVANE_SILENT_RESOLVER)},
                        {"KORVANE_SILENT_RESOLVER_MARK", lookupStarted}});
    ASSERT_TRUE(korvane::test::waitUntil([&] { return QFile::exists(lookupStarted); }, 60000))
        << "the chat bot never looked its server up";
    const std::optional<qint64> quitMs = quitOnSigterm(process);
    ASSERT_TRUE(quitMs);
    EXPECT_LT(*quitMs, korvane::test::scaledDeadline(int(kQuitBoundMs)));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(bot.updateRequests().isEmpty());
}

namespace {

// The most memory the process has held so far, in bytes; none once it is gone.
std::optional<qint64> peakMemory(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return std::nullopt;
}

// Far above what the application takes to draw its window and a shell;
// reading a file that never ends passes it within seconds.
constexpr qint64 kBoundedMemory = qint64(1) << 30;

} // namespace

// Shell histories and the chat bot's settings files that never end, as links
// to /dev/zero or as pipes no one writes: the window is still drawn, memory
// stays bounded and the quit comes as promptly as ever.
TEST(AppHome, FilesThatNeverEndLeaveTheWindowDrawnMemoryBoundedAndTheQuitPrompt) {
    const struct {
        const char *label;
        std::function<bool(const QString &)> plant;
    } cases[] = {
        {"links to /dev/zero", [](const QString &path) { return QFile::link(QStringLiteral("/dev/zero"), path); }},
        {"pipes without a writer",
         [](const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        AppRun app;
        ASSERT_TRUE(QDir(app.home()).mkpath(QStringLiteral(".zuzoruvi-dovuvodi")));
        for (const char *name : {".bash_history", ".zsh_history", ".history", ".zuzoruvi-dovuvodi/.telegram-token",
                                 ".zuzoruvi-dovuvodi/.telegram-chat-id"}) {
            const QString path = app.home() + u'/' + QLatin1String(name);
            QFile::remove(path);
            ASSERT_TRUE(c.plant(path)) << name;
        }
        const QString shot = app.scratch(QStringLiteral("window.png"));
        QProcess process;
        // Typing nothing takes the run past the home page to its terminal,
        // whose history is read.
        app.start(process, {{"KORVANE_TEST_HARNESS", "1"},
                            {"KORVANE_TYPE", ""},
                            {"KORVANE_SNAPSHOT", shot},
                            {"KORVANE_SNAP_DELAY", "4"}});
        qint64 peak = 0;
        const qint64 pid = process.processId();
        const bool drawn = korvane::test::waitUntil(
            [&] {
                peak = std::max(peak, peakMemory(pid).value_or(0));
                return QFile::exists(shot);
            },
            60000);
        EXPECT_TRUE(drawn) << "the window was never drawn";
        // The run quits by itself once its picture is taken.
        QElapsedTimer quitting;
        quitting.start();
        const bool quit = korvane::test::waitUntil(
            [&] {
                peak = std::max(peak, peakMemory(pid).value_or(0));
                return process.state() == QProcess::NotRunning;
            },
            drawn ? int(kQuitBoundMs) : 1000);
        EXPECT_TRUE(quit) << "still running " << quitting.elapsed() << " ms after its picture";
        EXPECT_LT(peak, kBoundedMemory);
        if (!quit) {
            process.kill();
            process.waitForFinished();
            continue;
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        const QImage image(shot, "PNG");
        EXPECT_TRUE(!image.isNull() && hasDrawnContent(image));
    }
}

namespace {

const QByteArray kSingleCopySettings = R"({"korvane.alertsEnabled": false, "korvane.hasOnboarded": true})";

// The socket a running copy names in the lock beside its settings; empty
// until it has named one.
QString announcedSocket(const AppRun &app) {
    const QByteArray content = korvane::test::readFile(app.preferencesPath() + QStringLiteral(".lock"));
    return content.endsWith('\n') ? QString::fromLocal8Bit(content.chopped(1)) : QString();
}

bool writeSingleCopySettings(const AppRun &app) {
    QDir().mkpath(QFileInfo(app.preferencesPath()).absolutePath());
    QFile file(app.preferencesPath());
    return file.open(QIODevice::WriteOnly) && file.write(kSingleCopySettings) == kSingleCopySettings.size();
}

// Settings past the first run, and a running copy on them (started with
// `variables` as well, without `unset`): ready once it listens for later
// launches at the socket it names.
bool startFirstCopy(AppRun &app, QProcess &first, const QMap<QString, QString> &variables,
                    const QStringList &unset = {}) {
    if (!writeSingleCopySettings(app)) {
        return false;
    }
    QMap<QString, QString> all = variables;
    all.insert(QStringLiteral("KORVANE_TEST_HARNESS"), QStringLiteral("1"));
    app.start(first, all, unset);
    return korvane::test::waitUntil(
        [&] {
            const QString socket = announcedSocket(app);
            return !socket.isEmpty() && QFileInfo(socket).exists();
        },
        60000);
}

bool endsOnSigterm(QProcess &process) {
    ::kill(pid_t(process.processId()), SIGTERM);
    return process.waitForFinished(korvane::test::scaledDeadline(60000)) &&
           process.exitStatus() == QProcess::NormalExit;
}

} // namespace

// Two launches on one home from whatever sessions: a desktop's runtime
// folder, another one (ssh, su) or none at all. The second reaches the
// running copy and ends at once, without a window or a write of its own;
// once the running copy is gone, even killed, the next launch runs.
TEST(SingleCopy, ASecondLaunchOnTheSameHomeReachesTheFirstFromAnySession) {
    enum class Runtime { desktop, another, none };
    const struct {
        const char *why;
        Runtime first;
        Runtime second;
    } rows[] = {
        {"both in the desktop session", Runtime::desktop, Runtime::desktop},
        {"the second from another session", Runtime::desktop, Runtime::another},
        {"the second without a runtime folder", Runtime::desktop, Runtime::none},
        {"the first without a runtime folder", Runtime::none, Runtime::another},
    };
    bool killedOnce = false;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        AppRun app;
        QTemporaryDir another;
        const auto session = [&](Runtime runtime, QMap<QString, QString> variables, QStringList &unset) {
            if (runtime == Runtime::another) {
                variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), another.path());
            } else if (runtime == Runtime::none) {
                unset.append(QStringLiteral("XDG_RUNTIME_DIR"));
            }
            return variables;
        };
        QStringList firstUnset;
        QProcess first;
        ASSERT_TRUE(startFirstCopy(app, first, session(row.first, {}, firstUnset), firstUnset))
            << "the first copy never listened";
        if (row.first == Runtime::desktop) {
            EXPECT_TRUE(announcedSocket(app).startsWith(app.runtimeFolder() + QStringLiteral("/korvane/")))
                << announcedSocket(app).toStdString();
        }

        const QString secondShot = app.scratch(QStringLiteral("second.png"));
        QStringList secondUnset;
        const QMap<QString, QString> second = session(
            row.second, {{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_SNAPSHOT", secondShot}, {"KORVANE_SNAP_DELAY", "1"}},
            secondUnset);
        QElapsedTimer launching;
        launching.start();
        const ProcessResult ended = app.run(second, secondUnset);
        EXPECT_TRUE(ended.succeeded()) << describe(ended);
        EXPECT_LT(launching.elapsed(), korvane::test::scaledDeadline(int(kQuitBoundMs)))
            << "the second launch did not end at once";
        EXPECT_FALSE(QFile::exists(secondShot)) << "the second launch drew a window of its own";
        EXPECT_EQ(first.state(), QProcess::Running);
        EXPECT_EQ(korvane::test::readFile(app.preferencesPath()), kSingleCopySettings);

        if (killedOnce) {
            EXPECT_TRUE(endsOnSigterm(first));
            continue;
        }
        killedOnce = true;
        // Killed, the first copy leaves its socket behind and its lock
        // naming it.
        first.kill();
        ASSERT_TRUE(first.waitForFinished(60000));
        const QString thirdShot = app.scratch(QStringLiteral("third.png"));
        const ProcessResult third =
            app.run({{"KORVANE_TEST_HARNESS", "1"}, {"KORVANE_SNAPSHOT", thirdShot}, {"KORVANE_SNAP_DELAY", "2"}});
        EXPECT_TRUE(third.succeeded()) << describe(third);
        EXPECT_TRUE(QFile::exists(thirdShot)) << "the launch after the first copy died did not run";
    }
}

// A running copy a launch cannot reach, here one whose lock names a link to
// a socket (planted in the settings folder): the launch sends nothing
// there, says in its window that another copy holds these settings, writes
// nothing, and ends when the window is closed.
TEST(SingleCopy, ALaunchThatCannotReachTheRunningCopySaysSoInItsWindowAndWritesNothing) {
    korvane::test::PrivateXvfb xvfb;
    ASSERT_TRUE(xvfb.started());
    korvane::test::ScopedEnvironment display;
    display.set("DISPLAY", xvfb.display().toLatin1());
    korvane::test::PrivateWindowManager manager;
    ASSERT_TRUE(manager.running()) << "openbox did not take the screen";

    AppRun app;
    ASSERT_TRUE(writeSingleCopySettings(app));
    const QString hidden = app.scratch(QStringLiteral("hidden"));
    ASSERT_TRUE(QDir().mkpath(hidden));
    ASSERT_EQ(::chmod(QFile::encodeName(hidden).constData(), 0700), 0);
    QLocalServer target;
    ASSERT_TRUE(target.listen(hidden + QStringLiteral("/target")));
    ASSERT_TRUE(QFile::link(hidden + QStringLiteral("/target"), hidden + QStringLiteral("/link")));
    const QByteArray lockName = QFile::encodeName(app.preferencesPath() + QStringLiteral(".lock"));
    const int lock = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    const QByteArray planted = QFile::encodeName(hidden + QStringLiteral("/link")) + '\n';
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::write(lock, planted.constData(), size_t(planted.size())), planted.size());
    const QString settingsFolder = QFileInfo(app.preferencesPath()).absolutePath();
    const auto entries = [&] {
        return QDir(app.configFolder())
                   .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot) +
               QDir(settingsFolder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList before = entries();

    QProcess launch;
    app.start(launch, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", xvfb.display()}});
    quint64 window = 0;
    ASSERT_TRUE(korvane::test::waitUntil(
        [&] {
            window = manager.activeWindow();
            return window != 0 &&
                   manager.windowTitle(window).contains(QStringLiteral("Another copy of Korvane holds these settings"));
        },
        60000))
        << "no window says so: " << manager.windowTitle(window).toStdString();
    EXPECT_EQ(launch.state(), QProcess::Running);

    manager.close(window);
    ASSERT_TRUE(launch.waitForFinished(korvane::test::scaledDeadline(30000))) << "closing the window did not end it";
    EXPECT_EQ(launch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launch.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(launch.readAllStandardError());
    EXPECT_TRUE(said.contains(hidden + QStringLiteral("/link is not a socket of yours in a private folder")))
        << said.toStdString();
    EXPECT_FALSE(target.waitForNewConnection(0)) << "the launch connected to the planted socket";
    EXPECT_EQ(korvane::test::readFile(app.preferencesPath()), kSingleCopySettings);
    EXPECT_EQ(entries(), before);
    ::close(lock);
}

// On a desktop (an X server of the test's own, with a window manager): the
// running copy's window lies behind another that has the focus; a second
// launch brings it forward, with the focus.
TEST(SingleCopy, ASecondLaunchBringsTheFirstWindowForward) {
    korvane::test::PrivateXvfb xvfb;
    ASSERT_TRUE(xvfb.started());
    korvane::test::ScopedEnvironment display;
    display.set("DISPLAY", xvfb.display().toLatin1());
    korvane::test::PrivateWindowManager manager;
    ASSERT_TRUE(manager.running()) << "openbox did not take the screen";
    const QMap<QString, QString> onTheDesktop = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", xvfb.display()}};

    AppRun app;
    QProcess first;
    ASSERT_TRUE(startFirstCopy(app, first, onTheDesktop)) << "the first copy never listened";
    quint64 appWindow = 0;
    ASSERT_TRUE(korvane::test::waitUntil(
        [&] {
            appWindow = manager.activeWindow();
            return appWindow != 0 && manager.focusedWindow() == appWindow;
        },
        60000))
        << "the window never took the focus";

    korvane::test::XcbTestWindows others;
    ASSERT_TRUE(others.connected());
    const quint32 other = others.open({QStringLiteral("OtherApp"), QStringLiteral("Another application"),
                                       QSize(1280, 800), QPoint(0, 0), std::nullopt, 0x20a040});
    ASSERT_TRUE(korvane::test::waitUntil([&] {
        return manager.activeWindow() == other && manager.focusedWindow() == other;
    })) << "the other window did not take the focus";

    const ProcessResult second = app.run(onTheDesktop);
    EXPECT_TRUE(second.succeeded()) << describe(second);
    EXPECT_TRUE(korvane::test::waitUntil([&] {
        return manager.activeWindow() == appWindow && manager.focusedWindow() == appWindow;
    })) << "the first window was not brought forward";
    first.kill();
    first.waitForFinished(60000);
}
