// The hub's launcher tiles: the saved list, where a tile's command runs, and
// the agent session id pinned into a claude command.
#include "Models/LauncherStore.h"
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Services/ClaudeSessionScanner.h"
#include "support/LaunchedHub.h"
#include "support/SessionTestAccess.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

// Anchored at both ends, so extra text around the command fails the match. The captured id is 36
// characters of lower-case hex and hyphens; the braces QUuid::toString adds by default would not
// match.
const QRegularExpression kPinned(QStringLiteral("^claude --dangerously-skip-permissions --session-id "
                                                "([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})$"));

// These tests rely on the order of the default tiles: Claude at index 0, Codex at 1 and Gemini at
// 2.
class LauncherTest : public korvane::test::LaunchedHub {
protected:
    const LauncherTile &claudeTile() const { return hub->launcherTiles().at(0); }
};

TEST_F(LauncherTest, TilesStartAsTheDefaultsAndEveryAssignmentIsSaved) {
    EXPECT_EQ(hub->launcherTiles(), LauncherTile::defaults());
    EXPECT_FALSE(home.preferences().contains(LauncherStore::kPreferenceKey)) << "loading saves nothing";
    // Dropping the first tile gives a list that differs from the defaults, so a launch that fell
    // back to the defaults would be noticed.
    const QList<LauncherTile> tiles = hub->launcherTiles().mid(1);
    hub->setLauncherTiles(tiles);
    EXPECT_EQ(LauncherStore::load(home.preferences()), tiles);
    hub.reset();
    hub = home.launch();
    EXPECT_EQ(hub->launcherTiles(), tiles);
}

TEST_F(LauncherTest, TheIdleFirstTerminalRunsTheTileAtOnceWithAPinnedId) {
    TerminalViewModel *first = hub->active();
    // The second argument chooses the resume form; false asks for a fresh run. The idle terminal
    // is reused, so its launch command can be read straight away, without waiting.
    TerminalViewModel *ran = hub->launch(claudeTile(), false);
    EXPECT_EQ(ran, first);
    EXPECT_EQ(hub->sessions().size(), 1);
    EXPECT_EQ(first->title(), "Claude");
    ASSERT_TRUE(first->launchCommand().has_value());
    const QRegularExpressionMatch match = kPinned.match(*first->launchCommand());
    ASSERT_TRUE(match.hasMatch()) << first->launchCommand()->toStdString();
    // The id kept on the session has to be the one in the typed command, since the two are stored
    // separately.
    EXPECT_EQ(first->assignedClaudeSessionID(), match.captured(1));
    // The launch itself makes the record; the session has not been closed.
    ASSERT_EQ(hub->sessionHistory().size(), 1);
    EXPECT_EQ(hub->sessionHistory().first().title, "Claude");
}

TEST_F(LauncherTest, ResumeModeTypesTheResumeCommandWithoutAPin) {
    // A pin set beforehand makes the clearing visible. Without it the check below would pass even
    // if launch left the old value alone.
    hub->active()->setAssignedClaudeSessionID(QStringLiteral("0f6e4a1c-2b3d-4e5f-8a9b-0c1d2e3f4a5b"));
    hub->launch(claudeTile(), true);
    EXPECT_EQ(hub->active()->launchCommand(), "claude --resume --dangerously-skip-permissions");
    EXPECT_EQ(hub->active()->assignedClaudeSessionID(), std::nullopt) << "an earlier pin is cleared";

    const LauncherTile gemini = hub->launcherTiles().at(2);
    // The first launch has made the active terminal busy. A fresh one is idle, so the next command
    // is typed at once and can be checked without a wait.
    hub->newSession();
    hub->launch(gemini, true);
    EXPECT_EQ(hub->active()->launchCommand(), "gemini --yolo") << "no resume form: the command itself";
}

TEST_F(LauncherTest, ABusyTerminalGetsANewOneTypedIntoLater) {
    TerminalViewModel *busy = hub->active();
    // Having run a command is enough to make a terminal busy; its title is still the default.
    busy->runLauncherCommand("ls", false);
    const LauncherTile codex = hub->launcherTiles().at(1);

    QElapsedTimer clock;
    // Started before the launch, so the elapsed time covers the whole typing delay. The 40 ms
    // taken off below allow for a timer that fires slightly early.
    clock.start();
    TerminalViewModel *ran = hub->launch(codex, false);
    EXPECT_NE(ran, busy);
    EXPECT_EQ(hub->activeID(), ran->id());
    EXPECT_EQ(ran->title(), "Codex");
    EXPECT_EQ(ran->launchCommand(), std::nullopt) << "nothing is typed at once";
    EXPECT_EQ(ran->assignedClaudeSessionID(), std::nullopt) << "only claude commands are pinned";

    ASSERT_TRUE(waitUntil([&] { return ran->launchCommand().has_value(); }));
    EXPECT_GE(clock.elapsed(), SessionStore::kNewTerminalTypingDelayMs - 40);
    EXPECT_EQ(ran->launchCommand(), codex.command);
    // The record follows the delayed typing, so it is waited for, unlike the one made when an idle
    // terminal is reused.
    ASSERT_TRUE(waitUntil([&] { return !hub->sessionHistory().isEmpty(); }));
    EXPECT_EQ(hub->sessionHistory().first().id, ran->id());
}

TEST_F(LauncherTest, ARenamedTerminalIsNotIdle) {
    hub->active()->setTitle("notes");
    TerminalViewModel *ran = hub->launch(claudeTile(), false);
    EXPECT_EQ(hub->sessions().size(), 2);
    EXPECT_EQ(ran->title(), "Claude");
    // The id is drawn before anything is typed, so the session already knows it during the delay.
    ASSERT_TRUE(ran->assignedClaudeSessionID().has_value()) << "the pin is made at once, the typing later";
}

// No agent process runs under it, but the screen shows an agent's: a
// launch types nothing into whatever program drew it.
TEST_F(LauncherTest, ATerminalShowingAnAgentsScreenIsNotIdle) {
    TerminalViewModel *first = hub->active();
    // Feeds the bytes in as if a program had printed them, then ticks the session so that it takes
    // the new screen into account. No agent process exists, which leaves the screen as the sole
    // reason not to reuse this terminal.
    first->bridge().captureOutput(
        QStringLiteral("\u273B Pondering\u2026 (7s \u00B7 esc to interrupt)\n\u2502 > \n").toUtf8());
    TerminalViewModelTestAccess::tick(*first);
    EXPECT_FALSE(first->isAgentProcessRunning());
    TerminalViewModel *ran = hub->launch(claudeTile(), false);
    EXPECT_NE(ran, first);
    EXPECT_EQ(first->launchCommand(), std::nullopt);
}

TEST_F(LauncherTest, ATileWithoutACommandOnlyTitles) {
    // The command is a single space, not an empty string: a blank command counts as none, so
    // nothing is typed and nothing is recorded.
    const LauncherTile empty{QUuid::createUuid(), "Scratch", "terminal", " ", "gray"};
    TerminalViewModel *first = hub->launch(empty, false);
    EXPECT_EQ(first->title(), "Scratch");
    EXPECT_TRUE(first->promptTimeline().isEmpty());
    EXPECT_TRUE(hub->sessionHistory().isEmpty());

    TerminalViewModel *second = hub->launch(empty, false);
    EXPECT_NE(second, first) << "the retitled terminal is no longer idle";
    EXPECT_EQ(second->title(), "Scratch");
    EXPECT_TRUE(hub->sessionHistory().isEmpty());
}

TEST_F(LauncherTest, PinnedIdsSkipThoseWithATranscript) {
    // The path has slashes and a dot, and projectKey turns it into a single folder name. The
    // working directory itself is not created; what matters is the transcript folder made for it.
    const QString cwd = home.home() + "/work/app.v2";
    const QString project = home.home() + "/.claude/projects/" + ClaudeSessionScanner::projectKey(cwd);
    ASSERT_TRUE(QDir().mkpath(project));
    const QStringList ids{"6b1f3c2e-0000-4000-8000-000000000001", "6b1f3c2e-0000-4000-8000-000000000002",
                          "6b1f3c2e-0000-4000-8000-000000000003", "6b1f3c2e-0000-4000-8000-000000000004",
                          "6b1f3c2e-0000-4000-8000-000000000005", "6b1f3c2e-0000-4000-8000-000000000006"};
    // Leaves an empty file, as a transcript counts by its name and not by its content.
    const auto plant = [&](const QString &id) {
        QFile transcript(project + "/" + id + ".jsonl");
        ASSERT_TRUE(transcript.open(QIODevice::WriteOnly));
    };
    // Each call to drawing() returns a new generator with its own counter, so each case starts
    // again at ids[0]. The list holds six ids, and a seventh draw would run past its end.
    const auto drawing = [&ids] { return [&ids, next = 0]() mutable { return QUuid::fromString(ids.at(next++)); }; };
    plant(ids[0]);
    plant(ids[1]);
    // ids[0] and ids[1] have transcripts, so the third draw, ids[2], is the first free one.
    SessionStore::PinnedLaunch pinned = SessionStore::pinnedClaudeCommand("claude", cwd, drawing());
    EXPECT_EQ(pinned.command, "claude --session-id " + ids[2]);
    EXPECT_EQ(pinned.sessionID, ids[2]);

    pinned = SessionStore::pinnedClaudeCommand("claude", home.home(), drawing());
    EXPECT_EQ(pinned.sessionID, ids[0]) << "transcripts of another directory do not count";

    // Adds transcripts for ids[2] to ids[4], so the first five are taken. ids[5] is still free,
    // and getting no pin shows that the search gives up after five draws.
    for (int i = 2; i < 5; ++i) {
        plant(ids[i]);
    }
    pinned = SessionStore::pinnedClaudeCommand("claude --verbose", cwd, drawing());
    EXPECT_EQ(pinned.command, "claude --verbose") << "five ids taken: the command runs unpinned";
    EXPECT_EQ(pinned.sessionID, std::nullopt);

    pinned = SessionStore::pinnedClaudeCommand("codex --x", cwd, drawing());
    EXPECT_EQ(pinned.command, "codex --x");
    EXPECT_EQ(pinned.sessionID, std::nullopt);
}

} // namespace
