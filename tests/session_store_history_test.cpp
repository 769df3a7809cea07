// The hub's recent-sessions history: what is recorded, and reopening a
// session from a record in a real bash.
#include "Models/SessionHistoryStore.h"
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Services/ShellQuote.h"
#include "Services/Utf8.h"
#include "support/FakeAgentTools.h"
#include "support/HostileNames.h"
#include "support/LaunchedHub.h"
#include "support/PretendBuiltScreens.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <unistd.h>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

// What the hub typed into a session, in order.
QList<PromptEntry> launcherEntries(const TerminalViewModel &session) {
    // An empty result does not mean an empty timeline, because entries of any other kind are
    // dropped here.
    QList<PromptEntry> typed;
    for (const PromptEntry &entry : session.promptTimeline()) {
        if (entry.kind == PromptEntry::Kind::shortcut) {
            typed.append(entry);
        }
    }
    return typed;
}

// The base class supplies `home` and a launched `hub`. A test may drop the hub and launch another
// from the same home, which is how it sees what was kept across launches.
class HistoryTest : public korvane::test::LaunchedHub {
protected:
    // Reads the list the hub holds in memory. Tests that care about the saved copy call
    // SessionHistoryStore::load on the preferences as well.
    QStringList recordedTitles() const {
        QStringList titles;
        for (const SessionRecord &record : hub->sessionHistory()) {
            titles.append(record.title);
        }
        return titles;
    }
};

TEST_F(HistoryTest, PlainDefaultShellsAreNotRecordedRenamedOnesAre) {
    // The launched hub already has one terminal, so the first one made here is titled "Terminal
    // 2". It keeps that default title and has run no command, so closing it leaves no record.
    TerminalViewModel *third = hub->newSession();
    hub->newSession();
    ASSERT_EQ(third->title(), "Terminal 2");
    hub->closeSession(third->id());
    EXPECT_TRUE(hub->sessionHistory().isEmpty());

    TerminalViewModel *build = hub->newSession();
    build->setTitle("build");
    hub->closeSession(build->id());
    EXPECT_EQ(recordedTitles(), QStringList{"build"});
    // Compares whole records, not just titles, between the saved copy and the list in memory, with
    // no wait after the close.
    EXPECT_EQ(SessionHistoryStore::load(home.preferences()), hub->sessionHistory()) << "saved at once";

    // Goes to recordSession directly, without a close, to show that the skipping of plain shells
    // is done there too.
    hub->recordSession(*hub->sessions().first());
    EXPECT_EQ(recordedTitles(), QStringList{"build"}) << "Terminal 1 without a launch is skipped";

    // The old hub has to go first. A bare assignment would build the new hub while the old one was
    // still alive over the same preferences.
    hub.reset();
    hub = home.launch();
    EXPECT_EQ(recordedTitles(), QStringList{"build"}) << "the next launch loads the history";
}

TEST_F(HistoryTest, RecordingTheSameSessionTwiceKeepsOneNewerRecord) {
    TerminalViewModel *session = hub->sessions().first();
    session->setTitle("api");
    hub->recordSession(*session);
    // Copied by value, because the second recording replaces the record this time comes from.
    const QDateTime first = hub->sessionHistory().first().lastActive;
    // Lets the clock pass the first time stamp. Two recordings within the same millisecond would
    // carry equal times, and the strict comparison below would fail.
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTimeUtc() > first; }));
    hub->recordSession(*session);
    ASSERT_EQ(hub->sessionHistory().size(), 1);
    EXPECT_GT(hub->sessionHistory().first().lastActive, first);
}

TEST_F(HistoryTest, ShutdownRecordsEverySession) {
    hub->sessions().first()->setTitle("one");
    TerminalViewModel *two = hub->newSession();
    two->setTitle("two");
    two->setWorkingDir("/tmp");
    // No session is closed or recorded by hand before this, so both records counted below come
    // from the shutdown itself.
    hub->shutdownAll();
    EXPECT_EQ(SessionHistoryStore::load(home.preferences()).size(), 2);
}

TEST_F(HistoryTest, RemovingAndClearingAreSaved) {
    hub->sessions().first()->setTitle("a");
    hub->recordSession(*hub->sessions().first());
    TerminalViewModel *b = hub->newSession();
    b->setTitle("b");
    b->setWorkingDir("/tmp");
    hub->recordSession(*b);
    // A record carries the id of the session it was made from, so the session's id is enough to
    // find and remove it.
    hub->removeSessionRecord(b->id());
    EXPECT_EQ(recordedTitles(), QStringList{"a"});
    hub->clearSessionHistory();
    EXPECT_TRUE(hub->sessionHistory().isEmpty());
    EXPECT_TRUE(SessionHistoryStore::load(home.preferences()).isEmpty());
    // An emptied history is saved as an empty JSON array under its key; the key itself is not
    // removed. The empty list loaded above would not show that difference.
    EXPECT_TRUE(home.preferences().jsonValue(SessionHistoryStore::kPreferenceKey)->isArray());
}

TEST_F(HistoryTest, RelaunchRunsTheCommandInTheQuotedDirectoryOnOneLine) {
    korvane::test::PretendBuiltScreens screens;
    QTemporaryDir scratch;
    // The space and the apostrophe each break a path that is pasted in unquoted, and the
    // apostrophe also ends a plain single-quoted string.
    const QString directory = scratch.filePath("it's here");
    ASSERT_TRUE(QDir().mkpath(directory));
    const QString out = scratch.filePath("pwd.txt");
    // The command writes the directory it runs in to a file with an absolute path, so the file
    // turns up in the same place wherever the shell really is.
    const SessionRecord record{QUuid::createUuid(), "api", directory, "pwd > " + *shellQuote(out),
                               QDateTime::currentDateTimeUtc()};
    // Opened first so that the check below can see relaunch close it.
    hub->setSessionHistoryVisible(true);

    // Taken before the relaunch, so the time measured to the typed entry covers the whole typing
    // delay.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    TerminalViewModel *session = hub->relaunch(record);
    EXPECT_EQ(session->title(), "api");
    EXPECT_EQ(session->workingDir(), directory);
    EXPECT_FALSE(hub->sessionHistoryVisible());
    EXPECT_TRUE(session->promptTimeline().isEmpty()) << "nothing is typed at once";

    // Existence is not enough: the shell creates the file for the redirection before pwd writes to
    // it, so an early read could find it empty.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(out) && QFile(out).size() > 0; }));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), directory + "\n");

    const QList<PromptEntry> typed = launcherEntries(*session);
    ASSERT_EQ(typed.size(), 1);
    // One entry holds both parts, and the && means the command does not run if the cd fails.
    EXPECT_EQ(typed[0].text, "cd " + *shellQuote(directory) + " && " + *record.launchCommand);
    // Timers may fire a little early; they never fire much early.
    EXPECT_GE(started.msecsTo(typed[0].at), SessionStore::kNewTerminalTypingDelayMs - 40);
    EXPECT_EQ(session->launchCommand(), record.launchCommand) << "the command is remembered, the cd is not";
    // Ends the session before `scratch` goes out of scope and deletes the folder its shell is in.
    session->shutdown();
}

// A relaunch from the recent sessions into folders named to break out of the
// quotes, in each real shell with its own quoting: the agent starts in
// exactly that folder, or, where the shell cannot be given the name safely,
// nothing is typed and the card says why. Nothing else ever runs.
TEST_F(HistoryTest, RelaunchIntoAHostileFolderRunsInItOrNotAtAllInEveryShell) {
    test::FakeAgentFolder tools;
    test::FakeBrain brain(tools);
    test::ScopedEnvironment env;
    // The fake agent's folder comes ahead of the inherited PATH, so a lookup of "claude" finds the
    // fake before an installed one.
    env.set("PATH", brain.binFolder().toUtf8() + ':' + qgetenv("PATH"));
    QTemporaryDir scratch;
    // Runs expected so far, over all shells and names. It grows only when a name should lead to a
    // run, so an unchanged total in the other branch shows that no agent was started.
    int calls = 0;
    const struct {
        const char *shell;
        // Whether the shell takes every name; else only names that are
        // plain UTF-8 text without controls.
        bool takesAnyName;
        // Whether it is given no name at all.
        bool takesNone;
    } shells[] = {
        {"/bin/bash", true, false},
        {"/usr/bin/zsh", true, false},
        {"/usr/bin/fish", false, false},
        {"/usr/bin/tcsh", false, true},
    };
    for (const auto &shell : shells) {
        // A missing shell fails the test instead of being skipped quietly, while `continue` still
        // lets the remaining shells be checked.
        if (!QFileInfo(shell.shell).isExecutable()) {
            ADD_FAILURE() << "not installed: " << shell.shell;
            continue;
        }
        // SHELL is changed before the new hub is launched, and the old hub is dropped, so no
        // terminal started under the previous shell is used for this one.
        env.set("SHELL", shell.shell);
        hub.reset();
        hub = home.launch();
        for (const test::HostileName &name : test::hostileNames()) {
            SCOPED_TRACE(std::string(shell.shell) + ": " + name.label);
            QByteArray folder;
            ASSERT_TRUE(test::makeFolderNamed(scratch.path(), name.bytes, &folder));
            const QString text = utf8::decodeKeepingBytes(folder);
            // A name is plain when both decodings agree and no character is a control.
            // QString::fromUtf8 turns an invalid byte into U+FFFD, so a name whose bytes were kept
            // another way differs. A tab is valid UTF-8 but a control character, so it makes the
            // name not plain as well.
            const bool plain = text == QString::fromUtf8(folder) && std::none_of(text.begin(), text.end(), [](QChar c) {
                                   return c.category() == QChar::Other_Control;
                               });
            const SessionRecord record{QUuid::createUuid(), "agent", text, "claude", QDateTime::currentDateTimeUtc()};
            TerminalViewModel *session = hub->relaunch(record);
            // For bash and zsh this holds for every name. For fish it holds when the name is
            // plain, and for tcsh it never does, since takesNone rules it out first.
            if (!shell.takesNone && (shell.takesAnyName || plain)) {
                ASSERT_TRUE(brain.waitForCalls(++calls)) << session->bridge().visibleText(10).toStdString();
                // Compared as raw bytes, so a folder that merely looks the same once decoded does
                // not pass.
                EXPECT_EQ(brain.calls().last().folder, folder);
                EXPECT_EQ(session->autoConfirmToast(), std::nullopt);
            } else {
                // The notice is the sign that the hub has decided. Checking for typed entries
                // before it appears would prove nothing, as typing comes after a delay.
                ASSERT_TRUE(waitUntil([&] { return session->autoConfirmToast().has_value(); }));
                EXPECT_EQ(session->autoConfirmToast(), shell.takesNone ? TerminalViewModel::kUnknownShellNotice
                                                                       : TerminalViewModel::kRefusedCommandNotice);
                EXPECT_TRUE(launcherEntries(*session).isEmpty());
                EXPECT_EQ(brain.calls().size(), calls);
            }
            // The session is closed before its folder is removed. rmdir takes the raw bytes of the
            // name and removes empty folders only, so one in which something was written stays for
            // the marker check at the end.
            hub->closeSession(session->id());
            ::rmdir(folder.constData());
        }
    }
    // Checked once after all shells, below both the scratch folder and the home, so a marker left
    // by an earlier name or shell still counts.
    EXPECT_FALSE(test::markerBelow(scratch.path()));
    EXPECT_FALSE(test::markerBelow(home.home()));
}

TEST_F(HistoryTest, RelaunchOfAGoneDirectoryTypesNothingAndNamesTheFolder) {
    const SessionRecord gone{QUuid::createUuid(), "old", "/nonexistent/korvane/dir", "touch PWNED",
                             QDateTime::currentDateTimeUtc()};
    TerminalViewModel *session = hub->relaunch(gone);
    // The session is still created and returned, but somewhere other than the missing folder.
    EXPECT_NE(session->workingDir(), gone.workingDir);
    ASSERT_TRUE(waitUntil([&] { return session->autoConfirmToast().has_value(); }));
    EXPECT_EQ(session->autoConfirmToast(), "Not started: the folder /nonexistent/korvane/dir no longer exists");
    EXPECT_TRUE(launcherEntries(*session).isEmpty()) << "the command does not run in another folder";
    // The command is not remembered either, so this session does not pass for one that ran it.
    EXPECT_EQ(session->launchCommand(), std::nullopt);

    // The other half of the rule: the folder exists but the record has no command. The cd is then
    // typed alone, without a trailing &&, and no launch command is set.
    QTemporaryDir here;
    const SessionRecord noCommand{QUuid::createUuid(), "plain", here.path(), std::nullopt,
                                  QDateTime::currentDateTimeUtc()};
    TerminalViewModel *plain = hub->relaunch(noCommand);
    ASSERT_TRUE(waitUntil([&] { return !plain->promptTimeline().isEmpty(); }));
    EXPECT_EQ(plain->promptTimeline().first().text, "cd " + *shellQuote(here.path()));
    EXPECT_EQ(plain->launchCommand(), std::nullopt);
}

} // namespace
