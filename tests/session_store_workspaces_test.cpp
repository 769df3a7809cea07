// The hub's workspaces over real bash terminals in a home of the test's own:
// what a capture stores of each session, and a restore that types each
// terminal's directory and command on the hub's clock.
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/WorkspaceStore.h"
#include "Services/ClaudeSessionScanner.h"
#include "Services/ShellQuote.h"
#include "Views/WorkspacesView.h"
#include "support/FakeAgentTools.h"
#include "support/LaunchedHub.h"
#include "support/ManualScheduler.h"
#include "support/QtPrinters.h"
#include "support/SessionTestAccess.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

// Matches the bare hyphenated form in lowercase from end to end, so an id with braces or capitals
// fails. The restore test uses it on an id it cannot know in advance, the one made for a Claude
// terminal saved without a conversation.
const QRegularExpression kLowerUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

// Runs a launched hub on a hand-moved clock: delayed captures and restores happen only when a test
// advances it. The shells are real processes on real time, so anything a shell does is awaited
// with waitUntil instead.
class WorkspacesTest : public test::LaunchedHub {
protected:
    void SetUp() override {
        LaunchedHub::SetUp();
        // Comes after the base SetUp, which launches the hub that is given the clock here.
        hub->setScheduler(clock);
    }

    // The clock is a member of this class, so it is destroyed before anything the base class
    // holds. Dropping the hub here, ahead of all destructors, keeps it from outliving the clock it
    // schedules on. A test may already have reset the hub; a second reset does nothing.
    void TearDown() override { hub.reset(); }

    QString makeDir(const QString &name) const {
        const QString path = home.home() + '/' + name;
        QDir().mkpath(path);
        return path;
    }

    // A transcript of a past conversation in `cwd`, last written at `modified`.
    void plantTranscript(const QString &id, const QString &cwd, const QDateTime &modified) const {
        // The folder comes from the scanner's own rule, so the planted file sits where a
        // conversation of `cwd` is looked for. The file's base name is the conversation id.
        const QString folder = ClaudeSessionScanner::projectFolder(ClaudeSessionScanner::transcriptRoot(), cwd);
        QDir().mkpath(folder);
        QFile file(folder + '/' + id + ".jsonl");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QJsonObject record{
            {"type", "user"}, {"cwd", cwd}, {"message", QJsonObject{{"role", "user"}, {"content", "work on " + id}}}};
        // Compact JSON keeps the record on one line, since a .jsonl file holds one record per
        // line.
        file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
        file.close();
        // The time is set on a fresh handle after the first close has flushed the record; a later
        // flush would move the modification time back to the present. ReadWrite is used because
        // WriteOnly alone would truncate the file.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    // What the hub typed into a session, in order.
    static QStringList typed(const TerminalViewModel &session) {
        QStringList lines;
        for (const PromptEntry &entry : session.promptTimeline()) {
            // The timeline can hold entries of other kinds too; filtering on this one keeps them
            // out of the comparison.
            if (entry.kind == PromptEntry::Kind::shortcut) {
                lines.append(entry.text);
            }
        }
        return lines;
    }

    test::ManualScheduler clock;
};

TEST_F(WorkspacesTest, CaptureTakesPanesFirstThenTheSidebarAndAtMostEight) {
    // The launch's own session plus nine new ones makes ten, so s[i] is the one titled "Terminal
    // i+1".
    QList<TerminalViewModel *> s{hub->sessions().first()};
    for (int i = 1; i < 10; ++i) {
        s.append(hub->newSession());
    }
    // The two panes are filled against sidebar order, s[7] and then s[3]. Panes first gives
    // Terminal 8 and 4, then the sidebar adds 1, 2, 3, 5, 6 and 7, which makes eight; Terminal 9
    // and 10 are left out.
    hub->chooseSplitLayout(SplitLayout::halfHorizontal);
    hub->assignSessionToPane(s[7]->id(), 0);
    hub->assignSessionToPane(s[3]->id(), 1);
    // In the captured order these four land at other indexes: s[0] at 2, s[1] at 3, s[2] at 4 and
    // s[4] at 5. The checks below use those.
    s[0]->runLauncherCommand("cd ~/src", true);
    s[1]->runLauncherCommand("cdx run", true);
    const QString pinned = "6b1f3c2e-0000-4000-8000-00000000abcd";
    // The two spaces after the id are deliberate: once the pin is cut out, the saved command must
    // read with a single space.
    s[2]->runLauncherCommand("claude --session-id " + pinned + "  --model opus", true);
    s[4]->runLauncherCommand("/opt/bin/codex exec", true);

    hub->select(s[3]->id());
    // The commands started their shells; each is in its start folder once it
    // has left the fork that made it.
    for (TerminalViewModel *session : s) {
        ASSERT_TRUE(waitUntil([&] {
            // A session without a running shell passes at once, as it has no directory to wait
            // for.
            return session->bridge().shellProcessID() <= 0 ||
                   session->bridge().shellWorkingDirectory() == std::optional<QString>(home.home());
        }));
    }
    Workspace captured = hub->captureWorkspace(" as typed ");
    EXPECT_EQ(captured.name, " as typed ");
    EXPECT_EQ(captured.layoutRows, 1);
    EXPECT_EQ(captured.layoutCols, 2);
    // The index counts in captured order, not in the sidebar: the selected s[3] is the second
    // pane, hence 1.
    EXPECT_EQ(captured.activeIndex, 1);
    QStringList titles;
    for (const Workspace::TerminalSnapshot &snapshot : captured.terminals) {
        titles.append(snapshot.title);
        EXPECT_EQ(snapshot.workingDir, home.home()) << "the shell's directory, here its start";
    }
    EXPECT_EQ(titles, (QStringList{"Terminal 8", "Terminal 4", "Terminal 1", "Terminal 2", "Terminal 3", "Terminal 5",
                                   "Terminal 6", "Terminal 7"}));

    // This snapshot is read through sanitized(), while the ones after it are read from the raw
    // capture.
    const Workspace::TerminalSnapshot cdTerminal = captured.sanitized().terminals.at(2);
    EXPECT_EQ(cdTerminal.launchCommand, std::nullopt) << "a plain cd is no command";
    EXPECT_EQ(cdTerminal.providerID, std::nullopt);
    EXPECT_EQ(captured.terminals.at(3).launchCommand, "cdx run");
    EXPECT_EQ(captured.terminals.at(3).providerID, std::nullopt);
    EXPECT_EQ(captured.terminals.at(4).launchCommand, "claude --model opus") << "the pin is not saved";
    EXPECT_EQ(captured.terminals.at(4).providerID, "claude");
    EXPECT_EQ(captured.terminals.at(5).providerID, "codex");
    EXPECT_EQ(captured.terminals.at(5).cliSessionID, std::nullopt) << "only claude snapshots carry a conversation";

    // s[8] is Terminal 9, beyond the eight captured, so no index can stand for it and the field
    // stays empty.
    hub->select(s[8]->id());
    EXPECT_EQ(hub->captureWorkspace("w").activeIndex, std::nullopt) << "the ninth is not captured";
}

TEST_F(WorkspacesTest, ClaudeSnapshotsOfOneFolderGetTheNewestConversationsUpToAMinuteAfterTheSave) {
    // One instant is the base for all three transcripts, so their ages differ by exactly the
    // offsets given.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    plantTranscript("6b1f3c2e-0000-4000-8000-000000000001", home.home(), now.addSecs(-300));
    plantTranscript("6b1f3c2e-0000-4000-8000-000000000002", home.home(), now.addSecs(-20));
    // Four minutes ahead is past the one minute allowed, so this transcript must be passed over
    // although it is the newest of the three.
    plantTranscript("6b1f3c2e-0000-4000-8000-000000000003", home.home(), now.addSecs(240));
    hub->active()->runLauncherCommand("claude", true);
    hub->newSession()->runLauncherCommand("claude --model opus", true);
    hub->newSession()->runLauncherCommand("claude", true);
    // The last session made is the active one. Its id has no transcript planted, so finding it in
    // the snapshot shows it came from the session and not from the folder.
    hub->active()->setAssignedClaudeSessionID(QStringLiteral("6b1f3c2e-0000-4000-8000-00000000ffff"));

    const Workspace captured = hub->captureWorkspace("w");
    ASSERT_EQ(captured.terminals.size(), 3);
    // The third session has its own id, which leaves two to be matched newest first: the
    // transcript 20 seconds old goes to the first and the one 300 seconds old to the second. No
    // conversation is handed out twice.
    EXPECT_EQ(captured.terminals[0].cliSessionID, "6b1f3c2e-0000-4000-8000-000000000002");
    EXPECT_EQ(captured.terminals[1].cliSessionID, "6b1f3c2e-0000-4000-8000-000000000001");
    EXPECT_EQ(captured.terminals[2].cliSessionID, "6b1f3c2e-0000-4000-8000-00000000ffff") << "the pinned id first";
}

// Here the hub launches nothing itself: the command is typed straight into the shell, so the
// capture has to learn from the running process that this is Claude. The fake blocks on its
// `read`, which keeps that process alive until a line is sent to it.
TEST_F(WorkspacesTest, AClaudeTypedByHandIsSavedAsClaudeWithItsConversation) {
    // The fake starts a new transcript, as the real tool does, and waits.
    home.rewriteTool("claude", test::identityAnswers("claude") +
                                   "dir=\"$HOME/.claude/projects/$(printf %s \"$PWD\" | tr '/.' '--')\"\n"
                                   "mkdir -p \"$dir\" && : > \"$dir/$(cat /proc/sys/kernel/random/uuid).jsonl\"\n"
                                   "read line\n");
    const QString work = makeDir("shop");
    TerminalViewModel *session = hub->active();
    test::typed(session->bridge()).send("cd " + shellQuote(work).value());
    // The directory change must be complete before the agent starts, because the fake derives its
    // transcript folder from $PWD.
    ASSERT_TRUE(waitUntil([&] { return session->bridge().currentDirectory() == work; }))
        << session->bridge().currentDirectory().toStdString();
    test::typed(session->bridge()).send("claude");
    const QDir project(ClaudeSessionScanner::projectFolder(ClaudeSessionScanner::transcriptRoot(), work));
    ASSERT_TRUE(waitUntil([&] { return !project.entryList(QDir::Files).isEmpty(); }));

    // A blank name is accepted here and stored as "Workspace". Nothing is listed until the clock
    // reaches the capture delay.
    hub->saveWorkspace("  ");
    EXPECT_TRUE(hub->workspaces().isEmpty()) << "the capture waits for the probes";
    ASSERT_TRUE(waitUntil([&] {
        // Each poll asks for another probe, so one that ran before the process was visible does
        // not decide the result.
        session->probeClaudeNow();
        return session->isClaudeProcessRunning();
    }));
    clock.advanceTo(SessionStore::kWorkspaceCaptureDelay);
    ASSERT_EQ(hub->workspaces().size(), 1);
    const Workspace saved = hub->workspaces().first();
    EXPECT_EQ(saved.name, "Workspace");
    ASSERT_EQ(saved.terminals.size(), 1);
    const Workspace::TerminalSnapshot snapshot = saved.terminals.first();
    EXPECT_EQ(snapshot.launchCommand, "claude");
    EXPECT_EQ(snapshot.providerID, "claude");
    EXPECT_EQ(snapshot.workingDir, work);
    const QStringList transcripts = project.entryList(QDir::Files);
    ASSERT_EQ(transcripts.size(), 1);
    // A missing id turns into ".jsonl" here, which matches no transcript, so the check fails with
    // a readable message instead of throwing.
    EXPECT_EQ(snapshot.cliSessionID.value_or("") + ".jsonl", transcripts.first());
    EXPECT_EQ(WorkspaceStore::load(home.preferences()), hub->workspaces()) << "saved at once";

    hub->saveWorkspace("again");
    // advanceTo takes a point in time, not a step. The second save was asked for when the clock
    // stood at the capture delay, and 1 is late enough for its own delay to have passed.
    clock.advanceTo(1);
    ASSERT_EQ(hub->workspaces().size(), 2);
    EXPECT_EQ(hub->workspaces().first().name, "again");
    hub->deleteWorkspace(saved.id);
    EXPECT_EQ(hub->workspaces().size(), 1);
    test::typed(session->bridge()).send(QString()); // ends the agent
    // The old hub is gone before the new one starts, so the list can only come from the
    // preferences. The new hub is not given the manual clock, which does not matter for reading a
    // loaded list.
    hub.reset();
    hub = home.launch();
    ASSERT_EQ(hub->workspaces().size(), 1);
    EXPECT_EQ(hub->workspaces().first().name, "again") << "the next launch loads the list";
}

// A store written elsewhere with more workspaces than the hub keeps: the
// launch reads the first ones and the preferences keep no more than that.
TEST_F(WorkspacesTest, ALaunchKeepsNoMoreOfAStoreThanItReads) {
    // The store is written while no hub is alive, so the next launch is the first to read it.
    hub.reset();
    QJsonArray stored;
    // Entry i is i seconds older than entry 0, so the list is newest first and keeping the first
    // 20 leaves the names 0 to 19.
    for (int i = 0; i < 60; ++i) {
        const Workspace::TerminalSnapshot shell{QUuid::createUuid(), QStringLiteral("t"), makeDir("w"), std::nullopt,
                                                std::nullopt,        std::nullopt,        std::nullopt};
        stored.append(Workspace{QUuid::createUuid(),
                                QString::number(i),
                                QDateTime::currentDateTimeUtc().addSecs(-i),
                                {shell},
                                1,
                                1,
                                std::nullopt}
                          .toJson());
    }
    home.preferences().setJson(WorkspaceStore::kPreferenceKey, stored);
    hub = home.launch();
    ASSERT_EQ(hub->workspaces().size(), 20);
    EXPECT_EQ(hub->workspaces().last().name, QStringLiteral("19"));
    const QJsonArray kept =
        home.preferences().jsonValue(WorkspaceStore::kPreferenceKey).value_or(QJsonValue()).toArray();
    ASSERT_EQ(kept.size(), 20);
    for (qsizetype i = 0; i < kept.size(); ++i) {
        // The entries that stay must also be unchanged, compared as JSON with what was written.
        EXPECT_EQ(kept.at(i), stored.at(i)) << i;
    }
}

TEST_F(WorkspacesTest, RestoreTypesEachTerminalsCommandInItsDirectoryOnTheClockOrNothing) {
    // The apostrophe would end a simple single-quoted string, so this folder is reached only if
    // the typed path is quoted properly.
    const QString quoted = makeDir("it's");
    const QString plain = makeDir("app");
    const QString conversation = QStringLiteral("0f6e4a1c-2b3d-4e5f-8a9b-0c1d2e3f4a5b");
    TerminalViewModel *before = hub->active();
    before->setTitle("kept");
    // The three terminals cover a saved conversation to resume, a Claude without one, and a folder
    // that does not exist. The closing numbers are two rows, two columns and active index 2, the
    // last terminal.
    const Workspace workspace{
        QUuid::createUuid(),
        "w",
        QDateTime::currentDateTimeUtc(),
        {
            {QUuid::createUuid(), "resumed", quoted, "claude --model opus", "claude", conversation, std::nullopt},
            {QUuid::createUuid(), "fresh", plain, "claude", "claude", std::nullopt, std::nullopt},
            {QUuid::createUuid(), "gone", "/nonexistent/korvane", "claude", "claude", std::nullopt, std::nullopt},
        },
        2,
        2,
        2};
    // The sheet is marked visible first, so that the restore can be seen to close it.
    hub->setWorkspacesVisible(true);
    hub->restoreWorkspace(workspace);
    EXPECT_FALSE(hub->workspacesVisible());

    ASSERT_EQ(hub->sessions().size(), 4);
    EXPECT_EQ(hub->sessions().first(), before);
    EXPECT_EQ(before->title(), "kept");
    EXPECT_TRUE(typed(*before).isEmpty());
    // Restored sessions are added behind the one already open, so everything after the first
    // belongs to the workspace.
    const QList<TerminalViewModel *> restored = hub->sessions().mid(1);
    EXPECT_EQ(restored[0]->title(), "resumed");
    EXPECT_TRUE(restored[0]->userRenamed());
    EXPECT_EQ(restored[0]->workingDir(), quoted);
    EXPECT_NE(restored[2]->workingDir(), "/nonexistent/korvane");
    EXPECT_EQ(hub->split().layout, SplitLayout::quad);
    // The quad grid has four places but only three terminals came back, so only three pane ids are
    // held.
    EXPECT_EQ(hub->split().paneSessionIDs, (QList<QUuid>{restored[0]->id(), restored[1]->id(), restored[2]->id()}));
    EXPECT_EQ(hub->activeID(), restored[2]->id()) << "the saved active index";
    EXPECT_EQ(restored[0]->assignedClaudeSessionID(), conversation);
    // The new id is assigned at once, before anything is typed. The command checked further down
    // must carry this same id, or the hub would follow a conversation the terminal is not running.
    const QString fresh = restored[1]->assignedClaudeSessionID().value_or("");
    EXPECT_TRUE(kLowerUuid.match(fresh).hasMatch()) << fresh.toStdString();

    // No terminal is shown: what the restore types starts each shell.
    clock.advanceTo(0.59);
    EXPECT_TRUE(typed(*restored[0]).isEmpty());
    // The first terminal types at 0.6 and the second at 0.75. Looking at 0.59 and again at 0.6
    // pins the moment from both sides, and the second is still silent then.
    clock.advanceTo(0.6);
    // One line each: the command runs in its folder or not at all.
    EXPECT_EQ(typed(*restored[0]),
              QStringList{"cd " + shellQuote(quoted).value() + " && claude --resume " + conversation});
    // Resuming replaces the saved command: `claude --model opus` comes back as `claude --resume`
    // with the id, and the model option is not carried over.
    EXPECT_EQ(restored[0]->launchCommand(), "claude --resume " + conversation) << "the cd is not remembered";
    EXPECT_TRUE(typed(*restored[1]).isEmpty());
    clock.advanceTo(0.75);
    EXPECT_EQ(typed(*restored[1]), QStringList{"cd " + shellQuote(plain).value() + " && claude --session-id " + fresh});
    // With every queued step run, an empty list for the third terminal means it never types, not
    // that its turn is still to come.
    clock.runEverything();
    EXPECT_TRUE(typed(*restored[2]).isEmpty()) << "a gone directory: its command is not run elsewhere";
    EXPECT_EQ(restored[2]->autoConfirmToast(), "Not started: the folder /nonexistent/korvane no longer exists");
    // The typed line is carried out by a real bash, which the manual clock does not drive.
    EXPECT_TRUE(waitUntil([&] { return restored[0]->bridge().currentDirectory() == quoted; }))
        << "bash changed into the quoted directory";
}

TEST_F(WorkspacesTest, RestoredGridFollowsTheSavedGridAndTheTerminalCount) {
    // Each case gives rows, columns and terminals, then the layout and pane count expected. Five
    // terminals in a 2 by 2 grid fill four panes and the fifth opens without one. A single
    // terminal gets no split at all, and 1 by 3 becomes a custom grid.
    const struct {
        int rows;
        int cols;
        int terminals;
        SplitLayout layout;
        int panes;
    } cases[] = {
        {2, 2, 3, SplitLayout::quad, 3},           {2, 2, 5, SplitLayout::quad, 4},
        {1, 3, 3, SplitLayout::custom, 3},         {2, 2, 1, SplitLayout::single, 0},
        {1, 2, 2, SplitLayout::halfHorizontal, 2}, {2, 1, 2, SplitLayout::halfVertical, 2},
    };
    for (const auto &c : cases) {
        QList<Workspace::TerminalSnapshot> terminals;
        for (int i = 0; i < c.terminals; ++i) {
            terminals.append({QUuid::createUuid(), QString::number(i), "/nonexistent", std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt});
        }
        hub->restoreWorkspace(
            {QUuid::createUuid(), "w", QDateTime::currentDateTimeUtc(), terminals, c.rows, c.cols, std::nullopt});
        // The cases share one hub and their sessions pile up, so the ones just restored are the
        // last c.terminals of the list.
        const QList<TerminalViewModel *> restored = hub->sessions().mid(hub->sessions().size() - c.terminals);
        EXPECT_EQ(hub->split().layout, c.layout) << c.rows << "x" << c.cols << " with " << c.terminals;
        EXPECT_EQ(hub->split().paneSessionIDs.size(), c.panes) << c.rows << "x" << c.cols << " with " << c.terminals;
        if (c.layout == SplitLayout::custom) {
            EXPECT_EQ(hub->split().customRows, c.rows);
            EXPECT_EQ(hub->split().customCols, c.cols);
        }
        EXPECT_EQ(hub->activeID(), restored.first()->id()) << "no active index: the first";
    }
    // The last case left a two-pane split. Restoring a workspace without terminals must still
    // return to the single layout, while opening no session and leaving the selection as it was.
    const QUuid active = hub->activeID();
    const qsizetype open = hub->sessions().size();
    hub->restoreWorkspace({QUuid::createUuid(), "empty", QDateTime::currentDateTimeUtc(), {}, 2, 2, std::nullopt});
    EXPECT_EQ(hub->sessions().size(), open);
    EXPECT_EQ(hub->split().layout, SplitLayout::single);
    EXPECT_EQ(hub->activeID(), active) << "nothing selected";
    clock.runEverything();
}

// ===== the workspaces sheet =====

class WorkspacesSheetTest : public WorkspacesTest {
protected:
    // A test prepares the hub's list or sessions first and then calls this. The hub's visible flag
    // is set as well, because the tests read that flag to tell whether the sheet was closed.
    void open() {
        hub->setWorkspacesVisible(true);
        sheet = std::make_unique<WorkspacesView>(*hub, Theme(ColorScheme::light));
        sheet->show();
    }
    QLineEdit *nameField() const { return sheet->findChild<QLineEdit *>(QStringLiteral("name")); }
    QToolButton *saveButton() const { return sheet->findChild<QToolButton *>(QStringLiteral("save")); }
    // Searches again on every call, so a test gets the rows as they are after a save or a delete.
    QList<QAbstractButton *> rows() const {
        return sheet->findChildren<QAbstractButton *>(QStringLiteral("workspace"));
    }
    // The row must have a label of that name, as the result of the search is used directly.
    static QString textOf(QWidget *row, const char *name) {
        return row->findChild<QLabel *>(QString::fromLatin1(name))->text();
    }
    // Makes a workspace with `shells` plain terminals followed by `conversations` Claude ones,
    // each with an id of its own. Its tab count is the sum of the two.
    Workspace workspace(const QString &name, int shells, int conversations) const {
        Workspace made{QUuid::createUuid(), name, QDateTime::currentDateTimeUtc(), {}, 1, 1, std::nullopt};
        for (int i = 0; i < shells; ++i) {
            made.terminals.append({QUuid::createUuid(), "sh", home.home(), {}, {}, {}, {}});
        }
        for (int i = 0; i < conversations; ++i) {
            made.terminals.append({QUuid::createUuid(),
                                   "agent",
                                   home.home(),
                                   QStringLiteral("claude"),
                                   QStringLiteral("claude"),
                                   QUuid::createUuid().toString(QUuid::WithoutBraces),
                                   {}});
        }
        return made;
    }
    // The sheet was built on a reference to the hub, so it has to go before the base class drops
    // the hub.
    void TearDown() override {
        sheet.reset();
        WorkspacesTest::TearDown();
    }

    std::unique_ptr<WorkspacesView> sheet;
};

TEST_F(WorkspacesSheetTest, WithNoTerminalSavingIsRefusedAndReturnKeepsTheName) {
    // The list is read again on each pass, since closing a session changes it.
    while (!hub->sessions().isEmpty()) {
        hub->closeSession(hub->sessions().first()->id());
    }
    open();
    EXPECT_FALSE(saveButton()->isEnabled());
    EXPECT_TRUE(sheet->findChild<QWidget *>(QStringLiteral("emptyState")) != nullptr);
    QTest::keyClicks(nameField(), QStringLiteral("evening"));
    // Return reaches the save without the disabled button, so it has to be refused separately.
    QTest::keyClick(nameField(), Qt::Key_Return);
    // Runs past the capture delay, so a save that had been queued after all would show up in the
    // list.
    clock.advanceTo(1);
    EXPECT_EQ(nameField()->text(), QStringLiteral("evening"));
    EXPECT_TRUE(hub->workspaces().isEmpty());
}

TEST_F(WorkspacesSheetTest, SavingListsEachSaveNewestFirstOnceTheHubHasCaptured) {
    open();
    EXPECT_TRUE(saveButton()->isEnabled());
    EXPECT_TRUE(rows().isEmpty());
    QSignalSpy published(hub.get(), &SessionStore::workspacesChanged);
    QTest::keyClick(nameField(), Qt::Key_Return); // an empty name
    EXPECT_TRUE(rows().isEmpty()) << "the capture comes later";
    clock.advanceTo(SessionStore::kWorkspaceCaptureDelay);
    // One save announces one change; the two saves in the loop below bring the count to three.
    ASSERT_EQ(published.size(), 1);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(textOf(rows().first(), "name"), QStringLiteral("Workspace"));
    EXPECT_EQ(sheet->findChild<QWidget *>(QStringLiteral("emptyState")), nullptr);

    // The same name is saved twice on purpose: the second save adds a row and does not replace the
    // first.
    for (int i = 0; i < 2; ++i) {
        QTest::keyClicks(nameField(), QStringLiteral("twice"));
        saveButton()->click();
        EXPECT_EQ(nameField()->text(), QString()) << "emptied at once";
        // The clock keeps its position between saves, so each delay is counted from now.
        clock.advanceTo(clock.now() + SessionStore::kWorkspaceCaptureDelay);
    }
    ASSERT_EQ(published.size(), 3);
    ASSERT_EQ(rows().size(), 3);
    EXPECT_EQ(textOf(rows().at(0), "name"), QStringLiteral("twice"));
    EXPECT_EQ(textOf(rows().at(1), "name"), QStringLiteral("twice"));
    EXPECT_EQ(textOf(rows().at(2), "name"), QStringLiteral("Workspace"));
}

TEST_F(WorkspacesSheetTest, RowsCountTabsSummariseTheRestoreAndOnlyARowClickRestores) {
    // Tabs count shells and conversations together, so "mixed" has 2 + 1 = 3. The summary leaves
    // out a kind with none, uses the singular for one, and has its own wording when both are zero.
    const struct {
        Workspace workspace;
        const char *tabs;
        const char *summary;
    } cases[] = {
        {workspace("one", 1, 0), "1 tab", "1 shell"},
        {workspace("agents", 0, 3), "3 tabs", "3 conversations resumed"},
        {workspace("mixed", 2, 1), "3 tabs", "1 conversation resumed, 2 shells"},
        {workspace("none", 0, 0), "0 tabs", "nothing to restore"},
    };
    QList<Workspace> saved;
    for (const auto &c : cases) {
        saved.append(c.workspace);
    }
    hub->setWorkspaces(saved);
    open();
    ASSERT_EQ(rows().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].workspace.name.toStdString());
        EXPECT_EQ(textOf(rows().at(i), "name"), cases[i].workspace.name);
        EXPECT_EQ(textOf(rows().at(i), "tabs"), QString::fromLatin1(cases[i].tabs));
        EXPECT_EQ(textOf(rows().at(i), "summary"), QString::fromLatin1(cases[i].summary));
    }

    const qsizetype open = hub->sessions().size();
    // The delete button sits inside the row, so its click must not also count as a click on the
    // row, which would restore the workspace.
    rows().at(1)->findChild<QAbstractButton *>(QStringLiteral("delete"))->click();
    EXPECT_TRUE(hub->workspacesVisible()) << "deleting keeps the sheet";
    EXPECT_EQ(hub->sessions().size(), open) << "nothing restored";
    ASSERT_EQ(rows().size(), 3);
    // With "agents" gone from index 1, "mixed" moves up into its place.
    EXPECT_EQ(textOf(rows().at(1), "name"), QStringLiteral("mixed"));

    QTest::mouseClick(rows().first(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    EXPECT_FALSE(hub->workspacesVisible());
    // The first row is "one", which holds a single shell, so exactly one session is added.
    EXPECT_EQ(hub->sessions().size(), open + 1);
    EXPECT_EQ(hub->workspaces().size(), 3) << "restoring keeps the workspace";
}

// A full list says how many are kept and which workspace the next save
// removes; the save then removes it and names the next.
TEST_F(WorkspacesSheetTest, AFullListSaysWhichWorkspaceTheNextSaveRemoves) {
    // Looks the label up at each call and gives an empty string when there is none, so a list with
    // room left compares equal to no text.
    const auto note = [this]() -> QString {
        QLabel *line = sheet->findChild<QLabel *>(QStringLiteral("limitNote"));
        return line != nullptr ? line->text() : QString();
    };
    QList<Workspace> saved;
    // Fills all places but one, with "saved 0" to "saved 18" each a minute older than the one
    // before. That makes "saved 18" the oldest.
    for (int i = 0; i < WorkspaceStore::kMaxWorkspaces - 1; ++i) {
        Workspace older = workspace(QStringLiteral("saved %1").arg(i), 1, 0);
        older.savedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * (i + 1));
        saved.append(older);
    }
    hub->setWorkspaces(saved);
    open();
    EXPECT_EQ(note(), QString()) << "room for one more";

    QTest::keyClicks(nameField(), QStringLiteral("twentieth"));
    saveButton()->click();
    clock.advanceTo(SessionStore::kWorkspaceCaptureDelay);
    ASSERT_EQ(rows().size(), WorkspaceStore::kMaxWorkspaces);
    EXPECT_EQ(note(), QStringLiteral("Keeps the 20 newest workspaces: saving another removes \u201Csaved 18\u201D."));

    // The name field was emptied by the save before, so this one goes in without a name. It pushes
    // out "saved 18", which leaves "saved 17" last and next to go.
    saveButton()->click();
    clock.advanceTo(clock.now() + SessionStore::kWorkspaceCaptureDelay);
    ASSERT_EQ(rows().size(), WorkspaceStore::kMaxWorkspaces);
    EXPECT_EQ(textOf(rows().last(), "name"), QStringLiteral("saved 17"));
    EXPECT_EQ(note(), QStringLiteral("Keeps the 20 newest workspaces: saving another removes \u201Csaved 17\u201D."));
}

// A full list stored in no particular order (copied from another machine)
// names the oldest saved as the next to go, wherever it is listed.
TEST_F(WorkspacesSheetTest, AFullListInAnyOrderNamesTheOldestAsTheNextToGo) {
    QList<Workspace> saved;
    for (int i = 0; i < WorkspaceStore::kMaxWorkspaces; ++i) {
        // 7 and 20 share no factor, so i * 7 modulo 20 gives each age from 0 to 19 once, in the
        // order 0, 7, 14, 1, 8 and so on. The oldest, 19, falls at i = 17 and not at the end, so a
        // note that simply named the last row would be wrong.
        const int age = (i * 7) % WorkspaceStore::kMaxWorkspaces;
        Workspace older = workspace(QStringLiteral("aged %1").arg(age), 1, 0);
        older.savedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * (age + 1));
        saved.append(older);
    }
    hub->setWorkspaces(saved);
    open();
    QLabel *line = sheet->findChild<QLabel *>(QStringLiteral("limitNote"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(),
              QStringLiteral("Keeps the 20 newest workspaces: saving another removes \u201Caged 19\u201D."));
}

} // namespace
