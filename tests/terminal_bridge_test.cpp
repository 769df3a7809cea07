// The bridge over a pseudo-terminal the test plays, and with real shells on a
// real pseudo-terminal; no view is needed for either.
#include "Models/TerminalBridge.h"
#include "Services/ProcFS.h"
#include "Views/IBeamTerminalView.h"
#include "support/FakePty.h"
#include "support/Printers.h"
#include "support/ProcessWatch.h"
#include "support/ScopedEnvironment.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <optional>

using namespace korvane;
using korvane::test::readFile;
using korvane::test::ScopedEnvironment;
using korvane::test::splitNul;

namespace {

constexpr int kBridgeDeadline = 10000;

QStringList entriesNamed(const QStringList &environment, const QString &name) {
    QStringList found;
    for (const QString &entry : environment) {
        if (entry.startsWith(name + '=')) {
            found << entry;
        }
    }
    return found;
}

// ---------------------------------------------------------------------------

// The bridge over a pseudo-terminal the test plays the program behind.
struct FakeShell {
    FakeShell() {
        auto made = std::make_unique<test::FakePty>();
        pty = made.get();
        bridge = std::make_unique<TerminalBridge>(std::move(made));
        bridge->shellPath = QStringLiteral("/bin/sh");
    }
    test::FakePty *pty;
    std::unique_ptr<TerminalBridge> bridge;
};

// No view is needed: the first write starts the shell, at the terminal's
// size, and every write reaches it at once and in order; a note is only
// drawn and starts nothing; nothing is written after the end.
TEST(TerminalBridgeDelivery, TheFirstWriteStartsTheShellAndEveryWriteArrivesAtOnceInOrder) {
    FakeShell shell;
    TerminalBridge &bridge = *shell.bridge;
    bridge.terminal().resize(30, 100);

    bridge.display("note");
    EXPECT_TRUE(shell.pty->starts.isEmpty()) << "a note starts no shell";
    EXPECT_EQ(bridge.terminal().rowText(0).trimmed(), "note");
    EXPECT_FALSE(bridge.isRunning());

    test::typed(bridge).send("ls");
    ASSERT_EQ(shell.pty->starts.size(), 1);
    EXPECT_EQ(shell.pty->starts.first().program, "/bin/sh");
    EXPECT_EQ(shell.pty->starts.first().size, QSize(100, 30));
    EXPECT_TRUE(bridge.isRunning());
    test::typed(bridge).sendControl(3);
    test::typed(bridge).sendRaw("y");
    bridge.startShellIfNeeded();
    EXPECT_EQ(shell.pty->starts.size(), 1) << "started once";
    EXPECT_EQ(shell.pty->written, QByteArray("ls\n\x03y"));

    bridge.shutdown();
    EXPECT_TRUE(shell.pty->terminated);
    test::typed(bridge).send("after");
    bridge.display("after");
    EXPECT_EQ(shell.pty->written, QByteArray("ls\n\x03y")) << "nothing after the end";
    EXPECT_EQ(shell.pty->starts.size(), 1);
}

TEST(TerminalBridgeDelivery, CommandLinesGetExactlyOneLineFeedAndNotesGetCrLf) {
    FakeShell shell;
    TerminalBridge &bridge = *shell.bridge;
    const struct {
        QString text;
        QByteArray sent;
    } commands[] = {{"echo", "echo\n"}, {"done\n", "done\n"}, {"", "\n"}, {"crlf\r\n", "crlf\r\n\n"}};
    for (const auto &command : commands) {
        shell.pty->written.clear();
        test::typed(bridge).send(command.text);
        EXPECT_EQ(shell.pty->written, command.sent) << command.text.toStdString();
    }

    shell.pty->written.clear();
    bridge.display("a\nb\r\nc");
    EXPECT_EQ(bridge.terminal().rowText(0).trimmed(), "a");
    EXPECT_EQ(bridge.terminal().rowText(1).trimmed(), "b");
    EXPECT_EQ(bridge.terminal().rowText(2).trimmed(), "c");
    EXPECT_TRUE(shell.pty->written.isEmpty()) << "a note never reaches the shell";
}

// What the program prints reaches the session's taps with no view, and the
// terminal's answers to its queries go back through the same pty.
TEST(TerminalBridgeDelivery, WhatTheProgramPrintsIsTappedAndItsQueriesAnsweredWithNoView) {
    FakeShell shell;
    TerminalBridge &bridge = *shell.bridge;
    int exits = 0;
    bridge.onExit = [&] { ++exits; };
    bridge.startShellIfNeeded();
    shell.pty->print("\x1b]0;build box\x07hello\r\n\x1b]7;file://host/tmp/a%20b\x07\x1b[6n");
    EXPECT_EQ(bridge.visibleText(5), "hello");
    // The taps see the output on the terminal's tap thread, and the title
    // comes back to this one.
    EXPECT_TRUE(korvane::test::waitUntil([&] { return bridge.programTitle() == "build box"; }));
    EXPECT_EQ(bridge.capturedText(5), "hello\r");
    EXPECT_EQ(shell.pty->written, QByteArray("\x1b[2;1R")) << "the cursor report, written back";
    ASSERT_TRUE(korvane::test::waitUntil([&] { return bridge.currentDirectory() == "/tmp/a b"; }));

    shell.pty->exit(0);
    ASSERT_TRUE(korvane::test::waitUntil([&] { return exits == 1; }));
    EXPECT_FALSE(bridge.isRunning());
}

// A child forked from this program that stays its copy until told to start
// `program` in `folder`: the shell's process between its fork and its start.
class ForkedShell {
public:
    ForkedShell(const QString &folder, const char *program) {
        int go[2];
        if (::pipe(go) != 0) {
            return;
        }
        const QByteArray target = QFile::encodeName(folder);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls here: wait for the word, then start.
            char word = 0;
            ::close(go[1]);
            if (::read(go[0], &word, 1) == 1 && ::chdir(target.constData()) == 0) {
                ::execl(program, program, "30", static_cast<char *>(nullptr));
            }
            ::_exit(127);
        }
        ::close(go[0]);
        go_ = go[1];
    }
    ~ForkedShell() {
        if (go_ >= 0) {
            ::close(go_);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // Lets the copy become `program`.
    bool start() {
        const bool told = ::write(go_, "g", 1) == 1;
        ::close(go_);
        go_ = -1;
        return told;
    }
    // A terminal whose shell, and whose foreground group, is the child.
    std::unique_ptr<test::FakePty> pty() const {
        struct ForkedShellPty : test::FakePty {
            pid_t child = 0;
            pid_t pid() const override { return child; }
            pid_t foregroundProcessGroup() const override { return child; }
        };
        auto made = std::make_unique<ForkedShellPty>();
        made->child = pid_;
        return made;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
};

// The copy stands in this program's folder: the shell's folder is not known
// until it has become the shell, in the folder it was started in.
TEST(TerminalBridgeShellFolder, IsUnknownUntilTheChildHasBecomeTheShell) {
    QTemporaryDir folder;
    ForkedShell shell(folder.path(), "/bin/sleep");
    ASSERT_GT(shell.pid(), 0);
    TerminalBridge bridge(shell.pty());
    EXPECT_EQ(bridge.shellWorkingDirectory(), std::nullopt)
        << "the copy stands in " << procfs::workingDirectory(shell.pid()).value_or("?").toStdString();

    ASSERT_TRUE(shell.start());
    EXPECT_TRUE(korvane::test::waitUntil([&] { return bridge.shellWorkingDirectory() == folder.path(); }));
}

// A launch line is typed, and its Return sent, as soon as the shell is
// started: what the copy is typed waits in the terminal for the shell, so the
// copy counts as the shell. A program the shell replaced itself with does not.
TEST(TerminalBridgeForeground, TheShellHoldsItFromItsForkButNotOnceReplaced) {
    QTemporaryDir folder;
    ForkedShell shell(folder.path(), "/bin/sleep");
    ASSERT_GT(shell.pid(), 0);
    TerminalBridge bridge(shell.pty());
    bridge.shellPath = "/bin/sleep";
    EXPECT_TRUE(bridge.shellInForeground()) << "the shell still starting";

    ASSERT_TRUE(shell.start());
    ASSERT_TRUE(korvane::test::waitUntil([&] { return bridge.shellWorkingDirectory() == folder.path(); }));
    EXPECT_TRUE(bridge.shellInForeground()) << "the shell started";
    bridge.shellPath = "/bin/bash";
    EXPECT_FALSE(bridge.shellInForeground()) << "a shell that ran `exec sleep`";
}

// ---------------------------------------------------------------------------

class TerminalBridgeEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("TERM", "dumb");
        env.set("CLAUDECODE", "1");
        env.set("ZDOTDIR", parentZdotdir.toUtf8());
        env.set("HOME", home.path().toUtf8());
        // An entry without a name, which setenv cannot make.
        static char nameless[] = "=nameless";
        ::putenv(nameless);
    }
    void TearDown() override {
        static char nameless[] = "=nameless";
        // glibc removes an entry given without "=value" by its name; the
        // nameless one is taken out by hand.
        for (char **entry = environ; *entry; ++entry) {
            if (*entry == nameless) {
                for (char **rest = entry; *rest; ++rest) {
                    rest[0] = rest[1];
                }
                break;
            }
        }
    }

    // Checks what a zsh start passes: the default list's TERM only, no agent
    // variables, no nameless entry, the user's ZDOTDIR kept aside and one
    // ZDOTDIR, the integration folder.
    void expectZshEnvironment(const QStringList &environment) {
        EXPECT_EQ(entriesNamed(environment, "TERM"), QStringList{"TERM=xterm-256color"});
        EXPECT_TRUE(entriesNamed(environment, "CLAUDECODE").isEmpty());
        EXPECT_FALSE(std::any_of(environment.begin(), environment.end(),
                                 [](const QString &entry) { return entry.startsWith('='); }));
        EXPECT_EQ(entriesNamed(environment, "USER_ZDOTDIR"), QStringList{"USER_ZDOTDIR=" + parentZdotdir});
        const QStringList zdotdir = entriesNamed(environment, "ZDOTDIR");
        ASSERT_EQ(zdotdir.size(), 1) << zdotdir.join(' ').toStdString();
        const QString folder = zdotdir.first().mid(QString("ZDOTDIR=").size());
        EXPECT_TRUE(folder.contains("korvane-shellintegration/s-")) << folder.toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder + "/.zshrc"));
        EXPECT_EQ(environment.first(), "TERM=xterm-256color");
        EXPECT_EQ(environment.at(1), "COLORTERM=truecolor");
        EXPECT_EQ(environment.at(2), "LANG=en_US.UTF-8");
    }

    QTemporaryDir home;
    const QString parentZdotdir = "/users/own/zdotdir";
    ScopedEnvironment env;
};

TEST_F(TerminalBridgeEnvironment, ParentEnvironmentReallyHoldsTheNamelessEntry) {
    const TerminalBridge::Environment parent = TerminalBridge::processEnvironment();
    EXPECT_TRUE(std::any_of(parent.begin(), parent.end(), [](const auto &entry) { return entry.first.isEmpty(); }));
    const TerminalBridge::Environment passed = TerminalBridge::passthroughEnvironment(parent);
    EXPECT_TRUE(
        std::is_sorted(passed.begin(), passed.end(), [](const auto &a, const auto &b) { return a.first < b.first; }));
}

TEST_F(TerminalBridgeEnvironment, VersionedZshNameGetsZshModeWithCleanEnvironment) {
    QTemporaryDir bin;
    const QString shell = bin.filePath("zsh-5.9");
    ASSERT_TRUE(test::writeExecutable(shell, ("#!/bin/sh\ncat /proc/$$/environ > '" + bin.filePath("env") + "'\n" +
                                              "cat /proc/$$/cmdline > '" + bin.filePath("argv") + "'\n" + "touch '" +
                                              bin.filePath("done") + "'\nexec sleep 30\n")
                                                 .toUtf8()));
    TerminalBridge bridge;
    bridge.shellPath = shell;
    bridge.startShellIfNeeded();

    ASSERT_TRUE(korvane::test::waitUntil([&] { return QFile::exists(bin.filePath("done")); }, kBridgeDeadline));
    expectZshEnvironment(splitNul(readFile(bin.filePath("env"))));
    EXPECT_EQ(splitNul(readFile(bin.filePath("argv"))), (QStringList{"/bin/sh", shell, "-l"}));
    bridge.shutdown();
}

TEST_F(TerminalBridgeEnvironment, RealZshStartsWithTheIntegrationFolder) {
    TerminalBridge bridge;
    bridge.shellPath = "/usr/bin/zsh";
    bridge.startShellIfNeeded();
    const pid_t pid = bridge.terminal().processId();
    ASSERT_GT(pid, 0);
    // Until the child has called exec, /proc shows the forked copy of this
    // test program, with our own environment.
    const QString cmdline = QString("/proc/%1/cmdline").arg(pid);
    const QStringList zshArguments{"/usr/bin/zsh", "-l"};
    ASSERT_TRUE(korvane::test::waitUntil([&] { return splitNul(readFile(cmdline)) == zshArguments; }, kBridgeDeadline));
    expectZshEnvironment(splitNul(readFile(QString("/proc/%1/environ").arg(pid))));
    bridge.shutdown();
}

TEST_F(TerminalBridgeEnvironment, OtherShellsStartAsLoginShellsWithoutIntegration) {
    QTemporaryDir bin;
    const QString shell = bin.filePath("fish");
    ASSERT_TRUE(test::writeExecutable(shell, ("#!/bin/sh\ncat /proc/$$/environ > '" + bin.filePath("env") +
                                              "'\ntouch '" + bin.filePath("done") + "'\nexec sleep 30\n")
                                                 .toUtf8()));
    TerminalBridge bridge;
    bridge.shellPath = shell;
    bridge.startDirectory = "/no/such/folder";
    bridge.startShellIfNeeded();
    ASSERT_TRUE(korvane::test::waitUntil([&] { return QFile::exists(bin.filePath("done")); }, kBridgeDeadline));
    const QStringList environment = splitNul(readFile(bin.filePath("env")));
    EXPECT_EQ(entriesNamed(environment, "ZDOTDIR"), QStringList{"ZDOTDIR=" + parentZdotdir});
    EXPECT_TRUE(entriesNamed(environment, "USER_ZDOTDIR").isEmpty());
    EXPECT_EQ(bridge.currentDirectory(), home.path()) << "a missing start folder falls back to home";
    bridge.shutdown();
}

TEST(TerminalBridgeDefaults, ShellIsZshWhenShellIsUnset) {
    ScopedEnvironment env;
    env.unset("SHELL");
    EXPECT_EQ(TerminalBridge().shellPath, "/bin/zsh");
    env.set("SHELL", "/usr/bin/fish");
    EXPECT_EQ(TerminalBridge().shellPath, "/usr/bin/fish");
}

// ---------------------------------------------------------------------------

class TerminalBridgeSession : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        // An empty home: the user's own start-up files play no part.
        env.set("HOME", home.path().toUtf8());
        env.unset("ZDOTDIR");
        bridge.shellPath = GetParam();
        bridge.startDirectory = home.path();
    }

    std::optional<NotebookCell> cellFor(const QString &command) const {
        for (const NotebookCell &cell : bridge.notebookCells()) {
            if (cell.command.trimmed() == command && !cell.running) {
                return cell;
            }
        }
        return std::nullopt;
    }

    QTemporaryDir home;
    ScopedEnvironment env;
    TerminalBridge bridge;
};

TEST_P(TerminalBridgeSession, CommandsBecomeCellsAndTheDirectoryFollowsTheShell) {
    bridge.terminal().resize(24, 86);
    bridge.startShellIfNeeded();
    int exits = 0;
    bridge.onExit = [&] { ++exits; };
    QString submitted;
    bridge.onKeystrokeLineSubmitted = [&](const QString &line) { submitted = line; };

    test::typed(bridge).send("false");
    test::typed(bridge).send("true");
    test::typed(bridge).send("cd /tmp");
    ASSERT_TRUE(korvane::test::waitUntil([&] { return cellFor("cd /tmp").has_value(); }, kBridgeDeadline))
        << bridge.capturedText(40).toStdString();
    ASSERT_TRUE(cellFor("false").has_value());
    EXPECT_EQ(cellFor("false")->exitCode, 1);
    EXPECT_EQ(cellFor("true")->exitCode, 0);
    EXPECT_EQ(cellFor("cd /tmp")->exitCode, 0);
    EXPECT_TRUE(korvane::test::waitUntil([&] { return bridge.currentDirectory() == "/tmp"; }, kBridgeDeadline));
    EXPECT_EQ(submitted, "cd /tmp");

    const QString captured = bridge.capturedText(200);
    EXPECT_FALSE(captured.contains("133;")) << captured.toStdString();
    EXPECT_FALSE(captured.contains("633;")) << captured.toStdString();
    EXPECT_FALSE(captured.contains(QChar(0x1b))) << captured.toStdString();

    test::typed(bridge).send("exit");
    ASSERT_TRUE(korvane::test::waitUntil([&] { return exits == 1; }, kBridgeDeadline));
    EXPECT_FALSE(bridge.isRunning());
    QTest::qWait(korvane::test::scaledDeadline(50));
    EXPECT_EQ(exits, 1);
}

// Folder names with blanks, "#", "%" and bytes that are not UTF-8 come back
// from the shell as the folder the shell is in.
TEST_P(TerminalBridgeSession, DirectoryNamesSurviveTheTripFromTheShell) {
    bridge.terminal().resize(24, 86);
    bridge.startShellIfNeeded();
    const QString odd = home.path() + "/My Project#1%41";
    ASSERT_TRUE(QDir().mkpath(odd));
    test::typed(bridge).send("cd '" + odd + "'");
    EXPECT_TRUE(korvane::test::waitUntil([&] { return bridge.currentDirectory() == odd; }, kBridgeDeadline))
        << bridge.currentDirectory().toStdString();

    ASSERT_EQ(::mkdir(QFile::encodeName(home.path()) + "/caf\xff", 0700), 0);
    test::typed(bridge).send("cd \"$HOME\"/caf$'\\xff'");
    const QString undecodable = home.path() + QStringLiteral("/caf\uFFFD");
    EXPECT_TRUE(korvane::test::waitUntil([&] { return bridge.currentDirectory() == undecodable; }, kBridgeDeadline))
        << bridge.currentDirectory().toStdString();
    test::typed(bridge).send("cd /");
    EXPECT_TRUE(korvane::test::waitUntil([&] { return bridge.currentDirectory() == "/"; }, kBridgeDeadline));
    bridge.shutdown();
}

INSTANTIATE_TEST_SUITE_P(RealShells, TerminalBridgeSession, ::testing::Values("/bin/bash", "/usr/bin/zsh"),
                         [](const auto &info) { return QFileInfo(info.param).fileName().toStdString(); });

// ---------------------------------------------------------------------------

TEST(TerminalBridgeCapture, KeepsExactlyTheLastBytesOfLongOutput) {
    TerminalBridge bridge;
    QByteArray all;
    for (int line = 0; all.size() < 300000; ++line) {
        all += "line " + QByteArray::number(line).rightJustified(6, '0') + " " + QByteArray(50, 'x') + "\n";
    }
    all.truncate(300000);
    for (qsizetype at = 0; at < all.size(); at += 4096) {
        bridge.captureOutput(QByteArrayView(all).sliced(at, std::min<qsizetype>(4096, all.size() - at)));
    }
    QByteArray kept = all.right(TerminalBridge::kCaptureLimit);
    ASSERT_NE(kept.front(), ' ');
    while (kept.endsWith('\n')) {
        kept.chop(1);
    }
    EXPECT_EQ(bridge.capturedText(1000000).toUtf8(), kept);
}

// Under a flood most output is cut away again before anyone reads it; what
// is kept must still be the newest text, whole characters from the first,
// whenever it is read and whatever the chunks held.
TEST(TerminalBridgeCapture, FloodsKeepTheNewestTextAtACharacterBoundary) {
    struct Case {
        const char *name;
        QByteArray text;    // one line's text, with N for its number
        QByteArray between; // a chunk that leaves nothing in the record
        bool readMidway;
        int linesPerChunk; // short chunks, as when output slows down, or a flood's long ones
    };
    const Case cases[] = {
        {"plain", "line N xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "", false, 1024},
        {"coloured, read midway", "\x1b[32mline N\x1b[0m \x1b[1;38;5;200mok\x1b[0m", "", true, 1024},
        {"combining marks and emoji", "N cafe\xcc\x81 \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd \xe4\xb8\xad\xe6\x96\x87", "",
         false, 2048},
        {"chunks that clean to nothing", "line N text", "\x1b]0;title\x07\x1b[2J\x1b[H", true, 64},
    };
    for (const Case &c : cases) {
        TerminalBridge bridge;
        QByteArray plain;
        QByteArray chunk;
        qsizetype reads = 0;
        for (int line = 0; plain.size() < 3000000; ++line) {
            QByteArray text = c.text;
            text.replace('N', QByteArray::number(line));
            chunk += text + "\n";
            plain += TerminalBridge::stripSGR(QString::fromUtf8(text)).toUtf8() + "\n";
            if (line % c.linesPerChunk == c.linesPerChunk - 1) {
                bridge.captureOutput(chunk);
                chunk.clear();
                if (!c.between.isEmpty()) {
                    bridge.captureOutput(c.between);
                }
                if (c.readMidway && plain.size() / 400000 > reads) {
                    ++reads;
                    EXPECT_TRUE(plain.endsWith(bridge.capturedText(1000000).toUtf8() + "\n")) << c.name;
                }
            }
        }
        bridge.captureOutput(chunk);
        const QByteArray kept = bridge.capturedText(1000000).toUtf8() + "\n";
        EXPECT_TRUE(plain.endsWith(kept)) << c.name;
        EXPECT_LE(kept.size(), TerminalBridge::kCaptureLimit + 1) << c.name;
        EXPECT_GE(kept.size(), TerminalBridge::kCaptureLimit - 16) << c.name;
        // Whole characters: no UTF-8 continuation byte, combining mark or
        // skin-tone modifier first.
        const QString first = QString::fromUtf8(kept.left(8));
        ASSERT_FALSE(first.isEmpty()) << c.name;
        EXPECT_NE(uchar(kept.front()) & 0xC0, 0x80) << c.name;
        EXPECT_NE(first.front().category(), QChar::Mark_NonSpacing) << c.name;
        EXPECT_FALSE(first.startsWith(QStringView(u"\U0001F3FD"))) << c.name;
    }
}

TEST(TerminalBridgeCapture, LastLinesKeepTheirCarriageReturns) {
    TerminalBridge bridge;
    bridge.captureOutput("one\r\ntwo\r\n  three\t\r\nfour\r\n\n  \n");
    EXPECT_EQ(bridge.capturedText(3), "two\r\nthree\t\r\nfour\r");
    EXPECT_EQ(bridge.capturedText(0), "");
}

TEST(TerminalBridgeCapture, VisibleTextTrimsRowsAndFallsBackToCapturedText) {
    FakeShell shell;
    TerminalBridge &bridge = *shell.bridge;
    bridge.captureOutput("captured line\n");
    EXPECT_EQ(bridge.visibleText(5), "captured line") << "no shell yet";

    bridge.startShellIfNeeded();
    EXPECT_EQ(bridge.visibleText(5), "captured line") << "a blank screen";

    bridge.terminal().displayText("    indented\r\n\r\nnext\r\nlast");
    EXPECT_EQ(bridge.visibleText(5), "indented\n\nnext\nlast");
    EXPECT_EQ(bridge.visibleText(2), "next\nlast");
}

TEST(TerminalBridgeCapture, NotebookChangesAreSignalledOncePerChunk) {
    TerminalBridge bridge;
    int changes = 0;
    QObject::connect(&bridge, &TerminalBridge::cellsChanged, [&] { ++changes; });
    bridge.captureOutput("\x1b]133;A\x07$ \x1b]633;E;ls\x07\x1b]133;C\x07");
    EXPECT_EQ(changes, 1);
    bridge.captureOutput("file\r\n");
    EXPECT_EQ(changes, 2);
    bridge.captureOutput("\x1b]133;D;0\x07");
    EXPECT_EQ(changes, 3);
    bridge.captureOutput("\x1b]0;title\x07");
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(bridge.programTitle(), "title");
}

TEST(TerminalBridgeCapture, OnlyTheLastLineOfAWrittenChunkIsReported) {
    TerminalBridge bridge;
    QStringList lines;
    bridge.onKeystrokeLineSubmitted = [&](const QString &line) { lines << line; };
    bridge.captureKeystrokes("first\rsecond\r");
    EXPECT_EQ(lines, QStringList{"second"});
}

// Keys typed while a full-screen program owns the screen are no typed lines.
TEST(TerminalBridgeCapture, KeysTypedIntoAFullScreenProgramAreNoTypedLines) {
    FakeShell shell;
    TerminalBridge &bridge = *shell.bridge;
    QStringList lines;
    bridge.onKeystrokeLineSubmitted = [&](const QString &line) { lines << line; };
    bridge.captureKeystrokes("vim notes\r");
    bridge.terminal().engine().feed("\x1b[?1049h", 8);
    bridge.captureKeystrokes(":wq\r");
    bridge.captureKeystrokes("ihello\x1b");
    bridge.terminal().engine().feed("\x1b[?1049l", 8);
    bridge.captureKeystrokes("ls\r");
    EXPECT_EQ(lines, (QStringList{"vim notes", "ls"}));
}

// Only what the user types or pastes is user input: the terminal's answers
// to a program's queries and the text the application sends are not.
TEST(TerminalBridgeCapture, OnlyTheUsersKeysAndPastesCountAsTyping) {
    FakeShell shell;
    TerminalBridge &bridge = *shell.bridge;
    auto view = std::make_unique<IBeamTerminalView>(bridge);
    const QDateTime never = bridge.lastUserKeystrokeAt();

    // A cursor-position and a device-attributes query, as a program sends
    // them, answered by the engine; then a command the application sends.
    shell.pty->print("\x1b[6n\x1b[c");
    test::typed(bridge).send("ls");
    EXPECT_EQ(bridge.lastUserKeystrokeAt(), never);

    QTest::keyClick(view.get(), Qt::Key_A);
    const QDateTime typed = bridge.lastUserKeystrokeAt();
    EXPECT_GT(typed, never);
    QTest::qWait(5);
    view->pasteText(QStringLiteral("pasted"));
    EXPECT_GT(bridge.lastUserKeystrokeAt(), typed);
}

} // namespace
