#include "Services/ProcessRunner.h"

#include "Services/ProcFS.h"
#include "support/ProcessWaits.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"
#include "terminal/PtyProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <future>
#include <map>
#include <mutex>
#include <thread>

using korvane::ProcessCancelToken;
using korvane::ProcessHandle;
using korvane::ProcessRequest;
using korvane::ProcessResult;
using korvane::ProcessRunner;
using korvane::test::processGone;
using korvane::testing::waitUntilEnded;
using Outcome = ProcessResult::Outcome;
using namespace std::chrono_literals;

namespace {

ProcessRequest shell(const QString &script, std::optional<std::chrono::milliseconds> timeout = 10s) {
    ProcessRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", script};
    request.timeout = timeout;
    return request;
}

QList<pid_t> pidsIn(const QByteArray &output) {
    QList<pid_t> pids;
    for (const QByteArray &line : output.split('\n')) {
        bool ok = false;
        const int pid = line.trimmed().toInt(&ok);
        if (ok && pid > 0) {
            pids.append(pid);
        }
    }
    return pids;
}

} // namespace

TEST(ProcessRunner, ReportsExitStatusAndSignal) {
    const ProcessResult exited = ProcessRunner::run(shell("echo out; echo err >&2; exit 7"));
    EXPECT_EQ(exited.outcome, Outcome::Exited);
    EXPECT_EQ(exited.exitCode, 7);
    EXPECT_EQ(exited.standardOutput, "out\n");
    EXPECT_EQ(exited.standardError, "err\n");
    EXPECT_GT(exited.pid, 0);
    EXPECT_TRUE(exited.failure.isEmpty());

    const ProcessResult signalled = ProcessRunner::run(shell("kill -KILL $$"));
    EXPECT_EQ(signalled.outcome, Outcome::Signalled);
    EXPECT_EQ(signalled.signal, SIGKILL);
}

// Both streams far beyond a pipe's buffer, in both orders: a runner that reads
// one stream to its end before the other deadlocks here.
TEST(ProcessRunner, DrainsLargeOutputOnBothStreams) {
    const int size = 3 * 1024 * 1024;
    for (const char *script : {"head -c %1 /dev/zero | tr '\\0' e >&2; head -c %1 /dev/zero | tr '\\0' o",
                               "head -c %1 /dev/zero | tr '\\0' o; head -c %1 /dev/zero | tr '\\0' e >&2"}) {
        SCOPED_TRACE(script);
        const ProcessResult result = ProcessRunner::run(shell(QString::fromLatin1(script).arg(size), 60s));
        ASSERT_EQ(result.outcome, Outcome::Exited);
        EXPECT_EQ(result.standardOutput, QByteArray(size, 'o'));
        EXPECT_EQ(result.standardError, QByteArray(size, 'e'));
    }
}

// A bounded capture keeps exactly the newest bytes of each stream and says
// how many it let go; a flood that runs to the deadline holds no more.
TEST(ProcessRunner, BoundedCaptureKeepsTheNewestBytesOfEachStream) {
    ProcessRequest counted = shell("seq 1 100000; seq 1 50000 >&2");
    counted.keptOutputBytes = 1000;
    const ProcessResult result = ProcessRunner::run(counted);
    ASSERT_EQ(result.outcome, Outcome::Exited);
    QByteArray wholeOutput, wholeError;
    for (int i = 1; i <= 100000; ++i) {
        wholeOutput += QByteArray::number(i) + '\n';
        if (i <= 50000) {
            wholeError += QByteArray::number(i) + '\n';
        }
    }
    EXPECT_EQ(result.standardOutput, wholeOutput.right(1000));
    EXPECT_EQ(result.standardError, wholeError.right(1000));
    EXPECT_EQ(result.droppedOutputBytes, wholeOutput.size() - 1000);
    EXPECT_EQ(result.droppedErrorBytes, wholeError.size() - 1000);

    ProcessRequest small = shell("echo short");
    small.keptOutputBytes = 1000;
    const ProcessResult untouched = ProcessRunner::run(small);
    EXPECT_EQ(untouched.standardOutput, "short\n");
    EXPECT_EQ(untouched.droppedOutputBytes, 0);

    ProcessRequest flood = shell("exec yes flood", 1s);
    flood.keptOutputBytes = 60;
    flood.killGrace = 300ms;
    const ProcessResult flooded = ProcessRunner::run(flood);
    EXPECT_EQ(flooded.outcome, Outcome::TimedOut);
    EXPECT_EQ(flooded.standardOutput.size(), 60);
    EXPECT_GT(flooded.droppedOutputBytes, 1'000'000);
}

TEST(ProcessRunner, FeedsStandardInputWhileReadingOutput) {
    QByteArray input;
    for (int i = 0; input.size() < 2 * 1024 * 1024; ++i) {
        input += QByteArray::number(i) + '\n';
    }
    ProcessRequest request;
    request.program = "cat";
    request.standardInput = input;
    request.timeout = 60s;
    const ProcessResult result = ProcessRunner::run(request);
    ASSERT_EQ(result.outcome, Outcome::Exited);
    EXPECT_EQ(result.standardOutput, input);

    // With no input the child reads end-of-file at once.
    request.standardInput.clear();
    EXPECT_EQ(ProcessRunner::run(request).standardOutput, QByteArray());

    // A child that never reads its input does not make the runner fail.
    ProcessRequest ignoring = shell("exec 0<&-; echo done");
    ignoring.standardInput = QByteArray(1024 * 1024, 'x');
    const ProcessResult ignored = ProcessRunner::run(ignoring);
    EXPECT_EQ(ignored.outcome, Outcome::Exited);
    EXPECT_EQ(ignored.standardOutput, "done\n");
}

TEST(ProcessRunner, UsesTheGivenEnvironmentAndFolder) {
    QTemporaryDir folder;
    ProcessRequest request;
    request.program = "/usr/bin/env";
    request.environment = QStringList{"KORVANE_A=1", "KORVANE_A=2", "EMPTY="};
    const ProcessResult env = ProcessRunner::run(request);
    ASSERT_EQ(env.outcome, Outcome::Exited);
    EXPECT_EQ(env.standardOutput, "KORVANE_A=1\nKORVANE_A=2\nEMPTY=\n");

    request = shell("pwd");
    request.workingDirectory = folder.path();
    EXPECT_EQ(ProcessRunner::run(request).standardOutput, QFile::encodeName(folder.path()) + "\n");

    // A bare name is looked up on the child's PATH, not on ours.
    ASSERT_TRUE(korvane::test::writeExecutable(folder.filePath("korvane-fake-tool"), "#!/bin/sh\necho fake \"$@\"\n"));
    ProcessRequest fake;
    fake.program = "korvane-fake-tool";
    fake.arguments = {"a b", "$HOME"};
    fake.environment = QStringList{"PATH=/nonexistent:" + folder.path()};
    const ProcessResult found = ProcessRunner::run(fake);
    ASSERT_EQ(found.outcome, Outcome::Exited) << found.failure.toStdString();
    EXPECT_EQ(found.standardOutput, "fake a b $HOME\n");
    EXPECT_EQ(ProcessRunner::findExecutable("korvane-fake-tool", "::" + folder.path()),
              std::optional<QString>(folder.filePath("korvane-fake-tool")));
}

TEST(ProcessRunner, FailsClearlyWhenItCannotStart) {
    QTemporaryDir folder;
    const QString notExecutable = folder.filePath("not-executable");
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();

    struct Row {
        const char *name;
        ProcessRequest request;
        const char *mentions;
    };
    ProcessRequest missingName;
    missingName.program = "korvane-no-such-program";
    ProcessRequest missingPath;
    missingPath.program = "/nonexistent/korvane-tool";
    ProcessRequest notRunnable;
    notRunnable.program = notExecutable;
    ProcessRequest missingFolder = shell("true");
    missingFolder.workingDirectory = folder.filePath("gone");
    ProcessRequest empty;
    ProcessRequest nulInArgument = shell(QStringLiteral("echo a") + QChar(0) + "; rm -rf /");
    const Row rows[] = {
        {"bare name not on PATH", missingName, "korvane-no-such-program"},
        {"absolute path missing", missingPath, "korvane-tool"},
        {"file without execute permission", notRunnable, "not-executable"},
        {"working folder missing", missingFolder, "gone"},
        {"no program", empty, ""},
        {"NUL inside an argument", nulInArgument, "NUL"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        bool started = false;
        const ProcessResult result =
            ProcessRunner::run(row.request, nullptr, [&](const std::shared_ptr<ProcessHandle> &) { started = true; });
        EXPECT_EQ(result.outcome, Outcome::FailedToStart);
        EXPECT_FALSE(started);
        EXPECT_EQ(result.pid, 0);
        EXPECT_FALSE(result.failure.isEmpty());
        EXPECT_TRUE(result.failure.contains(QLatin1String(row.mentions))) << result.failure.toStdString();
    }
}

// The deadline ends the child and what it started in its group, even
// processes that ignore SIGTERM.
TEST(ProcessRunner, DeadlineKillsTheWholeGroup) {
    ProcessRequest request = shell("sleep 100 & echo $!; (trap '' TERM; sleep 100) & echo $!; echo ready; wait", 500ms);
    request.killGrace = 300ms;
    const ProcessResult result = ProcessRunner::run(request);
    EXPECT_EQ(result.outcome, Outcome::TimedOut);
    EXPECT_FALSE(result.failure.isEmpty());
    EXPECT_TRUE(result.standardOutput.contains("ready"));
    EXPECT_TRUE(processGone(result.pid));
    const QList<pid_t> grandchildren = pidsIn(result.standardOutput);
    ASSERT_EQ(grandchildren.size(), 2);
    for (pid_t pid : grandchildren) {
        EXPECT_TRUE(waitUntilEnded(pid)) << pid;
    }
    for (const auto &member : korvane::procfs::processGroupMembers(result.pid)) {
        EXPECT_TRUE(waitUntilEnded(member.pid)) << member.pid;
    }
}

// A child that writes without pause cannot keep the runner from its deadline.
TEST(ProcessRunner, DeadlineHoldsAgainstAFloodOfOutput) {
    // Long enough for a loaded machine to start both writers, so there is a
    // flood to hold against.
    ProcessRequest request =
        shell("yes flood & yes flood >&2", std::chrono::milliseconds(korvane::test::scaledDeadline(1000)));
    request.killGrace = 300ms;
    const ProcessResult result = ProcessRunner::run(request);
    EXPECT_EQ(result.outcome, Outcome::TimedOut);
    EXPECT_TRUE(result.standardOutput.startsWith("flood\n"));
    EXPECT_TRUE(result.standardError.startsWith("flood\n"));
    for (const auto &member : korvane::procfs::processGroupMembers(result.pid)) {
        EXPECT_TRUE(waitUntilEnded(member.pid)) << member.pid;
    }
}

// A process that left the group but holds the output pipe open does not keep
// the runner waiting: after the child exits, or at the deadline, it stops.
TEST(ProcessRunner, StopsReadingWhenAnEscapedProcessHoldsThePipe) {
    ProcessRequest exitsAtOnce = shell("setsid sleep 30 & echo $!; echo bye");
    exitsAtOnce.outputDrain = 200ms;
    const ProcessResult exited = ProcessRunner::run(exitsAtOnce);
    EXPECT_EQ(exited.outcome, Outcome::Exited);
    EXPECT_EQ(exited.exitCode, 0);
    EXPECT_TRUE(exited.standardOutput.contains("bye"));

    ProcessRequest timesOut = shell("setsid sleep 30 & echo $!; sleep 30", 300ms);
    timesOut.killGrace = 200ms;
    const ProcessResult timedOut = ProcessRunner::run(timesOut);
    EXPECT_EQ(timedOut.outcome, Outcome::TimedOut);

    for (const ProcessResult *result : {&exited, &timedOut}) {
        for (pid_t pid : pidsIn(result->standardOutput)) {
            ::kill(pid, SIGKILL);
        }
    }
}

// A child that exits while something it started in its own group still
// holds the output open: by default that process is left alone; asked to, the
// runner ends it once the drain is over, and what was printed is kept.
TEST(ProcessRunner, EndsLeftoversHoldingThePipeOnlyWhenAsked) {
    for (const bool endLeftovers : {false, true}) {
        ProcessRequest request = shell("(trap '' TERM; sleep 30) & echo $!; echo reply");
        request.outputDrain = 200ms;
        request.killGrace = 200ms;
        request.endLeftoversAfterExit = endLeftovers;
        const ProcessResult result = ProcessRunner::run(request);
        EXPECT_EQ(result.outcome, Outcome::Exited);
        EXPECT_TRUE(result.standardOutput.contains("reply"));
        const QList<pid_t> leftovers = pidsIn(result.standardOutput);
        ASSERT_EQ(leftovers.size(), 1);
        if (endLeftovers) {
            EXPECT_TRUE(waitUntilEnded(leftovers.first())) << leftovers.first();
        } else {
            EXPECT_FALSE(processGone(leftovers.first()));
            ::kill(leftovers.first(), SIGKILL);
        }
    }

    // Nothing is signalled when the pipes were closed in time.
    ProcessRequest quiet = shell("sleep 30 >/dev/null 2>&1 & echo $!");
    quiet.endLeftoversAfterExit = true;
    const ProcessResult result = ProcessRunner::run(quiet);
    const QList<pid_t> detached = pidsIn(result.standardOutput);
    ASSERT_EQ(detached.size(), 1);
    EXPECT_FALSE(processGone(detached.first()));
    ::kill(detached.first(), SIGKILL);
}

TEST(ProcessRunner, CancelFromAnotherThreadEndsTheRun) {
    ProcessCancelToken token;
    std::promise<pid_t> started;
    ProcessRequest request = shell("sleep 100 & echo $!; wait", std::nullopt);
    auto running = std::async(std::launch::async, [&] {
        return ProcessRunner::run(
            request, &token, [&](const std::shared_ptr<ProcessHandle> &handle) { started.set_value(handle->pid()); });
    });
    const pid_t pid = started.get_future().get();
    // Let the child print its grandchild before it is cancelled.
    ASSERT_TRUE(korvane::testing::waitFor([&] { return !korvane::procfs::childrenOf(pid).isEmpty(); }));
    token.cancel();
    ASSERT_EQ(running.wait_for(std::chrono::milliseconds(korvane::test::scaledDeadline(10000))),
              std::future_status::ready);
    const ProcessResult result = running.get();
    EXPECT_EQ(result.outcome, Outcome::Cancelled);
    EXPECT_EQ(result.pid, pid);
    EXPECT_TRUE(processGone(pid));
    for (pid_t grandchild : pidsIn(result.standardOutput)) {
        EXPECT_TRUE(waitUntilEnded(grandchild));
    }

    // A token cancelled beforehand starts nothing.
    bool startedAgain = false;
    const ProcessResult refused =
        ProcessRunner::run(request, &token, [&](const std::shared_ptr<ProcessHandle> &) { startedAgain = true; });
    EXPECT_EQ(refused.outcome, Outcome::Cancelled);
    EXPECT_FALSE(startedAgain);
    EXPECT_EQ(refused.pid, 0);
}

// The raw target of a process's descriptor link ("pipe:[123]", a path).
QByteArray readLinkAt(pid_t pid, const QString &fd) {
    const QByteArray link = QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd).toUtf8();
    char target[512];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    return length > 0 ? QByteArray(target, length) : QByteArray();
}

// Children started from several threads at once, while terminals start on
// the main thread, hold nothing of ours: no pipe of another child, no side
// of a terminal, no descriptor above standard error.
TEST(ProcessRunner, ChildrenInheritNoDescriptorUnderLoad) {
    std::atomic<bool> done{false};
    std::atomic<int> leaks{0};
    std::atomic<int> checked{0};
    std::string firstLeak;
    std::mutex leakLock;
    const auto spawner = [&] {
        for (int i = 0; i < 25; ++i) {
            ProcessRequest request;
            request.program = "/bin/sleep";
            request.arguments = {"0.1"};
            request.standardInput = "x";
            ProcessRunner::run(request, nullptr, [&](const std::shared_ptr<korvane::ProcessHandle> &handle) {
                // Called once the child has exec'd the program.
                const QStringList fds = QDir(QStringLiteral("/proc/%1/fd").arg(handle->pid()))
                                            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
                ++checked;
                for (const QString &fd : fds) {
                    // What the program opens itself as it starts (its
                    // libraries, locale files) is no leak; what would be
                    // ours are pipes, sockets and terminals.
                    const QByteArray raw = readLinkAt(handle->pid(), fd);
                    const bool ours = raw.startsWith("pipe:") || raw.startsWith("socket:") ||
                                      raw.startsWith("anon_inode:") || raw.startsWith("/dev/pts") ||
                                      raw.startsWith("/dev/ptmx");
                    if (fd.toInt() > 2 && ours) {
                        ++leaks;
                        std::lock_guard lock(leakLock);
                        if (firstLeak.empty()) {
                            firstLeak = raw.toStdString();
                        }
                    }
                }
            });
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(spawner);
    }
    std::thread watcher([&] {
        for (std::thread &thread : threads) {
            thread.join();
        }
        done = true;
    });
    while (!done) {
        korvane::PtyProcess terminal;
        ASSERT_TRUE(terminal.start("/bin/sleep", {"5"}, {"PATH=/usr/bin:/bin"}, QString(), 24, 80));
        terminal.terminate(std::chrono::milliseconds(0));
    }
    watcher.join();
    EXPECT_EQ(checked, 100);
    EXPECT_EQ(leaks, 0) << "for example " << firstLeak;
}

// The signal sets a program finds at its start, from /proc/PID/status
// ("SigBlk", "SigIgn"), as lists of signal numbers. The C library keeps the
// two signals below SIGRTMIN for itself: no program can change them, and one
// started by posix_spawn (as make starts its commands) finds them ignored.
std::map<QByteArray, QList<int>> signalSetsIn(const QByteArray &status) {
    std::map<QByteArray, QList<int>> sets;
    for (const QByteArray &line : status.split('\n')) {
        for (const char *name : {"SigBlk", "SigIgn"}) {
            if (!line.startsWith(QByteArray(name) + ':')) {
                continue;
            }
            const qulonglong mask = line.mid(qstrlen(name) + 1).trimmed().toULongLong(nullptr, 16);
            QList<int> &numbers = sets[name];
            for (int sig = 1; sig <= 64; ++sig) {
                const bool theLibrarys = sig >= 32 && sig < SIGRTMIN;
                if ((mask >> (sig - 1) & 1) != 0 && !theLibrarys) {
                    numbers.append(sig);
                }
            }
        }
    }
    return sets;
}

// Whatever this thread blocks and the application ignores, a program it
// starts, plainly or on a terminal, begins with no signal blocked or ignored:
// a shell that inherited a blocked interrupt could not be stopped.
TEST(ProcessRunner, ChildrenStartWithNoSignalBlockedOrIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousUsr1 {};
    ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &previousUsr1), 0);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigaddset(&blocked, SIGINT);
    sigset_t previousMask;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);
    const auto restore = qScopeGuard([&] {
        ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
        ::sigaction(SIGUSR1, &previousUsr1, nullptr);
    });
    const std::map<QByteArray, QList<int>> none{{"SigBlk", {}}, {"SigIgn", {}}};

    ProcessRequest plain;
    plain.program = "/bin/cat";
    plain.arguments = {"/proc/self/status"};
    const ProcessResult result = ProcessRunner::run(plain);
    EXPECT_EQ(signalSetsIn(result.standardOutput), none) << "a child of the process runner";

    QTemporaryDir folder;
    const QString written = folder.filePath("status");
    korvane::PtyProcess terminal;
    ASSERT_TRUE(terminal.start("/bin/sh", {"-c", "exec cat /proc/self/status > \"$0\"", written},
                               {"PATH=/usr/bin:/bin"}, QString(), 24, 80));
    ASSERT_TRUE(korvane::test::waitUntil([&] { return !terminal.isRunning(); }));
    QFile status(written);
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    EXPECT_EQ(signalSetsIn(status.readAll()), none) << "a program on a terminal";
}
