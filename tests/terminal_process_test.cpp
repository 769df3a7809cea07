// The pty host through the terminal component: real children on a real
// pseudo-terminal, observed through files they write.
#include "Services/ProcFS.h"
#include "support/FakePty.h"
#include "support/ProcessWatch.h"
#include "support/WaitUntil.h"
#include "terminal/ProcessTerminal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <mutex>
#include <set>
#include <thread>

using namespace korvane;
using korvane::test::processGone;
using korvane::test::readFile;
using korvane::test::splitNul;

namespace {

constexpr int kDeadline = 10000;

class TerminalProcessTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    // Starts `script` under /bin/sh with a minimal environment.
    void startShellScript(const QString &script, const QStringList &extra = {}) {
        ASSERT_TRUE(terminal.startProcess("/bin/sh", QStringList{"-c", script} + extra,
                                          {"PATH=/usr/bin:/bin", "HOME=" + dir.path()}, dir.path()));
    }
    bool waitForFile(const QString &name, const QByteArray &content) {
        return korvane::test::waitUntil([&] { return readFile(path(name)) == content; }, kDeadline);
    }

    QTemporaryDir dir;
    ProcessTerminal terminal;
};

TEST_F(TerminalProcessTest, ChildGetsExactArgumentsEnvironmentAndDirectory) {
    QDir(dir.path()).mkdir("work dir");
    const QString workDir = QDir(path("work dir")).canonicalPath();
    const QStringList environment{"HOME=/first", "PATH=/usr/bin:/bin", "HOME=/second", "EMPTY=", "SPACED=a b  c"};
    const QString script = "cat /proc/$$/cmdline > '" + path("argv") + "'; cat /proc/$$/environ > '" + path("env") +
                           "'; pwd -P > '" + path("cwd") + "'; touch '" + path("done") + "'";
    const QStringList arguments{"-c", script, "first", "two words", ""};
    ASSERT_TRUE(terminal.startProcess("/bin/bash", arguments, environment, workDir));
    EXPECT_GT(terminal.processId(), 0);

    ASSERT_TRUE(korvane::test::waitUntil([&] { return QFile::exists(path("done")); }, kDeadline));
    EXPECT_EQ(splitNul(readFile(path("argv"))), QStringList{"/bin/bash"} + arguments);
    EXPECT_EQ(splitNul(readFile(path("env"))), environment);
    EXPECT_EQ(readFile(path("cwd")), workDir.toUtf8() + "\n");
}

// The write tap records what the user sent; the terminal's own answer to a
// program's query reaches the program but is nobody's typing.
TEST_F(TerminalProcessTest, CursorPositionReplyReachesChildButNotTheWriteTap) {
    QByteArray tapped;
    terminal.setWriteTap([&](QByteArrayView bytes) { tapped += bytes.toByteArray(); });
    startShellScript("stty raw -echo; printf '\\033[3;5H\\033[6n'; head -c 6 > '" + path("reply") + "'");

    ASSERT_TRUE(waitForFile("reply", "\x1b[3;5R"));
    EXPECT_EQ(tapped, QByteArray());
}

TEST_F(TerminalProcessTest, DisplayDrawsWithoutReachingChildOrReadTap) {
    QByteArray read;
    QByteArray written;
    terminal.setReadTap([&](QByteArrayView bytes) { read += bytes.toByteArray(); });
    terminal.setWriteTap([&](QByteArrayView bytes) { written += bytes.toByteArray(); });
    QSignalSpy exited(&terminal, &ProcessTerminal::processExited);
    startShellScript("stty -echo; cat > '" + path("received") + "'");

    // A query inside the note must not be answered to the child either.
    terminal.display(QByteArray("note for the user\x1b[6n\r\n"));
    EXPECT_TRUE(terminal.rowText(0).startsWith("note for the user"));
    EXPECT_EQ(terminal.rowText(0).size(), terminal.cols());

    terminal.send(QByteArray("\x04")); // end of input: cat writes what it got and ends
    ASSERT_TRUE(korvane::test::waitUntil([&] { return exited.count() == 1; }, kDeadline));
    EXPECT_TRUE(QFile::exists(path("received")));
    EXPECT_EQ(readFile(path("received")), QByteArray());
    EXPECT_EQ(written, "\x04");
    EXPECT_FALSE(read.contains("note for the user"));
}

TEST_F(TerminalProcessTest, ResizeReachesTheChild) {
    startShellScript("while read line; do stty size > '" + path("size.tmp") + "'; mv '" + path("size.tmp") + "' '" +
                     path("size") + "'; done");
    terminal.send(QByteArray("\n"));
    ASSERT_TRUE(waitForFile("size", "24 80\n"));

    terminal.resize(30, 100);
    EXPECT_EQ(terminal.rows(), 30);
    EXPECT_EQ(terminal.cols(), 100);
    terminal.send(QByteArray("\n"));
    EXPECT_TRUE(waitForFile("size", "30 100\n"));
}

TEST_F(TerminalProcessTest, ExitIsReportedOnceWithStatusAfterLastOutput) {
    QSignalSpy exited(&terminal, &ProcessTerminal::processExited);
    QString rowAtExit;
    QObject::connect(&terminal, &ProcessTerminal::processExited, [&] { rowAtExit = terminal.rowText(0).trimmed(); });
    startShellScript("printf 'last words'; exit 7");

    ASSERT_TRUE(korvane::test::waitUntil([&] { return exited.count() >= 1; }, kDeadline));
    EXPECT_EQ(exited.first().first().toInt(), 7);
    EXPECT_EQ(rowAtExit, "last words");
    EXPECT_FALSE(terminal.isProcessRunning());
    EXPECT_EQ(terminal.processId(), 0);
    QTest::qWait(korvane::test::scaledDeadline(200)); // any second report would arrive by now
    EXPECT_EQ(exited.count(), 1);
}

// Output is read on a thread of its own while the main thread is busy, and
// seen by the read tap on another: what it holds must still come through
// whole, in order, in pieces no bigger than one read, and all of it be drawn
// before the exit is reported.
TEST_F(TerminalProcessTest, AFloodArrivesWholeAndInOrderBeforeTheExit) {
    std::mutex lock;
    QByteArray received;
    qsizetype largestChunk = 0;
    terminal.setReadTap([&](QByteArrayView bytes) {
        const std::lock_guard guard(lock);
        received += bytes;
        largestChunk = std::max(largestChunk, bytes.size());
    });
    // The main thread falls behind while the flood goes on.
    QObject::connect(&terminal, &ProcessTerminal::contentsChanged, [] { QThread::msleep(5); });
    QString lastLineAtExit;
    QObject::connect(&terminal, &ProcessTerminal::processExited,
                     [&] { lastLineAtExit = terminal.rowText(terminal.rows() - 2).trimmed(); });
    startShellScript("seq 1 300000; exit 0");
    ASSERT_TRUE(korvane::test::waitUntil([&] { return !lastLineAtExit.isNull(); }, 4 * kDeadline));
    EXPECT_EQ(lastLineAtExit, "300000");

    QByteArray expected;
    for (int i = 1; i <= 300000; ++i) {
        expected += QByteArray::number(i) + "\r\n";
    }
    const auto tapped = [&] {
        const std::lock_guard guard(lock);
        return received.size();
    };
    ASSERT_TRUE(korvane::test::waitUntil([&] { return tapped() >= expected.size(); }, kDeadline));
    const std::lock_guard guard(lock);
    EXPECT_TRUE(received == expected);
    EXPECT_LE(largestChunk, 65536);
}

// The read tap works on a thread of its own: one that is slow to see the
// output never holds up the screen, and once it is cleared it is called no
// more, which is what lets its owner go.
class ReadTapOnAPlayedProgram : public ::testing::Test {
protected:
    ReadTapOnAPlayedProgram() : terminal(std::make_unique<korvane::test::FakePty>(), 24, 80) {
        pty = static_cast<korvane::test::FakePty *>(terminal.findChild<Pty *>());
    }
    void SetUp() override {
        ASSERT_NE(pty, nullptr);
        ASSERT_TRUE(terminal.startProcess("/bin/sh", {}, {}, {}));
        // Each chunk waits until the test lets it through.
        terminal.setReadTap([this](QByteArrayView bytes) {
            ++inTap;
            gate.tryAcquire(1, korvane::test::scaledDeadline(kDeadline));
            {
                const std::lock_guard guard(lock);
                seen += bytes;
                tapThreads.insert(QThread::currentThread());
            }
            --inTap;
        });
    }
    // The tap points into this fixture: it goes before the fixture does.
    void TearDown() override {
        gate.release(1000);
        terminal.setReadTap({});
    }
    QByteArray seenSoFar() {
        const std::lock_guard guard(lock);
        return seen;
    }

    ProcessTerminal terminal;
    korvane::test::FakePty *pty = nullptr;
    QSemaphore gate;
    std::atomic<int> inTap = 0;
    std::mutex lock;
    QByteArray seen;
    std::set<QThread *> tapThreads;
};

TEST_F(ReadTapOnAPlayedProgram, ASlowTapNeverHoldsUpTheScreen) {
    pty->print("one\r\n");
    pty->print("two\r\n");
    EXPECT_EQ(terminal.rowText(0).trimmed(), "one");
    EXPECT_EQ(terminal.rowText(1).trimmed(), "two");
    EXPECT_TRUE(seenSoFar().isEmpty()) << "the screen waited for the tap";

    gate.release(2);
    ASSERT_TRUE(korvane::test::waitUntil([&] { return seenSoFar() == "one\r\ntwo\r\n"; }, kDeadline));
    const std::lock_guard guard(lock);
    EXPECT_EQ(tapThreads.size(), 1u);
    EXPECT_FALSE(tapThreads.contains(QThread::currentThread()));
}

TEST_F(ReadTapOnAPlayedProgram, AClearedTapFinishesTheChunkItSeesAndIsCalledNoMore) {
    pty->print("first\r\n");
    pty->print("dropped\r\n");
    ASSERT_TRUE(korvane::test::waitUntil([&] { return inTap == 1; }, kDeadline));
    // Let the chunk in hand through only once the clearing has begun.
    std::thread opener([this] {
        QThread::msleep(100);
        gate.release(1);
    });
    terminal.setReadTap({});
    opener.join();
    EXPECT_EQ(inTap, 0) << "cleared while the tap was still running";
    EXPECT_EQ(seenSoFar(), "first\r\n");

    gate.release(10);
    pty->print("after\r\n");
    ASSERT_TRUE(korvane::test::waitUntil([&] { return terminal.rowText(2).trimmed() == "after"; }, kDeadline));
    EXPECT_EQ(seenSoFar(), "first\r\n");
}

TEST_F(TerminalProcessTest, AnExitedProcessCanBeStartedAgain) {
    QSignalSpy exited(&terminal, &ProcessTerminal::processExited);
    startShellScript("exit 3");
    ASSERT_TRUE(korvane::test::waitUntil([&] { return exited.count() == 1; }, kDeadline));
    startShellScript("printf again; exit 4");
    ASSERT_TRUE(korvane::test::waitUntil([&] { return exited.count() == 2; }, kDeadline));
    EXPECT_EQ(exited.at(0).first().toInt(), 3);
    EXPECT_EQ(exited.at(1).first().toInt(), 4);
    EXPECT_TRUE(terminal.rowText(0).startsWith("again"));
}

// Interactive shells on the pty: typed keys come back as the shell echoes
// them and the output of what they ran lands on the screen.
TEST_F(TerminalProcessTest, InteractiveShellsRunTypedCommands) {
    struct Shell {
        QString path;
        QStringList arguments;
    };
    const Shell shells[] = {{"/bin/bash", {"--norc", "--noprofile", "-i"}}, {"/usr/bin/zsh", {"-f", "-i"}}};
    for (const Shell &shell : shells) {
        ASSERT_TRUE(QFile::exists(shell.path)) << "the real shell this runs is missing: " << shell.path.toStdString();
        ProcessTerminal term(24, 80);
        QStringList environment = ProcessTerminal::defaultEnvironment("xterm-256color");
        environment << "PATH=/usr/bin:/bin"
                    << "PS1=ready> ";
        QSignalSpy exited(&term, &ProcessTerminal::processExited);
        ASSERT_TRUE(term.startProcess(shell.path, shell.arguments, environment, dir.path()));
        auto screenHas = [&](const QString &text) {
            for (int row = 0; row < term.rows(); ++row) {
                if (term.rowText(row).contains(text)) {
                    return true;
                }
            }
            return false;
        };
        term.sendText("echo \"$TERM:$COLORTERM:$((6 * 7))\"\r");
        EXPECT_TRUE(korvane::test::waitUntil([&] { return screenHas("xterm-256color:truecolor:42"); }, kDeadline))
            << shell.path.toStdString();
        term.sendText("exit 5\r");
        ASSERT_TRUE(korvane::test::waitUntil([&] { return exited.count() == 1; }, kDeadline))
            << shell.path.toStdString();
        EXPECT_EQ(exited.first().first().toInt(), 5);
    }
}

TEST_F(TerminalProcessTest, ForegroundGroupFollowsTheShellsJobs) {
    for (const QString &shell : {QStringLiteral("/bin/bash"), QStringLiteral("/usr/bin/zsh")}) {
        ASSERT_TRUE(QFile::exists(shell)) << "the real shell this runs is missing: " << shell.toStdString();
        ProcessTerminal term(24, 80);
        EXPECT_EQ(term.foregroundProcessGroup(), 0);
        QStringList environment = ProcessTerminal::defaultEnvironment("xterm-256color");
        environment << "PATH=/usr/bin:/bin";
        const QStringList arguments =
            shell.endsWith("bash") ? QStringList{"--norc", "--noprofile", "-i"} : QStringList{"-f", "-i"};
        ASSERT_TRUE(term.startProcess(shell, arguments, environment, dir.path()));
        const pid_t pid = term.processId();
        // At its prompt the shell holds the terminal; a job it starts takes
        // it, and gives it back when it ends.
        EXPECT_TRUE(korvane::test::waitUntil([&] { return term.foregroundProcessGroup() == pid; }, kDeadline));
        term.sendText("cat\r");
        EXPECT_TRUE(korvane::test::waitUntil(
            [&] {
                const pid_t group = term.foregroundProcessGroup();
                return group > 0 && group != pid;
            },
            kDeadline))
            << shell.toStdString();
        term.sendText("\x04"); // end of input, read whenever cat starts reading
        EXPECT_TRUE(korvane::test::waitUntil([&] { return term.foregroundProcessGroup() == pid; }, kDeadline))
            << shell.toStdString();
        term.terminate();
        ASSERT_TRUE(korvane::test::waitUntil([&] { return !term.isProcessRunning(); }, kDeadline));
        EXPECT_EQ(term.foregroundProcessGroup(), 0);
    }
}

// Ending the job in front of the shell: SIGTERM to its group, SIGKILL after
// the grace to a job that ignores it; the shell itself goes on. With the
// shell in front there is no job to end.
TEST_F(TerminalProcessTest, EndingTheForegroundJobKillsOneThatIgnoresTerm) {
    ProcessTerminal term(24, 80);
    QStringList environment = ProcessTerminal::defaultEnvironment("xterm-256color");
    environment << "PATH=/usr/bin:/bin"
                << "HOME=" + dir.path();
    ASSERT_TRUE(term.startProcess("/bin/bash", {"--norc", "--noprofile", "-i"}, environment, dir.path()));
    const pid_t shell = term.processId();
    ASSERT_TRUE(korvane::test::waitUntil([&] { return term.foregroundProcessGroup() == shell; }, kDeadline));
    EXPECT_FALSE(term.endForegroundJob(std::chrono::milliseconds(200)));

    term.sendText("sh -c 'trap \"\" TERM; exec sleep 300'\r");
    pid_t job = 0;
    ASSERT_TRUE(korvane::test::waitUntil(
        [&] {
            job = term.foregroundProcessGroup();
            const auto arguments = procfs::commandLine(job);
            return job > 0 && job != shell && arguments && arguments->value(0) == "sleep";
        },
        kDeadline));

    EXPECT_TRUE(term.endForegroundJob(std::chrono::milliseconds(200)));
    EXPECT_TRUE(korvane::test::waitUntil([&] { return processGone(job); }, kDeadline));
    EXPECT_TRUE(korvane::test::waitUntil([&] { return term.foregroundProcessGroup() == shell; }, kDeadline));
    EXPECT_TRUE(term.isProcessRunning());
    term.terminate();
    EXPECT_TRUE(korvane::test::waitUntil([&] { return !term.isProcessRunning(); }, kDeadline));
}

TEST_F(TerminalProcessTest, TerminateEndsChildAndItsProcessGroup) {
    QSignalSpy exited(&terminal, &ProcessTerminal::processExited);
    // One member of the group ignores the hang-up.
    startShellScript("(trap '' HUP; exec sleep 1000) & echo $! > '" + path("member") + "'; wait");
    ASSERT_TRUE(korvane::test::waitUntil([&] { return readFile(path("member")).endsWith('\n'); }, kDeadline));
    const pid_t member = readFile(path("member")).trimmed().toInt();
    ASSERT_GT(member, 0);
    ASSERT_FALSE(processGone(member));

    terminal.terminate();
    ASSERT_TRUE(korvane::test::waitUntil([&] { return exited.count() == 1; }, kDeadline));
    EXPECT_EQ(exited.first().first().toInt(), 128 + SIGHUP);
    EXPECT_TRUE(korvane::test::waitUntil([&] { return processGone(member); }, kDeadline));
}

TEST_F(TerminalProcessTest, TerminateKillsAChildThatIgnoresHangUp) {
    QSignalSpy exited(&terminal, &ProcessTerminal::processExited);
    startShellScript("trap '' HUP; touch '" + path("ready") + "'; while :; do sleep 1; done");
    ASSERT_TRUE(korvane::test::waitUntil([&] { return QFile::exists(path("ready")); }, kDeadline));

    terminal.terminate();
    ASSERT_TRUE(korvane::test::waitUntil([&] { return exited.count() == 1; }, kDeadline));
    EXPECT_EQ(exited.first().first().toInt(), 128 + SIGKILL);
}

TEST_F(TerminalProcessTest, MissingExecutableReportsExit127Visibly) {
    QSignalSpy exited(&terminal, &ProcessTerminal::processExited);
    ASSERT_TRUE(terminal.startProcess(path("no-such-shell"), {"-l"}, {"PATH=/usr/bin:/bin"}, dir.path()));

    ASSERT_TRUE(korvane::test::waitUntil([&] { return exited.count() == 1; }, kDeadline));
    EXPECT_EQ(exited.first().first().toInt(), 127);
    EXPECT_TRUE(terminal.rowText(0).contains("cannot run"));
}

TEST(TerminalEnvironment, DefaultListForTrueColour) {
    qputenv("LOGNAME", "someone");
    qunsetenv("DISPLAY");
    qputenv("LC_TYPE", "");
    const QStringList environment = ProcessTerminal::defaultEnvironment("xterm-256color");
    QStringList expected{"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=en_US.UTF-8", "LOGNAME=someone"};
    if (qEnvironmentVariableIsSet("USER")) {
        expected << "USER=" + qEnvironmentVariable("USER");
    }
    expected << "LC_TYPE=";
    if (qEnvironmentVariableIsSet("HOME")) {
        expected << "HOME=" + qEnvironmentVariable("HOME");
    }
    EXPECT_EQ(environment, expected);
}

} // namespace
