// A session model with a real bash on a real pseudo-terminal, and no view.
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Models/WebPaneModel.h"
#include "Services/HistoryService.h"
#include "Services/Preferences.h"
#include "Services/ProcFS.h"
#include "Services/ShellQuote.h"
#include "support/ProcessWatch.h"
#include "support/SessionShellFixture.h"
#include "support/SessionTestAccess.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

using namespace korvane;
using korvane::test::textsOf;
using korvane::test::waitUntil;

namespace {

// GoogleTest builds a new fixture for each test, and QTemporaryDir deletes its folder on
// destruction, so files of one test are not seen by the next.
class SessionShellTest : public korvane::test::SessionShellFixture {
protected:
    QString path(const QString &name) const { return dir.filePath(name); }

    // A command line that writes `text` into the file `name` of the test folder.
    QString writing(const QString &text, const QString &name) const {
        // Both parts are quoted so that spaces or shell characters in them stay literal. The
        // quoted result is dereferenced unchecked, so pass only text that shellQuote accepts. echo
        // adds a newline, which is why tests compare with "one\n" rather than "one".
        return "echo " + *shellQuote(text) + " > " + *shellQuote(path(name));
    }

    // A file that cannot be opened reads as empty, so waitUntil can poll for it before the shell
    // has created it. Waiting for the full text also covers the moment when the redirection has
    // made the file but echo has not yet filled it.
    static QByteArray contentsOf(const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(SessionShellTest, BlankInputSendsNothing) {
    startShell();
    // Starting the shell may already have written something, so the check compares with this
    // snapshot instead of expecting no bytes at all.
    const QByteArray before = written;
    for (const QString &blank : {QString(), QString("   "), QString(" \t ")}) {
        session->setCommandInput(blank);
        session->submitCommand();
        // Refused blank input stays in the field, whereas a command that was sent clears it.
        EXPECT_EQ(session->commandInput(), blank);
    }
    EXPECT_EQ(written, before) << "nothing was written to the shell";
    EXPECT_TRUE(session->promptTimeline().isEmpty());
}

TEST_F(SessionShellTest, MultiLineCommandIsSentAsTyped) {
    startShell();
    session->setCommandInput(writing("one", "f1") + "\n" + writing("two", "f2"));
    session->submitCommand();
    // The shell runs the lines in order, so once f2 is complete f1 must be complete too and needs
    // no wait of its own.
    ASSERT_TRUE(waitUntil([&] { return contentsOf(path("f2")) == "two\n"; }))
        << session->bridge().visibleText(40).toStdString() << "\n--pid " << shellPID();
    EXPECT_EQ(contentsOf(path("f1")), "one\n");
    // The newline between the two commands becomes one space in the timeline entry, while the
    // shell still receives two lines.
    EXPECT_TRUE(textsOf(session->promptTimeline()).contains(writing("one", "f1") + " " + writing("two", "f2")))
        << "the timeline shows the command on one line";
    EXPECT_EQ(session->commandInput(), "");
    EXPECT_TRUE(session->suggestions().isEmpty());
}

TEST_F(SessionShellTest, BusyWorkerRefusesInputAndKeepsTheText) {
    startShell();
    session->setWorkerBusy(true);
    const QString command = writing("late", "f3");
    session->setCommandInput(command);
    const QByteArray before = written;
    session->submitCommand();
    EXPECT_EQ(session->commandInput(), command);
    EXPECT_EQ(written, before);
    EXPECT_TRUE(session->promptTimeline().isEmpty());
    EXPECT_TRUE(waitUntil(
        [&] { return session->bridge().visibleText(40).contains("[busy] a goal worker is running, input paused"); }));

    // The refused text is still in the field, so submitting again without setting it sends the
    // same command.
    session->setWorkerBusy(false);
    session->submitCommand();
    EXPECT_TRUE(waitUntil([&] { return contentsOf(path("f3")) == "late\n"; }));
    // A single entry shows that the refused attempt left no trace in the timeline.
    EXPECT_EQ(textsOf(session->promptTimeline()), QStringList{command});
}

TEST_F(SessionShellTest, CommandBarLineIsNotRecordedAgainWhenTheShellSeesIt) {
    session->startSessionIfNeeded();
    // Submitted before the view exists: the write waits, and the terminal
    // reports the line only once the shell has started.
    session->setCommandInput(writing("first", "g1"));
    session->submitCommand();
    // This entry lands between the submission and the terminal's report of the line, so comparing
    // that report with the newest entry alone would miss the duplicate.
    session->recordPrompt("ship the release", PromptEntry::Kind::goal);
    startShell();
    ASSERT_TRUE(waitUntil([&] { return contentsOf(path("g1")) == "first\n"; }));
    EXPECT_EQ(textsOf(session->promptTimeline()), (QStringList{writing("first", "g1"), "ship the release"}));

    // The same line typed by hand is the user's own and is recorded.
    session->harnessSendRaw(writing("again", "g1") + "\\r");
    // Both commands write to g1, so the changed contents prove that the second one ran and did not
    // merely find the first one's file.
    ASSERT_TRUE(waitUntil([&] { return contentsOf(path("g1")) == "again\n"; }));
    EXPECT_EQ(textsOf(session->promptTimeline()),
              (QStringList{writing("first", "g1"), "ship the release", writing("again", "g1")}));
}

TEST_F(SessionShellTest, RawKeystrokesTreatBackslashRAndNAsReturn) {
    // Each doubled backslash in this source is one backslash in the string. The session gets two
    // backslashes and a b, and passes them on unchanged; bash then reduces the unquoted pair to
    // one, so the file holds a backslash and a b. The endings \r and \n each submit a line. All
    // this is sent before startShell, so the keystrokes have to wait for the shell.
    session->harnessSendRaw("echo \\\\b > " + *shellQuote(path("raw1")) + "\\recho ok > " + *shellQuote(path("raw2")) +
                            "\\n");
    startShell();
    ASSERT_TRUE(waitUntil([&] { return contentsOf(path("raw2")) == "ok\n"; }));
    EXPECT_EQ(contentsOf(path("raw1")), "\\b\n") << "a backslash before another letter is sent as typed";
}

TEST_F(SessionShellTest, ClearShortcutSendsNothingToTheShell) {
    startShell();
    session->setWorkerBusy(true);
    const QByteArray before = written;
    // The command "clear" is handled within the session: it empties the output even while a worker
    // is busy, and no byte reaches the shell.
    session->runShortcut(Shortcut{QUuid::createUuid(), "Clear", "trash", "clear"});
    EXPECT_EQ(written, before);
    EXPECT_EQ(session->output(), "");

    session->setWorkerBusy(false);
    // An empty label makes the timeline fall back to the command text.
    session->runShortcut(Shortcut{QUuid::createUuid(), "", "hammer", writing("built", "s1")});
    ASSERT_TRUE(waitUntil([&] { return contentsOf(path("s1")) == "built\n"; }));
    EXPECT_EQ(session->promptTimeline().last().text, writing("built", "s1")) << "no label: the command is shown";
    EXPECT_EQ(session->promptTimeline().last().kind, PromptEntry::Kind::shortcut);
}

TEST_F(SessionShellTest, LauncherCommandIsOneLineAndRememberedAsTheLaunch) {
    startShell();
    // Line breaks become spaces and the ends are trimmed. The newline here stands between two
    // spaces, so three spaces remain before the > in the remembered command.
    session->runLauncherCommand("  echo launched \n > " + *shellQuote(path("l1")) + "\r\n", true);
    ASSERT_TRUE(waitUntil([&] { return contentsOf(path("l1")) == "launched\n"; }));
    EXPECT_EQ(session->launchCommand(), "echo launched   > " + *shellQuote(path("l1")));
    EXPECT_EQ(session->promptTimeline().last().kind, PromptEntry::Kind::shortcut);
}

// A line editor acts on control characters wherever they stand: such a
// command is not typed at all, and the card says why.
TEST_F(SessionShellTest, ALauncherCommandWithControlCharactersIsRefused) {
    startShell();
    // The character \x15 is Ctrl-U, which makes a line editor discard what stands before it. Typed
    // as it is, this would leave only the touch command, and the marker file would betray it.
    session->runLauncherCommand("echo a\x15touch " + *shellQuote(path("marker")), true);
    EXPECT_EQ(session->autoConfirmToast(), TerminalViewModel::kRefusedCommandNotice);
    EXPECT_EQ(session->launchCommand(), std::nullopt);
    EXPECT_TRUE(session->promptTimeline().isEmpty());
    // A later command has to work normally. Once its file exists, the shell has handled input sent
    // after the refused command, so the missing marker is meaningful.
    session->runLauncherCommand("echo typed > " + *shellQuote(path("ok")), true);
    ASSERT_TRUE(waitUntil([&] { return contentsOf(path("ok")) == "typed\n"; }));
    EXPECT_FALSE(QFile::exists(path("marker")));
}

// The integration folder lives as long as its shell.
TEST_F(SessionShellTest, TheIntegrationFolderGoesWithItsShell) {
    startShell();
    // The pid is known from the fork on; the command line only once the
    // shell has been executed.
    QStringList arguments;
    ASSERT_TRUE(waitUntil([&] {
        // A pid of zero or a failed read gives an empty list, so the wait goes on instead of
        // failing.
        arguments = shellPID() > 0 ? procfs::commandLine(shellPID()).value_or(QStringList()) : QStringList();
        return arguments.contains("--rcfile");
    }));
    // If nothing follows the option, value() returns an empty string and the next assertion fails
    // without reading out of range.
    const QString rcFile = arguments.value(arguments.indexOf("--rcfile") + 1);
    ASSERT_TRUE(rcFile.endsWith("/qz-bashrc")) << arguments.join(' ').toStdString();
    EXPECT_TRUE(QFile::exists(rcFile));
    test::typed(session->bridge()).send("exit");
    ASSERT_TRUE(waitUntil([&] { return session->shellExited(); }));
    // The check is on the parent folder, so removing the startup file alone would not be enough.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(rcFile).path()));
}

TEST_F(SessionShellTest, ShellExitIsReportedAndRestartStartsANewShell) {
    startShell();
    // The old pid is kept because only a different, positive pid proves that the restart produced
    // another shell.
    const pid_t first = shellPID();
    test::typed(session->bridge()).send("exit");
    ASSERT_TRUE(waitUntil([&] { return session->shellExited(); }));

    session->runLauncherCommand("echo dropped > " + *shellQuote(path("d1")), true);
    EXPECT_FALSE(session->launchCommand()) << "a command for an ended shell is dropped";

    session->restartShell();
    // The exit flag is cleared by restartShell itself, before the new pid is known.
    EXPECT_FALSE(session->shellExited());
    ASSERT_TRUE(waitUntil([&] { return shellPID() > 0 && shellPID() != first; }));
    test::typed(session->bridge()).send(writing("back", "r1"));
    EXPECT_TRUE(waitUntil([&] { return contentsOf(path("r1")) == "back\n"; }));
    // The new shell has already run a later line, so a missing d1 shows that the dropped command
    // was not held back for it.
    EXPECT_FALSE(QFile::exists(path("d1")));
}

TEST_F(SessionShellTest, ShutdownStopsEverythingInOrderWithoutReportingAnExit) {
    startShell();
    // The pid is read while the shell still runs, because the final wait needs it after the bridge
    // has stopped.
    const pid_t pid = shellPID();
    ASSERT_GT(pid, 0);
    session->setGoalActive(true);
    session->setWorkerBusy(true);
    session->startEvaluationLoop();
    ASSERT_TRUE(session->goalTimerRunning());
    const QString temp = path("qz_prompt_test");
    {
        QFile file(temp);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Registering the file hands its removal to the session: shutdown must delete it.
    TerminalViewModelTestAccess::addTempFile(*session, temp);
    session->web().setWorking(true);
    const qint64 webGeneration = session->web().generation();

    session->shutdown();

    EXPECT_FALSE(session->goalTimerRunning());
    EXPECT_EQ(session->goalGeneration(), 1);
    EXPECT_FALSE(session->goalActive());
    EXPECT_FALSE(session->workerBusy());
    EXPECT_FALSE(QFile::exists(temp));
    // The counter must rise by exactly one from the value saved before shutdown, whatever it was
    // by then.
    EXPECT_EQ(session->web().generation(), webGeneration + 1);
    EXPECT_FALSE(session->web().working());
    EXPECT_FALSE(session->bridge().isRunning());
    test::typed(session->bridge()).send("echo after the end");
    EXPECT_FALSE(session->bridge().isRunning()) << "a write after the end starts no shell";
    // A process takes a moment to disappear after it is told to stop, so this is polled, while the
    // session's own state is checked directly after shutdown.
    EXPECT_TRUE(waitUntil([&] { return korvane::test::processGone(pid); }));
    // Let any exit report the terminal still had queued run its course.
    QCoreApplication::processEvents();
    EXPECT_FALSE(session->shellExited()) << "the exit of a shut-down shell is not reported";
}

TEST_F(SessionShellTest, StartingTwiceWiresOnce) {
    // A shell that prints nothing, so every notice comes from the test.
    const QString quiet = path("quiet-shell");
    // The exec replaces the script's shell with sleep, so there is one silent process that prints
    // no prompt and sets no title.
    ASSERT_TRUE(test::writeExecutable(quiet, "#!/bin/sh\nexec sleep 30\n"));
    session->bridge().shellPath = quiet;
    int changes = 0;
    QObject::connect(session.get(), &TerminalViewModel::changed, [&] { ++changes; });
    // The repeated call is the case under test: it must not connect the bridge's notices to the
    // session a second time.
    session->startSessionIfNeeded();
    session->startSessionIfNeeded();
    startShell();
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    const int afterStart = changes;
    session->bridge().setCurrentDirectory(dir.path());
    ASSERT_TRUE(waitUntil([&] { return changes > afterStart; }));
    // The wait ends at the first new notice. Running the event loop once more lets a queued second
    // one arrive, so double wiring would show as afterStart + 2.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, afterStart + 1) << "one forwarded notice per bridge change";
}

// A program that asks the terminal for its attributes, version, settings and
// colours (as editors and multiplexers do at start) gets its answers, but
// they were never typed: the timeline and the card's summary hold only what
// the user typed.
TEST_F(SessionShellTest, TheTerminalsAnswersToAProgramAreNotTakenForTyping) {
    const QString script = path("queries.sh");
    const QString answers = path("answers");
    QFile file(script);
    // The script switches to raw mode without echo so that the answers reach read without a
    // newline and do not show on screen. read stops at the R, which it does not store, or gives up
    // after 60 seconds. An empty IFS and -r keep spaces and backslashes intact. The normal mode is
    // restored before the answers go to the file named by the first argument.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Device attributes, version, a setting, a colour, then the cursor
    // position, whose answer ends in the only "R" of them all.
    file.write("stty raw -echo\n"
               "printf '\\033[c\\033[>q\\033P$qm\\033\\\\\\033]10;?\\007\\033[6n'\n"
               "IFS= read -r -t 60 -d R answers\n"
               "stty sane\n"
               "printf '%s' \"$answers\" > \"$1\"\n");
    // Closing writes out buffered text, so bash finds the whole script.
    file.close();
    startShell();
    const QString asking = "bash " + *shellQuote(script) + " " + *shellQuote(answers);
    session->harnessSendRaw(asking + "\\r");
    // The awaited text is the answer to the first query, the device attributes. The script saves
    // its answers only after reading has ended, so the version can be checked without another
    // wait.
    ASSERT_TRUE(waitUntil([&] { return contentsOf(answers).contains("\x1b[?1;2c"); }))
        << session->bridge().visibleText(40).toStdString();
    EXPECT_TRUE(contentsOf(answers).contains("Korvane(")) << "the program got the terminal's version";
    // The next line is for the shell: typed once it has the terminal back
    // from the program.
    ASSERT_TRUE(waitUntil([&] { return session->bridge().shellInForeground(); }));
    const QString after = writing("after", "h1");
    session->harnessSendRaw(after + "\\r");
    ASSERT_TRUE(waitUntil([&] { return contentsOf(path("h1")) == "after\n"; }));

    // The exact list leaves no room for an extra entry made from answers, nor for answers glued to
    // the front of the next typed line.
    EXPECT_EQ(textsOf(session->promptTimeline()), (QStringList{asking, after}));
    EXPECT_FALSE(written.contains("Korvane(")) << "the write tap saw no answer";
    EXPECT_FALSE(session->sessionSummary().contains("Korvane("));
}
