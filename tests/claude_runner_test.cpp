/*
 * Checks how a prompt is run through a command-line agent as a child process, and how the reply,
 * its usage and any failure reach the caller and the log. A shell script poses as the tool, a
 * runner starts it, and the test waits for the future, then compares the reply with the entry in
 * the shared console and with files the script left behind. The console serves the whole process
 * and entries are found by prompt, so a test needs prompts of its own or must clear the calls.
 */
#include "Services/ClaudeRunner.h"

#include "Services/ProcFS.h"
#include "Services/RuntimeDirectory.h"
#include "support/FakeAgentTools.h"
#include "support/ProcessWaits.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <csignal>

using korvane::BrainActivity;
using korvane::BrainCall;
using korvane::BrainConsole;
using korvane::BrainUsage;
using korvane::ClaudeRunner;
using korvane::CLIProvider;
using korvane::test::FakeAgentFolder;
using korvane::test::printExactly;
using korvane::test::processGone;
using korvane::test::resultEnvelope;
using korvane::test::waitUntil;
using korvane::testing::waitUntilEnded;
using namespace std::chrono_literals;

namespace {

// Records what a runner reports, from whichever thread it reports.
class ActivityLog {
public:
    // The returned function holds a plain pointer to this log, so the log has to live until the
    // last report has come in.
    korvane::BrainActivityListener listener() {
        return [this](const BrainActivity &activity) {
            QMutexLocker lock(&mutex_);
            events_.append(activity);
        };
    }
    // Returns a copy made under the lock, so a test can look through it while a runner still
    // reports.
    QList<BrainActivity> events() const {
        QMutexLocker lock(&mutex_);
        return events_;
    }

private:
    // Mutable because events() is const and still has to lock.
    mutable QMutex mutex_;
    QList<BrainActivity> events_;
};

// Gives nullopt both for a run without a reply and for one that never finished; the second also
// records a test failure. The check comes before result(), which would block for as long as the
// run lasts.
std::optional<QString> awaitText(QFuture<std::optional<QString>> future) {
    if (!waitUntil([&] { return future.isFinished(); })) {
        ADD_FAILURE() << "the run did not finish";
        return std::nullopt;
    }
    // Let the log apply what the run reported.
    QCoreApplication::processEvents();
    return future.result();
}

// Returns the first entry in the console's order whose prompt matches exactly, so a prompt used
// twice can bring back the wrong call.
std::optional<BrainCall> loggedCall(const QString &prompt) {
    for (const BrainCall &call : BrainConsole::shared().calls()) {
        if (call.prompt == prompt) {
            return call;
        }
    }
    return std::nullopt;
}

// The call for `prompt` once its result has been applied.
std::optional<BrainCall> finishedCall(const QString &prompt) {
    // The outcome of the wait is ignored: after a timeout the caller gets the call still marked as
    // running, or nullopt, and its own checks fail on that.
    waitUntil([&] {
        const auto call = loggedCall(prompt);
        return call && call->status != BrainCall::Status::Running;
    });
    return loggedCall(prompt);
}

// A file that can't be opened gives an empty list, so waiting for a number of lines also waits for
// the file. One final line end is cut off first, or "a\nb\n" would count as three lines.
QStringList linesOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(u'\n')) {
        text.chop(1);
    }
    return text.split(u'\n');
}

// The shell creates the file before echo writes to it, so the wait is for text in the first line,
// not for the file. Gives 0 if no number turns up.
pid_t pidIn(const QString &path) {
    waitUntil([&] { return !linesOf(path).value(0).isEmpty(); });
    return linesOf(path).value(0).toInt();
}

// How long a run with a leftover that sleeps for a minute may take: stretched
// with the machine's load, and still well short of the leftover's life.
const int kWithinLeftoversLife = std::min(korvane::test::scaledDeadline(10'000), 45'000);

// Shortens the two waits that tests with stubborn leftovers run into: the grace before a kill and
// the time allowed for output that stays open.
ClaudeRunner::Timing shortTiming() {
    ClaudeRunner::Timing timing;
    timing.killGrace = 200ms;
    timing.outputDrain = 500ms;
    return timing;
}

// Writes each argument on a line of its own into `file`.
QByteArray recordArguments(const QString &file) {
    // The shell's printf repeats its format for each argument, which gives one line per argument.
    // The single > replaces the record of an earlier run, so the file describes the latest start
    // only.
    return "printf '%s\\n' \"$@\" > '" + file.toUtf8() + "'\n";
}

} // namespace

TEST(ClaudeRunner, ReplyWithUsageIsDeliveredAndLoggedUnderTheFeature) {
    FakeAgentFolder tools;
    const QString argumentsFile = tools.path("arguments");
    // The envelope is printed after the arguments are recorded, so the record is complete once the
    // reply has arrived.
    const QString claude = tools.writeTool(
        "claude", "claude",
        recordArguments(argumentsFile) + printExactly(resultEnvelope("All 12 tests pass.", 120, 30, 0.0123, 5, 7)));
    ClaudeRunner runner(CLIProvider::byID(u"claude"), claude);
    runner.setFeatureLabel("Goal");
    ActivityLog activity;
    runner.setOnActivity(activity.listener());

    // A C string ends at its first NUL, so passed on as it is, this prompt would be cut to "Judge
    // the build".
    const QString prompt = QStringLiteral("Judge the build") + QChar(0) + QStringLiteral(" now");
    const auto reply = awaitText(runner.run(prompt, tools.path(), 2, false, 10));
    EXPECT_EQ(reply, QString("All 12 tests pass."));
    // The NUL never reaches the tool; the log keeps the prompt as given.
    EXPECT_EQ(linesOf(argumentsFile),
              QStringList({"-p", "Judge the build now", "--max-turns", "2", "--output-format", "json"}));

    const auto call = finishedCall(prompt);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->feature, "Goal");
    EXPECT_EQ(call->status, BrainCall::Status::Ok);
    EXPECT_EQ(call->reply, QString("All 12 tests pass."));
    ASSERT_TRUE(call->usage);
    // The order differs from the envelope helper's: here the two cache counts, 5 and 7, come
    // before the cost.
    EXPECT_EQ(*call->usage, (BrainUsage{120, 30, 5, 7, 0.0123}));
    ASSERT_TRUE(call->duration);
    EXPECT_GE(*call->duration, 0.0);
    ASSERT_TRUE(call->pid);
    // Exactly two events, the start before the exit, and the start carries the same process id as
    // the log entry.
    EXPECT_EQ(activity.events(),
              QList<BrainActivity>({BrainActivity::started(*call->pid), BrainActivity::exited(true)}));
    // 120 + 30 + 5 + 7 = 162: cache tokens count towards the total. The sum is kept per feature
    // label for the whole process, so another test that logged usage under "Goal" would break this
    // number.
    EXPECT_EQ(BrainConsole::shared().lifetime().byFeature.at("Goal").totalTokens, 162);

    // With tools allowed, the permission flag stands before the JSON options.
    ASSERT_TRUE(awaitText(runner.run("Fix it", tools.path(), 15, true, 10)));
    EXPECT_EQ(linesOf(argumentsFile), QStringList({"-p", "Fix it", "--max-turns", "15",
                                                   "--dangerously-skip-permissions", "--output-format", "json"}));
}

// Codex CLI and Gemini CLI take no turn limit and answer in plain text: their
// trimmed output is the reply, with no usage.
TEST(ClaudeRunner, PlainTextToolsGetTheirOwnCommandLines) {
    struct Row {
        const char *tool;
        bool allowTools;
        QStringList expected;
    };
    // Where the prompt stands differs by tool: codex takes it after its exec subcommand, gemini
    // after -p. The turn limit of 7 passed below appears in none of the rows.
    const QList<Row> rows = {
        {"codex", false, {"exec", "Summarise", "--skip-git-repo-check"}},
        {"codex", true, {"exec", "Summarise", "--dangerously-bypass-approvals-and-sandbox", "--skip-git-repo-check"}},
        {"gemini", false, {"-p", "Summarise", "--skip-trust"}},
        {"gemini", true, {"-p", "Summarise", "--yolo", "--skip-trust"}},
    };
    FakeAgentFolder tools;
    for (const Row &row : rows) {
        const QString argumentsFile = tools.path(QStringLiteral("%1-arguments").arg(row.tool));
        // The script names its first argument in the reply, so codex answers "Plain reply from
        // exec" and gemini "Plain reply from -p". The blank lines and spaces around it have to be
        // trimmed off.
        const QString path = tools.writeTool(
            row.tool, row.tool, recordArguments(argumentsFile) + "printf '\\n  Plain reply from %s \\n\\n' \"$1\"\n");
        ClaudeRunner runner(CLIProvider::byID(QString::fromLatin1(row.tool)), path);
        runner.setFeatureLabel(QStringLiteral("Plain-%1").arg(row.tool));
        const auto reply = awaitText(runner.run("Summarise", std::nullopt, 7, row.allowTools, 10));
        const QString expectedReply = QStringLiteral("Plain reply from ") + row.expected.first();
        EXPECT_EQ(reply, expectedReply) << row.tool;
        EXPECT_EQ(linesOf(argumentsFile), row.expected) << row.tool;
        const auto call = finishedCall("Summarise");
        ASSERT_TRUE(call);
        EXPECT_EQ(call->status, BrainCall::Status::Ok);
        EXPECT_FALSE(call->usage);
        // The rows share one prompt and the lookup is by prompt, so without this the next row
        // could be checked against this row's entry.
        BrainConsole::shared().clearCalls();
    }
}

// A run held to reading (a screenshot from any program's window) gets the
// read tool alone and never the permission flag; a tool that cannot be held
// to it is not started.
TEST(ClaudeRunner, AReadingOnlyRunGetsTheReadToolOrDoesNotRun) {
    FakeAgentFolder tools;
    for (const char *tool : {"claude", "codex", "gemini"}) {
        SCOPED_TRACE(tool);
        const QString argumentsFile = tools.path(QStringLiteral("%1-arguments").arg(tool));
        const QString path = tools.writeTool(tool, tool, recordArguments(argumentsFile) + "echo seen\n");
        ClaudeRunner runner(CLIProvider::byID(QString::fromLatin1(tool)), path);
        // The last argument holds the run to reading. Tools are allowed as well, by the true
        // before the deadline, and the restriction has to win: the permission flag is missing from
        // the expected arguments.
        const auto reply = awaitText(runner.run("Look at the shot", tools.path(), 8, true, 10, true));
        if (QLatin1String(tool) == QLatin1String("claude")) {
            // The output is not a JSON envelope, so it passes through as plain text.
            EXPECT_EQ(reply, QString("seen"));
            EXPECT_EQ(linesOf(argumentsFile), QStringList({"-p", "Look at the shot", "--max-turns", "8",
                                                           "--allowedTools", "Read", "--output-format", "json"}));
        } else {
            EXPECT_EQ(reply, std::nullopt);
            // The script writes this file before anything else, so its absence shows the tool was
            // never started.
            EXPECT_FALSE(QFile::exists(argumentsFile));
        }
    }
}

// Not the shared temporary folder, where anyone may leave files for the
// tool to pick up: our private one.
TEST(ClaudeRunner, WithoutAFolderTheToolRunsInThePrivateRuntimeFolder) {
    FakeAgentFolder tools;
    // The -P option prints the folder with links resolved, which is why the expected side is a
    // canonical path.
    const QString codex = tools.writeTool("codex", "codex", "pwd -P\n");
    ClaudeRunner runner(CLIProvider::byID(u"codex"), codex);
    const std::optional<QString> runtime = korvane::runtimeDirectory();
    ASSERT_TRUE(runtime);
    EXPECT_EQ(awaitText(runner.run("Where?", std::nullopt, 2, false, 10)), QFileInfo(*runtime).canonicalFilePath());
}

// gemini and codex refuse a headless run in a folder they were never told to
// trust (their fakes refuse as they do); each run tells its tool to trust the
// folder it works in for that run alone. That folder is the caller's, never
// the home, "/" or a folder above the home: the tool would trust everything
// the user has, so such a run works in the application's own folder.
TEST(ClaudeRunner, EachToolRunsHeadlessInTheFolderItWorksIn) {
    FakeAgentFolder world;
    // The home lies inside the test's own folder, so world.path() can serve below as a folder
    // above the home.
    const QString home = world.path("home");
    const QString project = world.path("home/projects/fresh");
    ASSERT_TRUE(QDir().mkpath(project));
    // A comparison of path text alone would miss this one: the link has another name and leads to
    // the home all the same.
    ASSERT_TRUE(QFile::link(home, world.path("home-link")));
    korvane::test::ScopedEnvironment environment;
    environment.set("HOME", home.toUtf8());
    // If this were set outside the test, gemini could trust the folder without being told to on
    // its command line.
    environment.unset("GEMINI_CLI_TRUST_WORKSPACE");
    const std::optional<QString> runtime = korvane::runtimeDirectory();
    ASSERT_TRUE(runtime);
    const QString ownFolder = QFileInfo(*runtime).canonicalFilePath();

    struct Tool {
        const char *id;
        QStringList trustArguments;
    };
    const QList<Tool> tools = {
        {"claude", {}},
        {"codex", {"--skip-git-repo-check"}},
        {"gemini", {"--skip-trust"}},
    };
    // folder is what the caller asks for, worksIn where the tool must find itself: the same folder
    // for the project, our own folder for the other four.
    struct Place {
        const char *what;
        QString folder;
        QString worksIn;
    };
    const QList<Place> places = {
        {"a folder of the run", project, QFileInfo(project).canonicalFilePath()},
        {"the home", home, ownFolder},
        {"the home through a link", world.path("home-link"), ownFolder},
        {"a folder above the home", world.path(), ownFolder},
        {"the root", QStringLiteral("/"), ownFolder},
    };
    for (const Tool &tool : tools) {
        // One fake serves all places of a tool and its calls add up, so the newest one is at calls
        // - 1.
        korvane::test::FakeBrain brain(world, QString::fromLatin1(tool.id));
        brain.setDefaultReply({"Worked\n"});
        ClaudeRunner runner(CLIProvider::byID(QString::fromLatin1(tool.id)), brain.path());
        int calls = 0;
        for (const Place &place : places) {
            SCOPED_TRACE(std::string(tool.id) + " in " + place.what);
            EXPECT_EQ(awaitText(runner.run("Plan it", place.folder, 3, false, 30)), QString("Worked"));
            // Fatal, because the at() below needs that many recorded calls.
            ASSERT_TRUE(brain.waitForCalls(++calls));
            const korvane::test::FakeBrain::Call call = brain.calls().at(calls - 1);
            EXPECT_EQ(QString::fromUtf8(call.folder), place.worksIn);
            for (const QString &argument : tool.trustArguments) {
                // Exactly once: a missing flag would make the tool refuse, and a second one would
                // mean it was added in two places.
                EXPECT_EQ(call.arguments.count(argument), 1) << argument.toStdString();
            }
        }
    }
}

// A runner whose executable has not said yet that it is the tool (the first
// of its name on the path, slow to answer) waits for it to say so, with the
// call in the log meanwhile; a program of that name that is not the tool is
// never run with the prompt.
TEST(ClaudeRunner, AToolStillBeingCheckedRunsOnlyOnceItSaysItIsTheTool) {
    FakeAgentFolder world;
    korvane::test::ScopedEnvironment environment;
    environment.set("HOME", world.path("home").toUtf8());
    environment.unset("XDG_CACHE_HOME");
    ASSERT_TRUE(QDir().mkpath(world.path("home")));

    korvane::test::FakeBrain slow(world, QStringLiteral("claude"));
    slow.setDefaultReply({resultEnvelope("From the slow one", 1, 1, 0)});
    QFile script(slow.path());
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    QByteArray body = script.readAll();
    script.close();
    // The sleep goes in right after the first line, so whatever the script is started for takes
    // two seconds longer, including the question of who it is.
    body.replace("#!/bin/sh\n", "#!/bin/sh\nsleep 2\n");
    ASSERT_TRUE(korvane::test::writeExecutable(slow.path(), body));
    ClaudeRunner waits(CLIProvider::byID(u"claude"), slow.path(), ClaudeRunner::Identity::StillChecking);
    EXPECT_EQ(awaitText(waits.run("Wait for it", world.path(), 2, false, 60)), QString("From the slow one"));
    // The reply came from a single recorded call: the prompt was not sent once to check the tool
    // and again to run it.
    EXPECT_EQ(slow.calls().size(), 1);

    const QString ran = world.path("impostor-ran");
    // It answers every start as a pager would and leaves its mark only when the first argument is
    // -p, the option that brings claude its prompt. Asking it for its identity therefore leaves no
    // mark.
    const QString impostor =
        world.writeScript("impostor/claude", "echo 'pager 1.2'\n[ \"$1\" = -p ] && touch '" + ran.toUtf8() + "'\n");
    ClaudeRunner refuses(CLIProvider::byID(u"claude"), impostor, ClaudeRunner::Identity::StillChecking);
    EXPECT_EQ(awaitText(refuses.run("Not for a pager", world.path(), 2, false, 60)), std::nullopt);
    EXPECT_FALSE(QFile::exists(ran)) << "the prompt went to a program that is not the tool";
    const auto call = finishedCall("Not for a pager");
    ASSERT_TRUE(call) << "the wait shows in the log";
    EXPECT_EQ(call->status, BrainCall::Status::Failed);
}

TEST(ClaudeRunner, MayRunInAnyFolderButTheHomeAndThoseAboveIt) {
    const QString home = QStringLiteral("/nonexistent-home/someone");
    struct Row {
        QString folder;
        bool allowed;
    };
    // The folder is compared after tidying, so "project/..", a final slash and "//" are seen for
    // what they are. The comparison goes by whole path parts: someone-else begins with the same
    // letters as the home but lies beside it, and is allowed.
    const QList<Row> rows = {
        {"/nonexistent-home/someone/project", true},
        {"/nonexistent-home/someone/project/..", false},
        {"/nonexistent-home/someone", false},
        {"/nonexistent-home/someone/", false},
        {"/nonexistent-home", false},
        {"/", false},
        {"//", false},
        {"", false},
        {"/nonexistent-home/someone-else", true},
        {"/srv/work", true},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(ClaudeRunner::mayRunIn(row.folder, home), row.allowed) << row.folder.toStdString();
    }
}

// A reply printed before a failure status is still the reply; the log marks
// the call failed. Output with no reply is nothing and a failed call.
TEST(ClaudeRunner, FailureStatusKeepsTheReplyButMarksTheCallFailed) {
    FakeAgentFolder tools;
    // Each tool in this test sits in a subfolder of its own, so that both scripts named claude can
    // exist side by side.
    const QString failing = tools.writeTool("failing/claude", "claude",
                                            printExactly(resultEnvelope("Partial answer", 9, 4, 0.002)) + "exit 3\n");
    ActivityLog activity;
    ClaudeRunner runner(CLIProvider::byID(u"claude"), failing);
    runner.setOnActivity(activity.listener());
    EXPECT_EQ(awaitText(runner.run("Fails late", tools.path(), 2, false, 10)), QString("Partial answer"));
    auto call = finishedCall("Fails late");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->status, BrainCall::Status::Failed);
    EXPECT_EQ(call->reply, QString("Partial answer"));
    EXPECT_EQ(call->usage, (BrainUsage{9, 4, 0, 0, 0.002}));
    // The second event is the exit, and it reports failure although a reply was delivered. value()
    // gives a default event if there is none, so a missing exit fails the check without a crash.
    EXPECT_EQ(activity.events().value(1), BrainActivity::exited(false));

    const QString blank = tools.writeTool("blank/codex", "codex", "printf '  \\n\\t\\n'\n");
    ClaudeRunner blankRunner(CLIProvider::byID(u"codex"), blank);
    EXPECT_EQ(awaitText(blankRunner.run("Says nothing", tools.path(), 2, false, 10)), std::nullopt);
    call = finishedCall("Says nothing");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->status, BrainCall::Status::Failed);
    // Plain text that trims to nothing is logged as an empty reply, while the caller gets nullopt.
    // The envelope without a result, below, is logged with no reply at all.
    EXPECT_EQ(call->reply, QString(""));

    // An envelope without a result is no reply, with zero usage.
    const QString empty = tools.writeTool("empty/claude", "claude", "echo '{\"type\":\"result\"}'\n");
    ClaudeRunner emptyRunner(CLIProvider::byID(u"claude"), empty);
    EXPECT_EQ(awaitText(emptyRunner.run("Empty envelope", tools.path(), 2, false, 10)), std::nullopt);
    call = finishedCall("Empty envelope");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->status, BrainCall::Status::Failed);
    EXPECT_EQ(call->reply, std::nullopt);
    // Zero usage, not missing usage: the output was recognised as an envelope that simply names no
    // counts.
    EXPECT_EQ(call->usage, BrainUsage{});
}

// At the deadline the tool's whole process group ends, and the call is
// logged as timed out.
TEST(ClaudeRunner, DeadlineEndsTheToolAndEverythingItStarted) {
    FakeAgentFolder tools;
    const QString pidFile = tools.path("background-pid");
    // The subshell ignores TERM, and the sleep it starts inherits that, so only a kill ends them.
    // The final wait keeps the script itself running until the deadline.
    const QString claude =
        tools.writeTool("claude", "claude",
                        "(trap '' TERM; sleep 60) & echo $! > '" + pidFile.toUtf8() + "'\necho 'half a reply'\nwait\n");
    ClaudeRunner runner(CLIProvider::byID(u"claude"), claude);
    runner.setTiming(shortTiming());
    ActivityLog activity;
    runner.setOnActivity(activity.listener());

    QElapsedTimer clock;
    clock.start();
    // The deadline is in seconds. The half reply printed before it must not come back as an
    // answer.
    EXPECT_EQ(awaitText(runner.run("Never finishes", tools.path(), 2, false, 0.8)), std::nullopt);
    EXPECT_LT(clock.elapsed(), kWithinLeftoversLife);
    const auto call = finishedCall("Never finishes");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->status, BrainCall::Status::Failed);
    // The message gives whole seconds, so a deadline of 0.8 reads as 0s.
    EXPECT_EQ(call->reply, QString("(timed out after 0s)"));
    EXPECT_FALSE(call->usage);
    ASSERT_TRUE(call->pid);
    EXPECT_TRUE(waitUntilEnded(*call->pid));
    // The background process is checked apart from the tool: ending the tool alone would leave it
    // asleep for the rest of its minute.
    EXPECT_TRUE(waitUntilEnded(pidIn(pidFile)));
    EXPECT_EQ(activity.events(),
              QList<BrainActivity>({BrainActivity::started(*call->pid), BrainActivity::exited(false)}));

    // A deadline of zero stops a tool that is still running at once.
    EXPECT_EQ(awaitText(runner.run("No time at all", tools.path(), 2, false, 0)), std::nullopt);
    EXPECT_EQ(finishedCall("No time at all")->reply, QString("(timed out after 0s)"));
}

// The tool exits after answering, but something it started keeps its output
// open: the reply read so far is delivered, and that leftover is ended.
TEST(ClaudeRunner, ReplyIsKeptWhenALeftoverHoldsTheOutputOpen) {
    FakeAgentFolder tools;
    const QString pidFile = tools.path("background-pid");
    // The background process inherits standard output, so the end of the output doesn't come when
    // the script exits. A runner that waited for it would sit there for the full 60 seconds.
    const QString claude =
        tools.writeTool("claude", "claude",
                        printExactly(resultEnvelope("Done, server started", 50, 10, 0.004)) +
                            "(trap '' TERM; sleep 60) & echo $! > '" + pidFile.toUtf8() + "'\nexit 0\n");
    ClaudeRunner runner(CLIProvider::byID(u"claude"), claude);
    runner.setTiming(shortTiming());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(awaitText(runner.run("Start the server", tools.path(), 2, true, 30)), QString("Done, server started"));
    EXPECT_LT(clock.elapsed(), kWithinLeftoversLife);
    // The tool's own exit status was 0, so having to end the leftover doesn't turn the call into a
    // failure.
    EXPECT_EQ(finishedCall("Start the server")->status, BrainCall::Status::Ok);
    EXPECT_TRUE(waitUntilEnded(pidIn(pidFile)));
}

TEST(ClaudeRunner, MuchOutputOnStandardErrorDoesNotStallTheRun) {
    FakeAgentFolder tools;
    // 2 MiB is far more than a pipe holds. If nobody emptied standard error, the script would
    // block while writing there and never get as far as its reply.
    const QString claude = tools.writeTool("claude", "claude",
                                           "head -c 2097152 /dev/zero | tr '\\0' 'e' >&2\n" +
                                               printExactly(resultEnvelope("Survived the noise", 1, 1, 0)));
    ClaudeRunner runner(CLIProvider::byID(u"claude"), claude);
    EXPECT_EQ(awaitText(runner.run("Noisy", tools.path(), 2, false, 30)), QString("Survived the noise"));
}

// A tool that prints past any reply's size costs a bounded amount of memory,
// and what is left of its reply is not passed off as the answer.
TEST(ClaudeRunner, AReplyPastTheLimitIsNotRead) {
    FakeAgentFolder tools;
    // 17,000,000 bytes are 222,784 more than the limit of 16,777,216, and the envelope comes after
    // them. A runner that kept only the tail would find a valid reply there and deliver it.
    const QString claude = tools.writeTool("claude", "claude",
                                           "head -c 17000000 /dev/zero | tr '\\0' x\n" +
                                               printExactly(resultEnvelope("The end of a flood", 1, 1, 0)));
    ClaudeRunner runner(CLIProvider::byID(u"claude"), claude);
    EXPECT_EQ(awaitText(runner.run("Floods", tools.path(), 2, false, 60)), std::nullopt);
    const auto call = finishedCall("Floods");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->status, BrainCall::Status::Failed);
    EXPECT_EQ(call->reply, QString("(reply over 16777216 bytes, not read)"));
}

TEST(ClaudeRunner, CancelAllEndsEveryRunAndRefusesLaterOnes) {
    FakeAgentFolder tools;
    const QString pids = tools.path("pids");
    // The scripts of three runs write to this one file, so each appends with >> instead of
    // replacing what is there.
    const QString claude = tools.writeTool("claude", "claude", "sleep 60 & echo $! >> '" + pids.toUtf8() + "'\nwait\n");
    ClaudeRunner runner(CLIProvider::byID(u"claude"), claude);
    runner.setTiming(shortTiming());
    ActivityLog activity;
    runner.setOnActivity(activity.listener());

    QList<QFuture<std::optional<QString>>> runs;
    // All three are started before any is waited for, so one runner has several calls in flight at
    // once.
    for (int i = 0; i < 3; ++i) {
        runs.append(runner.run(QStringLiteral("Long job %1").arg(i), tools.path(), 2, false, 60));
    }
    // Cancelling before each script has started its background process would leave nothing to
    // prove about those processes.
    ASSERT_TRUE(waitUntil([&] { return linesOf(pids).size() == 3; }));
    runner.cancelAll();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(awaitText(runs[i]), std::nullopt);
        const auto call = finishedCall(QStringLiteral("Long job %1").arg(i));
        ASSERT_TRUE(call);
        EXPECT_EQ(call->status, BrainCall::Status::Failed);
        // The log entry holds the id of the tool itself; the ids in the file, checked below, are
        // those of the processes the tools started.
        EXPECT_TRUE(waitUntilEnded(*call->pid));
    }
    for (const QString &pid : linesOf(pids)) {
        EXPECT_TRUE(waitUntilEnded(pid.toInt())) << pid.toStdString();
    }

    // Cancelled for good: nothing starts, nothing is logged.
    const qsizetype eventsBefore = activity.events().size();
    EXPECT_EQ(awaitText(runner.run("After the cancel", tools.path(), 2, false, 60)), std::nullopt);
    EXPECT_FALSE(loggedCall("After the cancel"));
    EXPECT_EQ(activity.events().size(), eventsBefore);
    // No fourth line: the refused call never reached the script.
    EXPECT_EQ(linesOf(pids).size(), 3);
}

TEST(ClaudeRunner, ClearingTheCancellationStartsANewRunOfWorkAndLeavesTheOldOneCancelled) {
    FakeAgentFolder tools;
    const QString pids = tools.path("pids");
    // A prompt with "Long" in it starts a background sleep and waits for it, any other is answered
    // at once. The same runner can so have one call that hangs and one that finishes.
    const QString claude = tools.writeTool("claude", "claude",
                                           "case \"$*\" in *Long*) sleep 60 & echo $! >> '" + pids.toUtf8() +
                                               "'; wait ;; *) echo fresh ;; esac\n");
    ClaudeRunner runner(CLIProvider::byID(u"claude"), claude);
    runner.setTiming(shortTiming());

    const QFuture<std::optional<QString>> old = runner.run("Long job", tools.path(), 2, false, 60);
    ASSERT_TRUE(waitUntil([&] { return linesOf(pids).size() == 1; }));
    // The clearing follows at once, while the old call may still be on its way down. That call has
    // to stay bound to the cancellation it was started under, or it would carry on for its full
    // minute.
    runner.cancelAll();
    runner.clearCancellation();
    EXPECT_EQ(awaitText(old), std::nullopt) << "a call cancelled before the clearing stays cancelled";
    EXPECT_TRUE(waitUntilEnded(linesOf(pids).first().toInt()));
    EXPECT_EQ(awaitText(runner.run("Short job", tools.path(), 2, false, 60)), QString("fresh"));

    // Clearing works for one cancellation only and doesn't make the runner immune to the next.
    runner.cancelAll();
    EXPECT_EQ(awaitText(runner.run("Short job", tools.path(), 2, false, 60)), std::nullopt)
        << "a later cancel still refuses later calls";
}

// New work that starts while a call runs (a summary beside a judgement)
// must not take the judgement out of reach of the next cancel.
TEST(ClaudeRunner, ClearingALiveCancellationKeepsCallsInFlightCancellable) {
    FakeAgentFolder tools;
    const QString pids = tools.path("pids");
    // Each call would answer after 3 s.
    const QString claude =
        tools.writeTool("claude", "claude", "sleep 3 & echo $! >> '" + pids.toUtf8() + "'\nwait\necho answered\n");
    ClaudeRunner runner(CLIProvider::byID(u"claude"), claude);
    runner.setTiming(shortTiming());

    const QFuture<std::optional<QString>> judgement = runner.run("Judgement", tools.path(), 2, false, 60);
    ASSERT_TRUE(waitUntil([&] { return linesOf(pids).size() == 1; }));
    // Nothing has been cancelled at this point. If clearing swapped in a new cancellation all the
    // same, the judgement would stay tied to the old one and cancelAll() below would reach only
    // the summary.
    runner.clearCancellation();
    const QFuture<std::optional<QString>> summary = runner.run("Summary", tools.path(), 2, false, 60);
    ASSERT_TRUE(waitUntil([&] { return linesOf(pids).size() == 2; }));
    runner.cancelAll();
    // The script would print "answered" after its 3 seconds, so nullopt shows the cancel reached
    // this call in time.
    EXPECT_EQ(awaitText(judgement), std::nullopt);
    EXPECT_EQ(awaitText(summary), std::nullopt);
    for (const QString &pid : linesOf(pids)) {
        EXPECT_TRUE(waitUntilEnded(pid.toInt())) << pid.toStdString();
    }
}

// A run that cannot start leaves no trace: no log entry, no activity.
TEST(ClaudeRunner, RunsThatCannotStartLeaveNoTrace) {
    FakeAgentFolder tools;
    const QString claude = tools.writeTool("claude", "claude", printExactly(resultEnvelope("unused", 1, 1, 0)));
    const QString notExecutable = tools.path("plain-file");
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Row {
        QString path;
        std::optional<QString> folder;
    };
    // The first four rows have a path that can't be started: empty, not executable, a folder, or
    // with a NUL in it. The others have a folder that can't be used: empty, a file, missing, or
    // with a NUL. An empty folder is refused, unlike nullopt, which stands for the private folder.
    const QList<Row> rows = {
        {QString(), tools.path()},         {notExecutable, tools.path()},
        {tools.path(), tools.path()}, // a folder
        {claude + QChar(0), tools.path()}, {claude, QString()},
        {claude, notExecutable},           {claude, tools.path("missing")},
        {claude, tools.path() + QChar(0)},
    };
    for (const Row &row : rows) {
        ClaudeRunner runner(CLIProvider::byID(u"claude"), row.path);
        ActivityLog activity;
        runner.setOnActivity(activity.listener());
        EXPECT_EQ(awaitText(runner.run("Refused", row.folder, 2, false, 10)), std::nullopt);
        EXPECT_TRUE(activity.events().isEmpty());
    }
    // Entries reach the log through the event loop, so anything still queued is applied before its
    // absence is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(loggedCall("Refused"));
}

// One argument carries at most 128 KiB: a longer prompt is refused with a
// failed log entry that says why, instead of a launch that fails silently.
TEST(ClaudeRunner, PromptBeyondTheArgumentLimitIsRefusedVisibly) {
    FakeAgentFolder tools;
    const QString lengthFile = tools.path("length");
    // The second argument is the prompt, after -p, and wc -c counts its bytes as they arrived. The
    // reply alone would not show a prompt that was cut short.
    const QString claude = tools.writeTool("claude", "claude",
                                           "printf '%s' \"$2\" | wc -c > '" + lengthFile.toUtf8() + "'\n" +
                                               printExactly(resultEnvelope("Read it all", 1, 1, 0)));
    ClaudeRunner runner(CLIProvider::byID(u"claude"), claude);
    ActivityLog activity;
    runner.setOnActivity(activity.listener());

    // "é" is two bytes in UTF-8: the limit counts bytes, not characters.
    const QString atLimit = QString(ClaudeRunner::kMaxPromptBytes - 2, u'a') + u'\u00e9';
    // The limit less 2 letters of one byte each, plus one character of two bytes, is the limit
    // exactly.
    ASSERT_EQ(atLimit.toUtf8().size(), ClaudeRunner::kMaxPromptBytes);
    EXPECT_EQ(awaitText(runner.run(atLimit, tools.path(), 2, false, 10)), QString("Read it all"));
    EXPECT_EQ(linesOf(lengthFile).value(0).trimmed().toLongLong(), ClaudeRunner::kMaxPromptBytes);

    // One letter more, so one byte over, though the text has exactly as many characters as the
    // limit has bytes.
    const QString overLimit = QString(ClaudeRunner::kMaxPromptBytes - 1, u'a') + u'\u00e9';
    ASSERT_EQ(overLimit.toUtf8().size(), ClaudeRunner::kMaxPromptBytes + 1);
    // The accepted run left this file behind; only with it gone does its absence below prove that
    // the script was not started again.
    QFile::remove(lengthFile);
    const qsizetype eventsBefore = activity.events().size();
    EXPECT_EQ(awaitText(runner.run(overLimit, tools.path(), 2, false, 10)), std::nullopt);
    const auto call = finishedCall(overLimit);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->status, BrainCall::Status::Failed);
    // The refusal comes before any launch, so the failed entry has no process id and the listener
    // hears nothing.
    EXPECT_FALSE(call->pid);
    // 131071 is 128 KiB less one byte, 131072 - 1: Linux counts the NUL that ends an argument as
    // part of its length.
    EXPECT_TRUE(call->reply && call->reply->contains("131071")) << call->reply.value_or("").toStdString();
    EXPECT_FALSE(QFile::exists(lengthFile));
    EXPECT_EQ(activity.events().size(), eventsBefore);
}

TEST(ClaudeRunner, UnwrapsTheResultEnvelope) {
    struct Row {
        const char *name;
        std::optional<QString> text;
        ClaudeRunner::Unwrapped expected;
    };
    // A JSON object counts as an envelope by its type, its result or its usage, so usage alone is
    // enough. Missing, null and negative numbers become 0. A field of the wrong kind, such as a
    // result of 7 or 1.5 tokens, disqualifies the whole object, and the text comes back unchanged
    // with no usage. The usage fields are input, output, cache read, cache creation and cost.
    const QList<Row> rows = {
        {"full envelope",
         R"({"type":"result","result":"Done","total_cost_usd":0.01,"usage":{"input_tokens":5,"output_tokens":2}})",
         {QString("Done"), BrainUsage{5, 2, 0, 0, 0.01}}},
        {"cache counts",
         R"({"type":"result","result":"x","usage":{"cache_read_input_tokens":40,"cache_creation_input_tokens":3}})",
         {QString("x"), BrainUsage{0, 0, 40, 3, 0}}},
        {"type alone", R"({"type":"result"})", {std::nullopt, BrainUsage{}}},
        {"usage alone, negative", R"({"usage":{"input_tokens":-3}})", {std::nullopt, BrainUsage{}}},
        {"negative cost", R"({"result":"r","total_cost_usd":-1})", {QString("r"), BrainUsage{}}},
        {"nulls count as absent",
         R"({"type":"result","result":"r","usage":null,"total_cost_usd":null})",
         {QString("r"), BrainUsage{}}},
        {"no marker passes through", R"({"answer":42})", {QString(R"({"answer":42})"), std::nullopt}},
        {"wrong type passes through",
         R"({"type":"result","result":7})",
         {QString(R"({"type":"result","result":7})"), std::nullopt}},
        {"fractional tokens pass through",
         R"({"type":"result","result":"r","usage":{"input_tokens":1.5}})",
         {QString(R"({"type":"result","result":"r","usage":{"input_tokens":1.5}})"), std::nullopt}},
        {"plain text", "Just words", {QString("Just words"), std::nullopt}},
        {"array", "[1,2]", {QString("[1,2]"), std::nullopt}},
        {"nothing", std::nullopt, {std::nullopt, std::nullopt}},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(ClaudeRunner::unwrapJSONResult(row.text), row.expected) << row.name;
    }
}

TEST(ClaudeRunner, FindsTheFirstRunnableCandidate) {
    FakeAgentFolder home;
    qputenv("HOME", home.path().toUtf8());
    const CLIProvider &codex = CLIProvider::byID(u"codex");
    // With no candidate in place the answer is an empty string, which a runner treats as a run
    // that can't start.
    EXPECT_EQ(ClaudeRunner::findBinary(codex), QString());
    // Found without asking the executable who it is.
    const QString local = home.writeScript(".local/bin/codex", "exit 1\n");
    EXPECT_EQ(ClaudeRunner::findBinary(codex), local);
    // The earlier script stays where it is, so this shows the order of the candidates:
    // .toolbox/bin is preferred to .local/bin.
    const QString toolbox = home.writeScript(".toolbox/bin/codex", "exit 1\n");
    EXPECT_EQ(ClaudeRunner::findBinary(codex), toolbox);
    // Without a path the runner searches for itself. A path that is given is kept as it stands,
    // even one where no file exists.
    EXPECT_EQ(ClaudeRunner(codex).binaryPath(), toolbox);
    EXPECT_EQ(ClaudeRunner(codex, QString("/elsewhere/codex")).binaryPath(), "/elsewhere/codex");
}
