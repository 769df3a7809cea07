// Saved workspaces as values: their clean-up, directory matching, the late
// attribution of conversations, the stored list, the command-to-tool rule,
// and what a restore decides for each terminal.
#include "Models/SessionStore.h"
#include "Models/Workspace.h"
#include "Models/WorkspaceStore.h"
#include "Services/Preferences.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace korvane;

namespace {

using Snapshot = Workspace::TerminalSnapshot;

// A fixed UTC time, so that offsets of a few seconds and the stored number of seconds come out the
// same on any machine.
const QDateTime kSaved = QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
// It has the form of a UUID, which the restore tests rely on: an id without that form is not
// resumed.
const QString kConversation = QStringLiteral("0f6e4a1c-2b3d-4e5f-8a9b-0c1d2e3f4a5b");

// The id is new on each call, so two snapshots with equal arguments still compare as different.
// Tests that compare must keep the value they built.
Snapshot snapshot(const QString &dir, std::optional<QString> command = std::nullopt,
                  std::optional<QString> tool = std::nullopt, std::optional<QString> conversation = std::nullopt) {
    return Snapshot{QUuid::createUuid(), QStringLiteral("t"), dir, command, tool, conversation, std::nullopt};
}

// Here too the id is new on each call, so upserting two results adds two entries. To replace an
// entry, a test has to copy it and keep its id.
Workspace workspace(QList<Snapshot> terminals, int rows = 1, int cols = 1, std::optional<int> active = std::nullopt,
                    const QString &name = QStringLiteral("w"), const QDateTime &savedAt = kSaved) {
    return Workspace{QUuid::createUuid(), name, savedAt, terminals, rows, cols, active};
}

ClaudeSession pastSessionAt(const QString &id, const QString &cwd, const QDateTime &lastActive) {
    return ClaudeSession{id, cwd, QStringLiteral("s"), lastActive, 1, QString()};
}

TEST(Workspace, SanitizedRepairsEveryLimit) {
    QList<Snapshot> ten;
    for (int i = 0; i < 10; ++i) {
        ten.append(snapshot(QStringLiteral("/p/%1").arg(i)));
    }
    // With the blank entry at index 1 the list has eleven entries, ten of them usable. Once it is
    // dropped, /p/1 moves up into its place, which the last check of this test looks at.
    ten.insert(1, snapshot(QStringLiteral(" \n")));
    // Rows below 1 become 1 and columns above 4 become 4. The active index is measured against the
    // terminals that are kept: with eight kept, 7 stays, while 8 becomes none although the input
    // had eleven entries. A blank name gets the default, but spaces around a real name are left
    // alone.
    const struct {
        const char *what;
        Workspace in;
        QString name;
        int terminals;
        int rows;
        int cols;
        std::optional<int> active;
    } cases[] = {
        {"blank name", workspace({snapshot("/a")}, 2, 2, 0, " \t\n"), "Untitled workspace", 1, 2, 2, 0},
        {"spaces kept", workspace({}, 1, 1, std::nullopt, "  mine  "), "  mine  ", 0, 1, 1, std::nullopt},
        {"blank dirs dropped, eight kept", workspace(ten, 0, 9, 7), "w", 8, 1, 4, 7},
        {"index past the kept terminals", workspace(ten, -3, 5, 8), "w", 8, 1, 4, std::nullopt},
        {"negative index", workspace({snapshot("/a")}, 1, 1, -1), "w", 1, 1, 1, std::nullopt},
    };
    for (const auto &c : cases) {
        const Workspace clean = c.in.sanitized();
        EXPECT_EQ(clean.name, c.name) << c.what;
        EXPECT_EQ(clean.terminals.size(), c.terminals) << c.what;
        EXPECT_EQ(clean.layoutRows, c.rows) << c.what;
        EXPECT_EQ(clean.layoutCols, c.cols) << c.what;
        EXPECT_EQ(clean.activeIndex, c.active) << c.what;
        EXPECT_EQ(clean.sanitized(), clean) << c.what << ": sanitizing twice changes nothing";
    }
    EXPECT_EQ(workspace(ten).sanitized().terminals.at(1).workingDir, "/p/1") << "order kept past the dropped one";
}

// A command goes when its first word is exactly cd, with or without a target and with blanks
// around it. A shared prefix is not enough (cdx, cd2), and a cd later in the line does not count
// (ls; cd x).
TEST(Workspace, SanitizedDropsOnlyPlainChangesOfDirectory) {
    const struct {
        const char *command;
        bool kept;
    } cases[] = {
        {"cd ~/src", false}, {"  cd\n", false},  {"cd", false},    {"cdx run", true},
        {"cd2", true},       {"ls; cd x", true}, {"claude", true},
    };
    for (const auto &c : cases) {
        // The input carries a tool and a conversation as well, to show what goes along with a
        // dropped command: the tool id does, the conversation id does not.
        const Snapshot in = snapshot("/a", QString::fromUtf8(c.command), QStringLiteral("claude"), kConversation);
        const Snapshot out = workspace({in}).sanitized().terminals.first();
        EXPECT_EQ(out.launchCommand.has_value(), c.kept) << c.command;
        EXPECT_EQ(out.providerID.has_value(), c.kept) << c.command;
        EXPECT_EQ(out.cliSessionID, kConversation) << c.command << ": other fields stay";
    }
}

TEST(Workspace, CanonicalDir) {
    test::ScopedEnvironment env;
    // A known home directory makes the expected result of the tilde cases fixed.
    env.set("HOME", "/home/ana");
    // The clean-up works on the text of the path. File URLs are percent-decoded, so %27 becomes an
    // apostrophe and %20 a space. A tilde is expanded when it stands alone or before a slash, so
    // ~ana stays. Trailing slashes go, except that the root keeps one, and dot segments are left
    // unresolved.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"file:///Users/me/proj/", "/Users/me/proj"},
        {"file:///tmp/it%27s%20here", "/tmp/it's here"},
        {"~/proj//", "/home/ana/proj"},
        {"~", "/home/ana"},
        {"~ana/x", "~ana/x"},
        {"  /srv/app/  ", "/srv/app"},
        {"/", "/"},
        {"//", "/"},
        {"/a/./b/../c", "/a/./b/../c"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Workspace::canonicalDir(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(Workspace, ResolvingGivesEachClaudeSnapshotItsOwnNewestConversation) {
    // A conversation may have been active up to 60 seconds after the save and still belong to it.
    // So the one at +60 counts and the one at +61 does not, although it is the latest of all. The
    // directories are spelled differently on purpose: they match once cleaned up.
    const QList<ClaudeSession> sessions{
        pastSessionAt("older", "/w/app", kSaved.addSecs(-600)),
        pastSessionAt("too-late", "/w/app/", kSaved.addSecs(61)),
        pastSessionAt("newest", "file:///w/app/", kSaved.addSecs(60)),
        pastSessionAt("elsewhere", "/w/other", kSaved),
    };
    // The first three snapshots compete for the two conversations that fit /w/app. They are served
    // in list order, newest first: +60 goes to the first, -600 to the second, and the third finds
    // none left. The last one already has an id, which the matching conversation in /w/other must
    // not overwrite.
    const Workspace in = workspace({
        snapshot("/w/app", "claude", "claude"),
        snapshot("/w/app//", "claude --model opus", "claude"),
        snapshot("/w/app", "claude", "claude"),
        snapshot("/w/app", "codex", "codex"),
        snapshot("/w/other", "claude", "claude", "kept"),
    });
    const Workspace out = Workspace::resolvingSessionIDs(in, sessions);
    EXPECT_EQ(out.terminals[0].cliSessionID, "newest");
    EXPECT_EQ(out.terminals[1].cliSessionID, "older");
    EXPECT_EQ(out.terminals[2].cliSessionID, std::nullopt) << "no conversation goes to two snapshots";
    EXPECT_EQ(out.terminals[3].cliSessionID, std::nullopt) << "other tools get none";
    EXPECT_EQ(out.terminals[4].cliSessionID, "kept");
}

TEST(Workspace, ProviderIDForCommand) {
    const struct {
        std::optional<QString> command;
        std::optional<QString> id;
    } cases[] = {
        {"claude --resume abc", "claude"},
        {"'/usr/local/bin/gemini' -p x", "gemini"},
        {"/opt/homebrew/bin/codex exec", "codex"},
        {"\"my tools/codex\" run", "codex"},
        {"cla\\ ude", std::nullopt},
        {"clau\"de\" --x", "claude"},
        {"  \tclaude\n", "claude"},
        {"npx claude", std::nullopt},
        {"FOO=1 claude", std::nullopt},
        {"claudex", std::nullopt},
        {"''", std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SessionStore::providerIDForCommand(c.command), c.id) << c.command.value_or("(none)").toStdString();
    }
}

TEST(WorkspaceStore, UpsertingReplacesByIdOrdersByDateAndKeepsTwenty) {
    QList<Workspace> list;
    // Each workspace is saved a second later than the one before, so each goes to the front and
    // the list ends up running from 19 down to 0.
    for (int i = 0; i < 20; ++i) {
        list =
            WorkspaceStore::upserting(list, workspace({}, 1, 1, std::nullopt, QString::number(i), kSaved.addSecs(i)));
    }
    ASSERT_EQ(list.size(), 20);
    EXPECT_EQ(list.first().name, "19");
    EXPECT_EQ(list.last().name, "0");

    // Index 3 holds the workspace named 16. Its new date equals that of the one named 2, so it
    // must leave its old place and land directly before that one. The blank name shows that the
    // clean-up runs on this path too.
    Workspace moved = list.at(3);
    moved.savedAt = kSaved.addSecs(2);
    moved.name = " ";
    list = WorkspaceStore::upserting(list, moved);
    ASSERT_EQ(list.size(), 20);
    const auto at = std::find_if(list.begin(), list.end(), [&](const Workspace &w) { return w.id == moved.id; });
    // The iterator is dereferenced below, so a missing entry has to end the test here.
    ASSERT_NE(at, list.end());
    EXPECT_EQ(at->name, "Untitled workspace") << "stored sanitized";
    EXPECT_EQ(std::next(at)->name, "2") << "placed by date, ahead of an equal date";
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [&](const Workspace &w) { return w.id == moved.id; }), 1);

    // A twenty-first id pushes out the entry with the earliest date, which is the one named 0.
    list = WorkspaceStore::upserting(list, workspace({}, 1, 1, std::nullopt, "21st", kSaved.addSecs(100)));
    ASSERT_EQ(list.size(), 20);
    EXPECT_EQ(list.first().name, "21st");
    EXPECT_EQ(list.last().name, "1") << "the oldest dropped";
}

TEST(WorkspaceStore, RoundTripKeepsEveryFieldInTheStoredForm) {
    auto preferences = Preferences::createInMemory();
    // This snapshot has its optional fields filled in and the second one has none, so one round
    // trip covers both stored forms.
    Snapshot full = snapshot("/w/app", "claude --model opus", "claude", kConversation);
    full.roleLabel = QStringLiteral("builder");
    // The extra 250 milliseconds show that fractions of a second survive: they appear as .25 in
    // the stored number.
    const Workspace saved = workspace({full, snapshot("/w/b")}, 2, 3, 1, "two", kSaved.addMSecs(250));
    WorkspaceStore::save({saved}, *preferences);
    EXPECT_EQ(WorkspaceStore::load(*preferences), QList<Workspace>{saved});

    // Looks at the raw JSON, because a round trip alone would also pass if saving and loading
    // changed the format together.
    const QJsonObject stored = preferences->jsonValue(WorkspaceStore::kPreferenceKey)->toArray().first().toObject();
    EXPECT_EQ(stored.value("id").toString(), saved.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_DOUBLE_EQ(stored.value("savedAt").toDouble(), 794311200.25) << "seconds since 2001";
    EXPECT_EQ(stored.value("activeIndex").toInt(), 1);
    const QJsonObject bare = stored.value("terminals").toArray().at(1).toObject();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical whatever the order
    // of writing.
    EXPECT_EQ(bare.keys(), (QStringList{"id", "title", "workingDir"})) << "absent optionals are left out";
}

TEST(WorkspaceStore, AnUnreadableEntryLoadsEmptyAndTheNextSaveReplacesIt) {
    QTemporaryDir dir;
    const QString file = dir.filePath("preferences.json");
    auto preferences = Preferences::createWithFile(file);
    // A valid entry serves as the base, and each copy below breaks one thing: a number given as
    // text, a missing name, or a terminal whose id is not a UUID.
    QJsonObject good = workspace({snapshot("/a")}).toJson();
    QJsonObject badType = good;
    badType.insert("layoutRows", "2");
    QJsonObject missing = good;
    missing.remove("name");
    QJsonObject badSnapshot = good;
    badSnapshot.insert("terminals", QJsonArray{QJsonObject{{"id", "x"}, {"title", "t"}, {"workingDir", "/a"}}});
    // In the second value a valid entry stands beside a broken one, and the result is still empty:
    // one bad entry among those being read makes the whole list unreadable. The first and last
    // values are not lists at all.
    const QJsonValue unreadable[] = {QJsonValue("[not json"), QJsonArray{good, badType}, QJsonArray{missing},
                                     QJsonArray{badSnapshot}, QJsonObject{}};
    for (const QJsonValue &value : unreadable) {
        preferences->setJson(WorkspaceStore::kPreferenceKey, value);
        EXPECT_TRUE(WorkspaceStore::load(*preferences).isEmpty()) << QJsonDocument(QJsonArray{value}).toJson().data();
    }
    const Workspace next = workspace({snapshot("/b")});
    WorkspaceStore::save({next}, *preferences);
    // A second Preferences object opened on the same file shows that the new list was written out,
    // not just held in memory.
    EXPECT_EQ(WorkspaceStore::load(*Preferences::createWithFile(file)), QList<Workspace>{next});
}

TEST(WorkspaceStore, LoadsNoMoreThanItKeeps) {
    auto preferences = Preferences::createInMemory();
    QJsonArray stored;
    for (int i = 0; i < 5 * WorkspaceStore::kMaxWorkspaces; ++i) {
        // Dates fall as the index rises, so the first twenty in stored order are also the newest
        // twenty. A store in mixed order is covered by the next test.
        stored.append(workspace({snapshot("/a")}, 1, 1, std::nullopt, QString::number(i), kSaved.addSecs(-i)).toJson());
    }
    preferences->setJson(WorkspaceStore::kPreferenceKey, stored);
    const QList<Workspace> loaded = WorkspaceStore::load(*preferences);
    ASSERT_EQ(loaded.size(), WorkspaceStore::kMaxWorkspaces);
    EXPECT_EQ(loaded.first().name, "0");
    EXPECT_EQ(loaded.last().name, QString::number(WorkspaceStore::kMaxWorkspaces - 1)) << "the first, in stored order";
}

// A store made elsewhere (edited, merged, copied) in no order: what is read
// and what is kept are the 20 saved last, still in stored order, and the
// workspace named as the next to go is the oldest of them.
TEST(WorkspaceStore, KeepsTheNewestOfAStoreInAnyOrder) {
    QTemporaryDir dir;
    const QString file = dir.filePath("preferences.json");
    auto preferences = Preferences::createWithFile(file);
    // Saved i minutes before kSaved; stored in an order that is neither
    // newest nor oldest first.
    QList<int> ages;
    for (int i = 0; i < 200; ++i) {
        // 37 and 200 have no common factor, so each age from 0 to 199 turns up exactly once, in
        // the order 0, 37, 74, 111, 148, 185, 22 and so on.
        ages.append((i * 37) % 200);
    }
    QJsonArray stored;
    for (int age : ages) {
        // The name is the age in minutes, so a list of names tells which entries were kept and in
        // what order.
        stored.append(
            workspace({snapshot("/a")}, 1, 1, std::nullopt, QString::number(age), kSaved.addSecs(-60 * age)).toJson());
    }
    preferences->setJson(WorkspaceStore::kPreferenceKey, stored);

    // The expected result is made by filtering, not sorting: ages 0 to 19 as they come in the
    // store, which begins 0, 7, 14, 6.
    QStringList newestInStoredOrder;
    for (int age : ages) {
        if (age < WorkspaceStore::kMaxWorkspaces) {
            newestInStoredOrder.append(QString::number(age));
        }
    }
    const auto names = [](const QList<Workspace> &list) {
        QStringList out;
        for (const Workspace &w : list) {
            out.append(w.name);
        }
        return out;
    };
    const QList<Workspace> loaded = WorkspaceStore::load(*preferences);
    EXPECT_EQ(names(loaded), newestInStoredOrder);
    const std::optional<Workspace> next = WorkspaceStore::nextToGo(loaded);
    ASSERT_TRUE(next.has_value());
    // Age 19 is the oldest of those kept. It has to be found by date, since the loaded list is not
    // sorted and its last entry may be another one.
    EXPECT_EQ(next->name, QString::number(WorkspaceStore::kMaxWorkspaces - 1));

    WorkspaceStore::dropUnread(*preferences);
    // Reading through a new object checks the file itself, and the equal order shows that the cut
    // did not sort what it kept.
    EXPECT_EQ(names(WorkspaceStore::load(*Preferences::createWithFile(file))), newestInStoredOrder)
        << "the cut keeps what was read";
    // The next save drops the one named.
    const QList<Workspace> after =
        WorkspaceStore::upserting(loaded, workspace({snapshot("/b")}, 1, 1, std::nullopt, "new", kSaved.addSecs(1)));
    EXPECT_FALSE(names(after).contains(QString::number(WorkspaceStore::kMaxWorkspaces - 1)));
    EXPECT_EQ(after.size(), WorkspaceStore::kMaxWorkspaces);
}

// What load() leaves unread is dropped from the preferences, the rest kept as
// stored; a list load() reads whole, or a value it cannot read, is not
// touched (the file is not even rewritten).
TEST(WorkspaceStore, DropsFromThePreferencesOnlyWhatItLeavesUnread) {
    // Twenty-three entries, newest first, are three more than are kept, so the cut should leave
    // the first twenty as they are.
    QJsonArray longer;
    for (int i = 0; i < 23; ++i) {
        QJsonObject stored =
            workspace({snapshot("/a")}, 1, 1, std::nullopt, QString::number(i), kSaved.addSecs(-i)).toJson();
        stored.insert("fromAnotherVersion", i); // kept as stored, not as decoded
        longer.append(stored);
    }
    QJsonArray full = longer;
    while (full.size() > 20) {
        full.removeLast();
    }
    // Entry 0 would be the newest, but its date can no longer be read.
    QJsonArray unreadableLonger = longer;
    unreadableLonger.replace(0, "[not json");
    // An entry with no time to read counts as the oldest.
    QJsonArray unreadableCut;
    // Entry 0 goes as the oldest, together with 21 and 22, which leaves 1 to 20. Since the broken
    // entry is outside the twenty being read, it does not make the load come back empty.
    for (qsizetype i = 1; i <= 20; ++i) {
        unreadableCut.append(unreadableLonger.at(i));
    }
    // Where stored and expected are equal, the value must be left alone. The last check of the
    // loop uses that same comparison to decide between no write and one.
    const struct {
        const char *why;
        QJsonValue stored;
        QJsonValue expected;
    } cases[] = {
        {"longer than kept", longer, full},
        {"as long as kept", full, full},
        {"a first entry unreadable, cut as the oldest", unreadableLonger, unreadableCut},
        {"not a list", QJsonObject{{"name", "w"}}, QJsonObject{{"name", "w"}}},
        {"nothing stored", QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Undefined)},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath("preferences.json");
        auto preferences = Preferences::createWithFile(file);
        preferences->setJson(WorkspaceStore::kPreferenceKey, c.stored);
        // Loaded before the cut, because dropping must not change what a later load returns.
        const QList<Workspace> before = WorkspaceStore::load(*preferences);
        int writes = 0;
        // Connected after the test's own setJson, so that the count covers what dropUnread writes
        // and nothing earlier.
        QObject::connect(preferences.get(), &Preferences::changed, [&writes] { ++writes; });
        WorkspaceStore::dropUnread(*preferences);
        EXPECT_EQ(WorkspaceStore::load(*preferences), before) << c.why;
        // Parses the file directly, so the check does not depend on how Preferences reads it. If
        // the file cannot be opened, an empty object takes its place and the lookup gives
        // Undefined, which is what the case with nothing stored expects.
        const QJsonValue onDisk = QJsonDocument::fromJson([&] {
                                      QFile read(file);
                                      return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray("{}");
                                  }())
                                      .object()
                                      .value(WorkspaceStore::kPreferenceKey);
        EXPECT_EQ(onDisk, c.expected) << c.why;
        EXPECT_EQ(writes, c.stored == c.expected ? 0 : 1) << c.why;
    }
}

TEST(Workspace, RestoreActionByToolAndConversation) {
    const auto claude = CLIProvider::byID(u"claude");
    const auto codex = CLIProvider::byID(u"codex");
    const auto gemini = CLIProvider::byID(u"gemini");
    // A copy of the codex entry without its resume rule, to reach the branch for a tool that
    // cannot resume by id.
    CLIProvider noResume = codex;
    noResume.resume.reset();
    const QString upper = kConversation.toUpper();
    // A missing or blank command opens a shell, even when a conversation id is present. A resume
    // builds a new command from the tool and the trimmed id, so the --x of the saved command is
    // gone, and the letter case of the id is kept. Otherwise the saved command is run again, with
    // the reason given: no tool, no way to resume by id, or no usable id. An id such as "abc; rm
    // -rf ~" counts as not captured and so does not become part of a command line.
    const struct {
        const char *what;
        Snapshot snap;
        std::optional<CLIProvider> tool;
        Workspace::RestoreAction action;
    } cases[] = {
        {"no command", snapshot("/w"), claude, Workspace::OpenShell{}},
        {"blank command", snapshot("/w", " \n", "claude", kConversation), claude, Workspace::OpenShell{}},
        {"resumable", snapshot("/w", " claude --x ", "claude", " " + kConversation + "\n"), claude,
         Workspace::ResumeConversation{"claude --resume " + kConversation, "/w"}},
        {"upper-case id", snapshot("/w", "claude", "claude", upper), claude,
         Workspace::ResumeConversation{"claude --resume " + upper, "/w"}},
        {"codex by subcommand", snapshot("/w", "codex", "codex", kConversation), codex,
         Workspace::ResumeConversation{"codex resume " + kConversation, "/w"}},
        {"no tool", snapshot("/w", "npm run dev"), std::nullopt,
         Workspace::Relaunch{"npm run dev", "CLI no longer available"}},
        {"no resume", snapshot("/w", "codex", "codex", kConversation), noResume,
         Workspace::Relaunch{"codex", "Codex CLI has no id-based resume"}},
        {"by index", snapshot("/w", "gemini --yolo", "gemini", kConversation), gemini,
         Workspace::Relaunch{"gemini --yolo", "Gemini CLI resumes by index, not a stable id"}},
        {"no id", snapshot("/w", "claude", "claude"), claude,
         Workspace::Relaunch{"claude", "no session id was captured"}},
        {"blank id", snapshot("/w", "claude", "claude", " "), claude,
         Workspace::Relaunch{"claude", "no session id was captured"}},
        {"malformed id", snapshot("/w", "claude", "claude", "abc; rm -rf ~"), claude,
         Workspace::Relaunch{"claude", "no session id was captured"}},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(Workspace::restoreAction(c.snap, c.tool) == c.action) << c.what;
    }
    EXPECT_EQ(Workspace::catalogueTool(QStringLiteral("nope")), claude) << "an unknown id means the default tool";
    // No id at all is different from an unknown one: it gives no tool instead of the default.
    EXPECT_EQ(Workspace::catalogueTool(std::nullopt), std::nullopt);
}

TEST(Workspace, RestoreSummaryCountsWhatARestoreDoes) {
    const Snapshot resumed = snapshot("/w", "claude", "claude", kConversation);
    // It has a well-formed conversation id but still counts as relaunched, because this tool does
    // not resume by id.
    const Snapshot fresh = snapshot("/w", "gemini", "gemini", kConversation);
    const Snapshot shell = snapshot("/w");
    // Groups with a count of zero are left out of the line, and an empty workspace gets a sentence
    // of its own. Conversations and shells change form with their number, while "relaunched
    // (fresh)" stays the same.
    const struct {
        QList<Snapshot> terminals;
        const char *line;
    } cases[] = {
        {{resumed, fresh, shell}, "1 conversation resumed, 1 relaunched (fresh), 1 shell"},
        {{resumed, resumed}, "2 conversations resumed"},
        {{fresh, fresh, shell, shell, shell, shell}, "2 relaunched (fresh), 4 shells"},
        {{snapshot("/w", "claude", "claude", "not-an-id")}, "1 relaunched (fresh)"},
        {{}, "nothing to restore"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Workspace::restoreSummary(workspace(c.terminals), Workspace::catalogueTool), c.line) << c.line;
    }
    // The summary takes the tool lookup as an argument. With one that finds nothing, the terminal
    // counted as resumed above becomes a relaunch, in line with what restoreAction decides when
    // there is no tool.
    const auto noTools = [](const std::optional<QString> &) { return std::optional<CLIProvider>(); };
    EXPECT_EQ(Workspace::restoreSummary(workspace({resumed}), noTools), "1 relaunched (fresh)");
}

} // namespace
