// The hub's side of the global search in a home of the test's own: the
// candidate hits, running a chosen hit, the rescans of past agent sessions,
// resuming one, and handing a question to an agent tool.
#include "Models/SessionStore.h"
#include "Services/ClaudeSessionScanner.h"
#include "Services/JsonSupport.h"
#include "support/FakeAgentTools.h"
#include "support/LaunchedHub.h"
#include "support/QtPrinters.h"
#include "support/SessionStoreTestAccess.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSemaphore>

#include <memory>

using namespace korvane;
using korvane::test::settleDetections;
using korvane::test::waitUntil;

namespace {

// Drives a launched hub through its search: the tests read the candidate hits, run hand-made ones,
// replace the scan for past sessions, resume one and send questions to an agent tool. The fixture
// puts a scan function into the hub, starts the load and waits for the published list, because
// results arrive later than the call that asks for them. After changing tool files in the test's
// home, the tests settle detections before the hub call that depends on them. Launch commands also
// appear late, so they are waited for before being compared.
const QString kPastID = QStringLiteral("6b1f3c2e-0000-4000-8000-000000000001");

// Only the id and the directory vary. The time is the moment of the call, so two calls with the
// same arguments need not compare equal; keep one value when a test compares lists.
ClaudeSession pastSession(const QString &id, const QString &cwd) {
    return ClaudeSession{id, cwd, "fix the build", QDateTime::currentDateTimeUtc(), 3, " fix the build"};
}

class SearchHubTest : public test::LaunchedHub {
protected:
    QStringList ids(const QList<SearchResult> &results) const {
        QStringList list;
        for (const SearchResult &result : results) {
            list.append(result.id);
        }
        return list;
    }

    // Loads the past sessions the scan gives and waits for them.
    void loadPast(const QList<ClaudeSession> &sessions) {
        // The list is captured by value, so the scan returns the very entries, timestamps
        // included, that the wait below compares against.
        SessionStoreTestAccess::setClaudeScan(*hub, [sessions](const QString &) { return sessions; });
        hub->loadClaudeSessionsIfNeeded();
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return hub->claudeSessions() == sessions; }));
    }

    // Every agent tool gone, and the hub told so.
    void uninstallEveryTool() {
        for (const char *tool : {"claude", "codex", "gemini"}) {
            QFile::remove(home.toolPath(tool));
        }
        settleDetections(*hub);
    }
};

TEST_F(SearchHubTest, CandidatesComeInGroupsInSourceOrder) {
    TerminalViewModel *first = hub->active();
    const QList<SearchResult> alone = hub->searchCandidates();
    EXPECT_TRUE(std::none_of(alone.cbegin(), alone.cend(), [](const SearchResult &r) {
        return r.kind == SearchResult::Kind::openTab;
    })) << "one terminal: no tab to switch to";

    TerminalViewModel *other = hub->newSession();
    other->setTitle("api");
    hub->recordSession(*other);
    const SessionRecord record = hub->sessionHistory().first();
    // A new session becomes active, so the first one is selected again. That makes the other
    // terminal the one offered as a tab, since the active terminal is not a hit.
    hub->select(first->id());
    loadPast({pastSession(kPastID, "/Users/ana/code/shop")});
    for (const char *text : {"a", "b", "c"}) {
        first->recordPrompt(text, PromptEntry::Kind::command);
    }
    // Both the shortcut and the tile below run "clear", but only the tile is expected among the
    // hits: the shortcut list is filtered and the tiles are not.
    const Shortcut clear{QUuid::createUuid(), "Clear", "trash", "clear"};
    const Shortcut build{QUuid::createUuid(), "Build", "hammer", "make"};
    first->setShortcuts({clear, build});
    const LauncherTile clearTile{QUuid::createUuid(), "Wipe", "trash", "clear", "red"};
    hub->setLauncherTiles({clearTile});

    const QList<SearchResult> results = hub->searchCandidates();
    const QList<PromptEntry> &timeline = first->promptTimeline();
    const auto uuid = [](const QUuid &id) { return json::uuidText(id); };
    // The groups follow each other as tabs, recent sessions, past agent sessions, prompts,
    // shortcuts and tiles. The timeline holds the oldest prompt first, while the hits run newest
    // first: c, b, a.
    EXPECT_EQ(ids(results), (QStringList{"tab." + uuid(other->id()), "recent." + uuid(record.id), "claude." + kPastID,
                                         "prompt." + uuid(timeline[2].id), "prompt." + uuid(timeline[1].id),
                                         "prompt." + uuid(timeline[0].id), "shortcut." + uuid(build.id),
                                         "tile." + uuid(clearTile.id)}));
    EXPECT_EQ(results[0], (SearchResult{"tab." + uuid(other->id()), SearchResult::Kind::openTab, "api", "open tab", 0,
                                        QString(), SearchResult::SwitchTo{other->id()}}));
    EXPECT_EQ(results[1].subtitle, record.workingDir.section('/', -2)) << "no command: the directory's tail";
    EXPECT_EQ(results[2],
              (SearchResult{"claude." + kPastID, SearchResult::Kind::claudeResume, "fix the build", "code/shop", 0,
                            " fix the build", SearchResult::ResumeClaude{kPastID, "/Users/ana/code/shop"}}));
    EXPECT_EQ(results[3].title, "c");
    EXPECT_EQ(results[3].subtitle, "command");
    // The action takes the command first and the label second, the reverse of their order in the
    // shortcut itself.
    EXPECT_EQ(results[6].action, (SearchResult::Action{SearchResult::RunShortcut{"make", "Build"}}));
    EXPECT_EQ(results[7].kind, SearchResult::Kind::shortcut) << "tiles share the shortcuts' group, never filtered";
}

TEST_F(SearchHubTest, RunningAHitClosesThePaletteFirstThenActs) {
    TerminalViewModel *first = hub->active();
    // Gives the first terminal some use, so that the shortcut run further down opens a third
    // terminal instead of taking over this one.
    first->recordPrompt("ls", PromptEntry::Kind::command);
    TerminalViewModel *second = hub->newSession();
    // Notes the active terminal at each change of visibility. Opening and closing the palette give
    // one entry each; had the switch come before the closing, the second entry would be the first
    // terminal's id.
    QList<QUuid> activeWhenClosed;
    QObject::connect(hub.get(), &SessionStore::searchVisibleChanged, [&] { activeWhenClosed.append(hub->activeID()); });

    hub->setSearchVisible(true);
    hub->runSearchResult(
        {"tab.x", SearchResult::Kind::openTab, "t", "open tab", 0, {}, SearchResult::SwitchTo{first->id()}});
    EXPECT_FALSE(hub->searchVisible());
    EXPECT_EQ(activeWhenClosed, (QList<QUuid>{second->id(), second->id()})) << "closed before switching";
    EXPECT_EQ(hub->activeID(), first->id());

    const SearchResult::RunShortcut shortcut{"echo hi", "Hi"};
    const LauncherTile tile = shortcut.tile();
    EXPECT_EQ(tile.icon, "bolt");
    EXPECT_EQ(tile.tint, "blue");
    EXPECT_EQ(tile.label, "Hi");
    EXPECT_EQ(tile.command, "echo hi");
    EXPECT_NE(tile.id, shortcut.tile().id) << "a fresh id each time";

    const QList<LauncherTile> tiles = hub->launcherTiles();
    hub->setSearchVisible(true);
    hub->runSearchResult({"tile.x", SearchResult::Kind::shortcut, "Hi", "echo hi", 0, {}, shortcut});
    EXPECT_FALSE(hub->searchVisible());
    EXPECT_EQ(hub->sessions().size(), 3) << "the active terminal was used: a new one";
    EXPECT_EQ(hub->active()->title(), "Hi");
    EXPECT_EQ(hub->launcherTiles(), tiles) << "the tile is not stored";
    // The terminal and its title are there as soon as the hit has run, but the launch command is
    // set later and must be waited for.
    ASSERT_TRUE(waitUntil([&] { return hub->active()->launchCommand().has_value(); }));
    EXPECT_EQ(hub->active()->launchCommand(), "echo hi");

    const PromptEntry goal{QUuid::createUuid(), "ship it", PromptEntry::Kind::goal, QDateTime::currentDateTimeUtc()};
    hub->runSearchResult(
        {"prompt.x", SearchResult::Kind::prompt, "ship it", "goal", 0, {}, SearchResult::UsePrompt{goal}});
    EXPECT_EQ(hub->active()->mode(), AppMode::goal);
    EXPECT_EQ(hub->active()->goal(), "ship it");
}

TEST_F(SearchHubTest, AnOlderScanFinishingLastKeepsTheNewerList) {
    // The semaphore starts at zero, so the first scan blocks until the test releases it. The scan
    // function shares ownership of both objects, so they live as long as any copy of it.
    auto release = std::make_shared<QSemaphore>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    const QList<ClaudeSession> older{pastSession("older", "/a")};
    const QList<ClaudeSession> newer{pastSession("newer", "/b")};
    SessionStoreTestAccess::setClaudeScan(*hub, [=](const QString &root) {
        EXPECT_EQ(root, ClaudeSessionScanner::transcriptRoot());
        // The counter's old value picks the answer: 0 for the first scan, which blocks and then
        // gives the older list, and 1 for the second, which returns the newer list at once.
        if (calls->fetch_add(1) == 0) {
            release->acquire();
            return older;
        }
        return newer;
    });
    hub->loadClaudeSessionsIfNeeded();
    // The first scan must have taken its number before the second starts; otherwise the two could
    // swap roles and the newer request would be the one that blocks.
    ASSERT_TRUE(waitUntil([&] { return calls->load() == 1; }));
    hub->loadClaudeSessionsIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return hub->claudeSessions() == newer; }));
    release->release();
    int published = 0;
    QObject::connect(hub.get(), &SessionStore::claudeSessionsChanged, [&] { ++published; });
    // Nothing signals that a late result was dropped, so this wait is meant to run out: false is
    // the passing answer.
    EXPECT_FALSE(waitUntil([&] { return published > 0; }, 300));
    EXPECT_EQ(hub->claudeSessions(), newer);

    SessionStoreTestAccess::setClaudeScan(*hub, [](const QString &) { return QList<ClaudeSession>(); });
    hub->loadClaudeSessionsIfNeeded();
    EXPECT_TRUE(waitUntil([&] { return hub->claudeSessions().isEmpty(); })) << "an empty scan empties the list";
}

TEST_F(SearchHubTest, ResumeOpensAClaudeTerminalOnlyForAWellFormedId) {
    const qsizetype open = hub->sessions().size();
    // The id becomes part of the launch command, where the semicolon would start a second command.
    // Such an id gives a null result and opens no terminal.
    EXPECT_EQ(hub->resumeClaudeSession("abc; touch pwned", home.home()), nullptr);
    EXPECT_EQ(hub->sessions().size(), open);

    TerminalViewModel *resumed = hub->resumeClaudeSession(kPastID, home.home());
    ASSERT_NE(resumed, nullptr);
    EXPECT_EQ(resumed->title(), "Claude (resumed)");
    EXPECT_EQ(hub->activeID(), resumed->id());
    EXPECT_TRUE(hub->sessionHistory().isEmpty()) << "the record is not kept";
    ASSERT_TRUE(waitUntil([&] { return resumed->launchCommand().has_value(); }));
    EXPECT_EQ(resumed->launchCommand(), "claude --resume " + kPastID);
}

TEST_F(SearchHubTest, AskingTheBrainStartsAGoalTerminalOrAsksForATool) {
    const qsizetype open = hub->sessions().size();
    // A question of nothing but white space is empty once trimmed: it neither opens a terminal nor
    // asks for a tool.
    hub->askBrain(" \n\t ");
    EXPECT_EQ(hub->sessions().size(), open);
    EXPECT_EQ(hub->agentSetup(), std::nullopt);

    // The chosen tool is removed after being selected, so the hub has to fall back to another
    // installed one when the question comes.
    hub->setProvider(CLIProvider::byID(u"gemini"));
    QFile::remove(home.toolPath("gemini"));
    settleDetections(*hub);
    hub->askBrain("  why is the build red?\n");
    EXPECT_EQ(hub->provider().id, "claude") << "the first installed tool takes over";
    EXPECT_EQ(hub->sessions().size(), open + 1);
    EXPECT_EQ(hub->active()->mode(), AppMode::goal);
    EXPECT_EQ(hub->active()->goal(), "why is the build red?");
    EXPECT_TRUE(hub->active()->goalActive()) << "the question is worked on at once";
    EXPECT_EQ(hub->active()->promptTimeline().last().text, "why is the build red?");

    uninstallEveryTool();
    hub->askBrain(" add tests ");
    EXPECT_EQ(hub->sessions().size(), open + 1) << "no terminal without a tool";
    ASSERT_TRUE(hub->agentSetup().has_value());
    EXPECT_EQ(hub->agentSetup()->reason, "AI search needs an installed agent CLI.");

    // Puts one tool back and settles the detection, so that the hub knows it as installed before
    // it is picked from the setup.
    home.rewriteTool("claude", test::identityAnswers("claude") + "exit 0\n");
    settleDetections(*hub);
    // The question that found no tool was kept, already trimmed or trimmed now: picking a tool
    // asks it without the test passing it again. The count is then two above the start, one
    // terminal per answered question.
    hub->useAgentFromSetup(CLIProvider::byID(u"claude"));
    EXPECT_EQ(hub->agentSetup(), std::nullopt);
    EXPECT_EQ(hub->sessions().size(), open + 2) << "the question is asked again";
    EXPECT_EQ(hub->active()->mode(), AppMode::goal);
    EXPECT_EQ(hub->active()->goal(), "add tests");
    EXPECT_TRUE(hub->active()->goalActive());
}

} // namespace
