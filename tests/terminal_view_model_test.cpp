/*
 * Exercises a terminal session's view model through its public calls and a test-access class:
 * titles and model labels, agent screen recognition, the tab badge, mode switches, transcript
 * styling, shortcuts, recall, suggestions and the agent tool. Static helpers are checked with
 * tables of input and expected result. Tests that need a live session build it from a fixture over
 * in-memory preferences and a temporary home folder, so a second session made in the same test
 * sees what the first one stored. Reports that arrive through the event loop, such as window
 * titles and worker-thread notices, are checked only after events have been processed.
 */
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Models/WebPaneModel.h"
#include "Services/ClaudeRunner.h"
#include "Services/GoalEngine.h"
#include "Services/HistoryService.h"
#include "Services/Preferences.h"
#include "Services/ShellQuote.h"
#include "support/PretendBuiltScreens.h"
#include "support/SessionTestAccess.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonValue>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <thread>

using korvane::AppMode;
using korvane::HistoryService;
using korvane::Preferences;
using korvane::PromptEntry;
using korvane::Shortcut;
using korvane::TerminalViewModel;
using Access = korvane::TerminalViewModelTestAccess;
using korvane::test::textsOf;
using ActivityKind = TerminalViewModel::TabActivity::Kind;

namespace {

// Tests read and write this key directly in the preferences, which lets them see whether a mode
// change was really stored and plant values a session must cope with.
const QString kModeKey = QStringLiteral("korvane.mode");

// Joins the runs and drops their styling, so a styled transcript can be compared with the plain
// text it came from.
QString plainText(const korvane::StyledText &styled) {
    QString text;
    for (const korvane::StyledRun &run : styled) {
        text += run.text;
    }
    return text;
}

// A session over private preferences, with a shell history read from a home
// folder of the test's own (empty unless a history file is written there).
class SessionTest : public ::testing::Test {
protected:
    // Each call builds a fresh session over the same preferences and home folder. Calling it twice
    // in a test therefore stands for closing one session and opening another.
    std::unique_ptr<TerminalViewModel> makeSession() {
        return std::make_unique<TerminalViewModel>(*preferences, std::make_unique<HistoryService>(home.path()));
    }

    // Call this before makeSession, so the file is there whenever the history service reads it.
    // ASSERT_TRUE needs a void function, and on failure it leaves only this helper, not the
    // calling test. The file is flushed and closed when the QFile goes out of scope.
    void writeHistory(const QByteArray &bashHistory) {
        QFile file(home.filePath(".bash_history"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bashHistory);
    }

    // Sessions are handed a reference to this object. They are locals of the test body, so they
    // are destroyed before the fixture and its preferences.
    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    QTemporaryDir home;
};

} // namespace

// --- titles and the model label ---

TEST(SessionTitles, AutoTitleFromProgramTitles) {
    // An empty result means the program's title says nothing useful: a path, a bare shell name in
    // either case, tmux, or nothing but decoration. Leading marks go before the shell check, so
    // "** -zsh" is rejected too, while the digits of "42 tasks" stay. Titles of up to 42
    // characters are kept whole. Longer ones are cut to 41 plus an ellipsis, with trailing spaces
    // removed first: 40 letters, two spaces and "bcd" end as 40 letters and the ellipsis.
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {"vim notes.txt", QString("vim notes.txt")},
        {"  vim notes.txt \n", QString("vim notes.txt")},
        {"~/src", std::nullopt},
        {"~", std::nullopt},
        {"/usr/bin", std::nullopt},
        {"-zsh", std::nullopt},
        {"BASH", std::nullopt},
        {"tmux", std::nullopt},
        {"* build", QString("build")},
        {"\u2733 Claude Code", QString("Claude Code")},
        {"** -zsh", std::nullopt},
        {"* * *", std::nullopt},
        {"   ", std::nullopt},
        {"42 tasks", QString("42 tasks")},
        {QString(42, u'a'), QString(42, u'a')},
        {QString(40, u'a') + "  bcd", QString(40, u'a') + "\u2026"},
        {QString(43, u'a'), QString(41, u'a') + "\u2026"},
    };
    for (const auto &[program, expected] : cases) {
        EXPECT_EQ(TerminalViewModel::autoTitle(program), expected) << program.toStdString();
    }
}

TEST(SessionTitles, DefaultTitles) {
    // After outer whitespace is trimmed, a default title is "Terminal" alone or followed by one
    // space and a signed whole number. The number has to fit in 64 bits: 9223372036854775807 is
    // the largest that does, and twenty nines overflow, so that title counts as the user's own.
    const QList<std::pair<QString, bool>> cases{
        {"Terminal", true},
        {"Terminal ", true},
        {"Terminal 3", true},
        {"Terminal -2", true},
        {"Terminal +2", true},
        {"Terminal x", false},
        {"Terminal 3a", false},
        {"Terminal  3", false},
        {"\tTerminal 7 ", true},
        {"Terminal 9223372036854775807", true},
        {"Terminal " + QString(20, u'9'), false},
        {"terminal 3", false},
        {"My Terminal", false},
        {"Terminal+", false},
    };
    for (const auto &[title, expected] : cases) {
        EXPECT_EQ(TerminalViewModel::isDefaultTitle(title), expected) << title.toStdString();
    }
}

TEST(SessionTitles, FirstShellWord) {
    // Single quotes and backslashes are honoured, but double quotes are ordinary characters, so
    // "my tool" in double quotes splits at the space and yields a word that still starts with the
    // quote. In 'it'\''s' three pieces join into it's. A backslash with nothing after it is
    // dropped.
    const QList<std::pair<QString, QString>> cases{
        {"  'my tool' --flag", "my tool"},
        {"my\\ tool --flag", "my tool"},
        {"\"my tool\" --flag", "\"my"},
        {"claude", "claude"},
        {"", ""},
        {"\tcodex\tresume", "codex"},
        {"'it'\\''s' x", "it's"},
        {"a\\", "a"},
    };
    for (const auto &[command, expected] : cases) {
        EXPECT_EQ(Access::firstShellWord(command), expected) << command.toStdString();
    }
}

TEST(SessionTitles, ModelLabelFollowsTheExecutableName) {
    // The label comes from the last path component of the first shell word, compared with case.
    // "FOO=1 codex" gets the default label because its first word is the assignment, and "///"
    // gets it because no name is left after the slashes.
    const QList<std::pair<QString, QString>> cases{
        {"claude", "Opus 4.8"},
        {"/opt/homebrew/bin/claude --dangerously-skip-permissions", "Opus 4.8"},
        {"codex resume", "GPT-5 Codex"},
        {"'/opt/my tools/gemini' -p hi", "Gemini 2.5 Pro"},
        {"CODEX", "Opus 4.8"},
        {"FOO=1 codex", "Opus 4.8"},
        {"vim", "Opus 4.8"},
        {"", "Opus 4.8"},
        {"///", "Opus 4.8"},
    };
    for (const auto &[command, expected] : cases) {
        EXPECT_EQ(TerminalViewModel::modelLabel(command), expected) << command.toStdString();
    }
}

// The session's screen tests read the screen's structure: words alone ask
// nothing, and the agent's permission question is no trust question.
TEST(SessionAgentScreens, ScreenTests) {
    const QString trust =
        QStringLiteral("Do you trust the files in this folder?\n\u276F 1. Yes, proceed\n  2. No, exit\n");
    const QString permission = QStringLiteral("do you want to proceed?\n\u276F 1. yes\n  2. no");
    const QString box = QStringLiteral("\u2502 > \n  ? for shortcuts\n");
    // The trust question is recognised in lower case as well, so callers may pass a screen they
    // have already lowered.
    EXPECT_TRUE(TerminalViewModel::showsTrustPrompt(trust));
    EXPECT_TRUE(TerminalViewModel::showsTrustPrompt(trust.toLower()));
    EXPECT_FALSE(TerminalViewModel::showsTrustPrompt(permission));
    EXPECT_FALSE(TerminalViewModel::showsTrustPrompt("the folder you opened. do we trust it?"));
    // A trust question also counts as a confirmation dialog, so code that must tell the two apart
    // has to ask showsTrustPrompt first.
    EXPECT_TRUE(TerminalViewModel::showsConfirmationDialog(trust));
    EXPECT_TRUE(TerminalViewModel::showsConfirmationDialog(permission));
    EXPECT_TRUE(TerminalViewModel::showsConfirmationDialog("press enter to continue"));
    EXPECT_FALSE(TerminalViewModel::showsConfirmationDialog("pick: dark mode or light mode"));
    // The same sentence that counts as a dialog on its own no longer does once the agent's input
    // box is on the screen below it.
    EXPECT_FALSE(TerminalViewModel::showsConfirmationDialog("press enter to continue\n" + box));
    EXPECT_TRUE(TerminalViewModel::showsReplPrompt(box));
    EXPECT_FALSE(TerminalViewModel::showsReplPrompt(permission));
    // A box edge and an angle bracket in the middle of a sentence are not an input prompt.
    EXPECT_FALSE(TerminalViewModel::showsReplPrompt("try 'fix' \u2502> thinking"));
}

TEST(SessionGoalHelpers, PytestCriteriaGetDistinctIds) {
    // The sample agrees with the counts passed in: two lines PASSED out of three. Each criterion's
    // text is the part after "::", so "tests/a.py::t2" becomes "t2".
    const auto criteria = Access::pytestCriteria("tests/a.py::t1 PASSED\ntests/a.py::t2 FAILED\n"
                                                 "tests/a.py::t3 PASSED\n",
                                                 2, 3);
    // Fatal on purpose, because the lines below index into the list.
    ASSERT_EQ(criteria.size(), 3);
    EXPECT_EQ(criteria[1].text, "t2");
    EXPECT_FALSE(criteria[1].passed);
    EXPECT_NE(criteria[0].id, criteria[1].id);
    EXPECT_NE(criteria[1].id, criteria[2].id);
    EXPECT_NE(criteria[0].id, criteria[2].id);
}

TEST_F(SessionTest, DisplayTitleTakesTheProgramTitleOnlyForADefaultName) {
    auto session = makeSession();
    session->setTitle("Terminal 3");
    const auto programTitle = [&](const QByteArray &title) {
        // ESC ]0; up to BEL is the terminal sequence that sets the window title, so this takes the
        // same path as a title printed by a real program.
        session->bridge().captureOutput(QByteArray("\x1b]0;") + title + "\x07");
    };
    programTitle("vim notes.txt");
    EXPECT_EQ(session->displayTitle(), "vim notes.txt");
    programTitle("~/src");
    EXPECT_EQ(session->displayTitle(), "Terminal 3");
    programTitle("-zsh");
    EXPECT_EQ(session->displayTitle(), "Terminal 3");
    programTitle("* build");
    EXPECT_EQ(session->displayTitle(), "build");
    // The program title "build" is still in force here. Being marked as renamed makes the
    // session's own title win, even though "Terminal 3" looks like a default name.
    session->setUserRenamed(true);
    EXPECT_EQ(session->displayTitle(), "Terminal 3");
    session->setUserRenamed(false);
    // A name that is not a default one wins in the same way without the renamed mark.
    session->setTitle("Backend");
    EXPECT_EQ(session->displayTitle(), "Backend");
}

// Lists rebuild their rows on `displayTitleChanged`: a window title the shell
// reports that leaves the shown title as it was says nothing.
TEST_F(SessionTest, DisplayTitleIsAnnouncedOnlyWhenItReadsOtherwise) {
    auto session = makeSession();
    // Its shell's reports reach it from the start on (the shell itself need
    // not run).
    session->startSessionIfNeeded();
    session->setTitle("Terminal 3");
    QSignalSpy announced(session.get(), &TerminalViewModel::displayTitleChanged);
    // The steps depend on each other, since an announcement is due only when the shown title
    // differs from the one before. "* vim notes.txt" is a new window title, but it reads the same
    // once the mark is stripped, so it announces nothing. Returning to "~/src" brings back
    // "Terminal 3" and announces once.
    const struct {
        const char *programTitle;
        const char *shown;
        int announcements;
    } steps[] = {
        {"~/src", "Terminal 3", 0},
        {"~/src/app", "Terminal 3", 0},
        {"-zsh", "Terminal 3", 0},
        {"vim notes.txt", "vim notes.txt", 1},
        {"* vim notes.txt", "vim notes.txt", 0},
        {"vim notes.txt", "vim notes.txt", 0},
        {"~/src", "Terminal 3", 1},
    };
    for (const auto &step : steps) {
        // Cleared at each step, so the count below belongs to that step alone.
        announced.clear();
        session->bridge().captureOutput(QByteArray("\x1b]0;") + step.programTitle + "\x07");
        // The bridge's notices reach the session on a later turn.
        QCoreApplication::processEvents();
        // A second pass gives a notice that is handed on through another queued call the chance to
        // arrive before the count is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(session->displayTitle(), step.shown) << step.programTitle;
        EXPECT_EQ(announced.size(), step.announcements) << step.programTitle;
    }
    announced.clear();
    session->setTitle("Terminal 3");
    // This changes which rule picks the title but not the result, because the last program title
    // was the path "~/src" and the session's own name was already showing.
    session->setUserRenamed(true);
    EXPECT_EQ(announced.size(), 0) << "renamed to the title it already showed";
    session->setTitle("Backend");
    EXPECT_EQ(announced.size(), 1);
}

// --- badge ---

TEST_F(SessionTest, TabActivityTakesTheFirstMatchingRule) {
    auto session = makeSession();
    EXPECT_EQ(session->tabActivity(), (TerminalViewModel::TabActivity{ActivityKind::idle}));
    // The flags are added one after another and not reset, so each expectation also shows which
    // rule outranks those before it: complete, then stalled, then working, then progress, then
    // idle.
    session->setGoalActive(true);
    // Progress is cut to a whole number, not rounded, so 57.9 shows as 57.
    session->setProgress(57.9);
    EXPECT_EQ(session->tabActivity(), (TerminalViewModel::TabActivity{ActivityKind::progress, 57}));
    // NaN has no whole-number value, so the badge falls back to 0.
    session->setProgress(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(session->tabActivity(), (TerminalViewModel::TabActivity{ActivityKind::progress, 0}));
    // Far beyond the range of an int. Only the kind is checked, leaving the number shown for such
    // a value open.
    session->setProgress(1e300);
    EXPECT_EQ(session->tabActivity().kind, ActivityKind::progress);
    session->setIsEvaluating(true);
    EXPECT_EQ(session->tabActivity(), (TerminalViewModel::TabActivity{ActivityKind::working}));
    session->setGoalStalled(true);
    EXPECT_EQ(session->tabActivity(), (TerminalViewModel::TabActivity{ActivityKind::stalled}));
    session->setWorkerBusy(true);
    session->setGoalComplete(true);
    EXPECT_EQ(session->tabActivity(), (TerminalViewModel::TabActivity{ActivityKind::complete}));
}

// --- modes ---

TEST_F(SessionTest, ModeTransitionsPauseAndResumeARunningGoal) {
    // Has to stay in scope for the whole test, because the steps below switch to screens that must
    // count as built for the mode to be accepted.
    korvane::test::PretendBuiltScreens screens;
    auto session = makeSession();
    EXPECT_EQ(session->mode(), AppMode::infinity);
    EXPECT_FALSE(preferences->contains(kModeKey)) << "a session with nothing stored writes nothing";
    session->setGoalActive(true);

    struct Step {
        AppMode to;
        QString storedMode;
        QString outputAfter;
        bool paused;
        bool timerRunning;
    };
    const QString pausedWeb = "\n[goal] paused (switched to Web mode)\n";
    const QString pausedDevice = "\n[goal] paused (switched to Device mode)\n";
    const QString resumed = "\n[goal] resumed\n";
    // The first line a session prints replaces its welcome text, which is why the expected outputs
    // after the first step do not begin with it.
    const QString welcome = session->output();
    // Entering Goal mode does not start the timer of a goal that was never paused; only a resume
    // does. Going from Web to Device prints a second pause line although the goal is already
    // paused. Choosing Goal again while in it prints nothing and leaves the timer running.
    const QList<Step> steps{
        {AppMode::goal, "Goal", welcome, false, false},
        {AppMode::web, "Web", pausedWeb, true, false},
        {AppMode::device, "Device", pausedWeb + pausedDevice, true, false},
        {AppMode::goal, "Goal", pausedWeb + pausedDevice + resumed, false, true},
        {AppMode::goal, "Goal", pausedWeb + pausedDevice + resumed, false, true},
    };
    for (const Step &step : steps) {
        // Removed before each step, so the value found afterwards must have been written by this
        // setMode call.
        preferences->remove(kModeKey);
        session->setMode(step.to);
        SCOPED_TRACE(step.storedMode.toStdString());
        EXPECT_EQ(preferences->stringValue(kModeKey), step.storedMode) << "written even when unchanged";
        EXPECT_EQ(session->output(), step.outputAfter);
        EXPECT_EQ(session->goalPaused(), step.paused);
        EXPECT_EQ(session->goalTimerRunning(), step.timerRunning);
    }
    EXPECT_TRUE(session->goalActive());
}

TEST_F(SessionTest, ModeChangesWithoutARunningGoalOnlyStoreTheMode) {
    korvane::test::PretendBuiltScreens screens;
    auto session = makeSession();
    const QString welcome = session->output();
    session->setMode(AppMode::web);
    session->setGoalActive(true);
    // A goal that is active but already complete does not count as running, so the switch to
    // Device neither pauses it nor prints a line.
    session->setGoalComplete(true);
    session->setMode(AppMode::device);
    EXPECT_EQ(session->output(), welcome);
    EXPECT_FALSE(session->goalPaused());
    EXPECT_EQ(preferences->stringValue(kModeKey), "Device");
}

// Web mode shows the web pane; until it is built the mode cannot be set,
// by hand or from a stored choice.
TEST_F(SessionTest, StoredModeIsRestoredOnlyWhenItMatchesExactly) {
    korvane::test::PretendBuiltScreens screens;
    preferences->setString(kModeKey, "Web");
    EXPECT_EQ(makeSession()->mode(), AppMode::web);
    EXPECT_EQ(preferences->stringValue(kModeKey), "Web");

    // The comparison is case-sensitive: "web" is not "Web", and the session starts in its default
    // mode.
    preferences->setString(kModeKey, "web");
    EXPECT_EQ(makeSession()->mode(), AppMode::infinity);
    EXPECT_EQ(preferences->stringValue(kModeKey), "web") << "an unknown value is left alone";

    // A stored value of another type is treated like an unknown name, not converted.
    preferences->setBool(kModeKey, true);
    EXPECT_EQ(makeSession()->mode(), AppMode::infinity);
}

TEST_F(SessionTest, IncrementalModeIsRestoredAndWrittenBack) {
    const QString key = "korvane.incrementalMode";
    // On by default, and merely opening a session does not write that default to the preferences.
    EXPECT_TRUE(makeSession()->incrementalMode());
    EXPECT_FALSE(preferences->contains(key));

    preferences->setBool(key, false);
    auto session = makeSession();
    EXPECT_FALSE(session->incrementalMode());
    session->setIncrementalMode(true);
    EXPECT_EQ(preferences->boolValue(key), true);

    preferences->setString(key, "no");
    EXPECT_TRUE(makeSession()->incrementalMode()) << "a value of another type leaves the default";
}

// --- transcript ---

TEST_F(SessionTest, TranscriptIsStyledWholeUpToTheRenderWindow) {
    auto session = makeSession();
    // Exactly at the limit: 59990 letters, one line break and 9 letters make 60000 characters, so
    // nothing is cut.
    const QString exact = QString(59990, u'a') + "\n" + QString(9, u'b');
    ASSERT_EQ(exact.size(), TerminalViewModel::kRenderWindow);
    Access::setTranscript(*session, exact);
    EXPECT_EQ(session->output(), exact);
    EXPECT_EQ(plainText(session->attributedOutput()), exact);
}

TEST_F(SessionTest, LongerTranscriptIsStyledFromItsFirstWholeLine) {
    auto session = makeSession();
    // 60001 characters: the last 60000 start inside the first line.
    const QString head = "first line, cut\n";
    // The first line takes 16 characters and "\nend" takes 4, leaving 59981 for the x's, 60001 in
    // total. One character too many costs the whole first line, because the window would begin
    // inside it. An ellipsis line stands in its place.
    const QString body = QString(60001 - head.size() - 4, u'x') + "\nend";
    const QString text = head + body;
    ASSERT_EQ(text.size(), 60001);
    Access::setTranscript(*session, text);
    EXPECT_EQ(session->output(), text) << "the plain transcript is always whole";
    EXPECT_EQ(plainText(session->attributedOutput()), "\u2026\n" + body);
}

TEST_F(SessionTest, RenderWindowCountsCharactersAsTheUserSeesThem) {
    auto session = makeSession();
    // 30006 characters in 60006 UTF-16 units: within the window.
    QString accented = "line1\n";
    for (int i = 0; i < 30000; ++i) {
        // The letter and its combining accent are two UTF-16 units but one visible character.
        // Counting units would exceed 60000 and cut "line1" away.
        accented += "e\u0301";
    }
    Access::setTranscript(*session, accented);
    EXPECT_EQ(plainText(session->attributedOutput()), accented);
}

TEST_F(SessionTest, ClearShortcutEmptiesTheTranscriptEvenWhileAWorkerIsBusy) {
    auto session = makeSession();
    // While this is set, runShortcut refuses ordinary commands with a notice. "clear" is exempt,
    // so the user can still empty the transcript.
    session->setWorkerBusy(true);
    const Shortcut list{QUuid::createUuid(), "List", "list.bullet", "ls -la"};
    session->runShortcut(list);
    EXPECT_EQ(session->output(), "\n[busy] a goal worker is running, shortcut ignored\n");
    EXPECT_TRUE(session->promptTimeline().isEmpty()) << "a refused shortcut is not recorded";

    session->runShortcut(Shortcut{QUuid::createUuid(), "Wipe", "trash", "clear"});
    EXPECT_EQ(session->output(), "");
    EXPECT_TRUE(plainText(session->attributedOutput()).isEmpty());
    EXPECT_TRUE(session->promptTimeline().isEmpty()) << "clear is not recorded either";
}

// --- shortcuts ---

TEST_F(SessionTest, AddingShortcutsTrimsAndStopsAtTwenty) {
    auto session = makeSession();
    ASSERT_EQ(session->shortcuts().size(), 6);
    session->addShortcut("  Deploy  ", "make deploy\n", " rocket ");
    const Shortcut added = session->shortcuts().last();
    EXPECT_EQ(added.label, "Deploy");
    EXPECT_EQ(added.command, "make deploy");
    EXPECT_EQ(added.icon, " rocket ") << "the icon is kept as given";

    // Label and command are trimmed before they are checked, so one that holds only whitespace is
    // empty and the shortcut is dropped without being added.
    session->addShortcut(" \n", "make", "terminal");
    session->addShortcut("Blank", "\t", "terminal");
    EXPECT_EQ(session->shortcuts().size(), 7);

    // The list holds 7 here, so 13 of these 14 fit: S8 to S20 bring it to 20, and S21 is refused.
    for (int i = 8; i <= 21; ++i) {
        session->addShortcut(QString("S%1").arg(i), QString("echo %1").arg(i), "terminal");
    }
    EXPECT_EQ(session->shortcuts().size(), TerminalViewModel::kMaxShortcuts);
    EXPECT_EQ(session->shortcuts().last().label, "S20");
    EXPECT_EQ(makeSession()->shortcuts(), session->shortcuts()) << "a new session loads the saved list";
}

TEST_F(SessionTest, RemovingEveryShortcutLeavesNewSessionsWithNone) {
    auto session = makeSession();
    // Loops over a copy, because each removal changes the session's own list.
    for (const Shortcut &shortcut : QList<Shortcut>(session->shortcuts())) {
        session->removeShortcut(shortcut);
    }
    EXPECT_TRUE(session->shortcuts().isEmpty());
    // A saved empty list is a choice and is respected. The defaults return below only because the
    // stored value is not a list at all.
    EXPECT_TRUE(makeSession()->shortcuts().isEmpty());

    preferences->setJson("korvane.shortcuts", QJsonValue(QStringLiteral("not a list")));
    EXPECT_EQ(makeSession()->shortcuts(), Shortcut::defaults());
}

// --- recall ---

TEST_F(SessionTest, ReusingEntries) {
    auto session = makeSession();
    // An entry that is not a goal is only placed in the command line. It is not run, and the mode
    // stays as it was.
    session->reusePrompt(PromptEntry{QUuid::createUuid(), "git status", PromptEntry::Kind::shortcut, {}});
    EXPECT_EQ(session->commandInput(), "git status");
    EXPECT_EQ(session->mode(), AppMode::infinity);

    const PromptEntry goalEntry{QUuid::createUuid(), "make the tests pass", PromptEntry::Kind::goal, {}};
    session->setGoal("old goal");
    session->setGoalActive(true);
    session->reusePrompt(goalEntry);
    EXPECT_EQ(session->goal(), "old goal") << "a running goal is left alone";
    EXPECT_EQ(session->mode(), AppMode::infinity);

    session->setGoalActive(false);
    // Leftovers of a finished goal. Reusing an entry clears the completion and the progress, but
    // keeps the iteration count.
    session->setGoalComplete(true);
    session->setProgress(100);
    session->setIteration(4);
    session->reusePrompt(goalEntry);
    EXPECT_FALSE(session->goalComplete());
    EXPECT_EQ(session->progress(), 0);
    EXPECT_EQ(session->iteration(), 4);
    EXPECT_EQ(session->mode(), AppMode::goal);
    EXPECT_EQ(session->goal(), "make the tests pass");
    EXPECT_FALSE(session->goalActive()) << "the goal is filled in, not started";
}

// --- suggestions ---

TEST_F(SessionTest, SuggestionsComeFromTheShellHistoryRanked) {
    writeHistory("git status\n"
                 "git commit -m wip\n"
                 "ls\n"
                 "git status\n"
                 "make test\n"
                 "legit-tool run\n"
                 "git push\n"
                 "GIT_TRACE=1 make\n");
    auto session = makeSession();
    // The history loads asynchronously; typing before it is ready could find nothing to suggest.
    ASSERT_TRUE(korvane::test::waitUntil([&] { return session->historyService().isLoaded(); }));

    // A selection left over from an earlier list must not survive new input, so typing resets it
    // to the first row.
    session->setSelectedSuggestion(3);
    session->setCommandInput("git");
    // Matching ignores case. "git status" leads with two uses. The other prefix matches have one
    // use each, so the latest line comes first: GIT_TRACE, push, commit. "legit-tool run" holds
    // "git" only inside a word and goes last.
    EXPECT_EQ(session->suggestions(),
              (QStringList{"git status", "GIT_TRACE=1 make", "git push", "git commit -m wip", "legit-tool run"}))
        << "prefix matches by count, then recency; then lines that contain the text";
    EXPECT_EQ(session->selectedSuggestion(), 0);

    session->setCommandInput("git status");
    EXPECT_EQ(session->suggestions(), QStringList{}) << "the typed line itself is not suggested";
    session->setCommandInput("  ");
    EXPECT_TRUE(session->suggestions().isEmpty());
    // One prefix match, "make test", comes ahead of the two lines that merely contain an m, and
    // those are again ordered latest first.
    session->setCommandInput("M");
    EXPECT_EQ(session->suggestions(), (QStringList{"make test", "GIT_TRACE=1 make", "git commit -m wip"}));
}

// --- test hooks ---

TEST_F(SessionTest, SeededTimelineAndFrozenActivity) {
    auto session = makeSession();
    // Recorded first to show that seeding replaces the timeline instead of adding to it.
    session->recordPrompt("replaced", PromptEntry::Kind::command);
    session->harnessSeedTimeline();
    const auto &timeline = session->promptTimeline();
    EXPECT_EQ(textsOf(timeline),
              (QStringList{"git status", "Build", "create a tic-tac-toe game with score tracking", "npm test",
                           "swift build -c release", "refactor the auth module to use async/await"}));
    ASSERT_EQ(timeline.size(), 6);
    EXPECT_EQ(timeline[1].kind, PromptEntry::Kind::shortcut);
    EXPECT_EQ(timeline[5].kind, PromptEntry::Kind::goal);
    // Entries run from oldest to newest, with five minutes between the first and the last.
    EXPECT_EQ(timeline[0].at.secsTo(timeline[5].at), 300);
    EXPECT_TRUE(session->timelineExpanded());
    EXPECT_EQ(session->liveActivity().headline, "Editing game.js");
    EXPECT_EQ(session->liveActivity().tokenEstimate, 4200);
    EXPECT_EQ(session->liveActivity().elapsedSeconds, 12);
    EXPECT_EQ(session->liveActivity().contextPercent, 63);
    EXPECT_FALSE(session->liveActivity().claudeInputActive);
}

TEST_F(SessionTest, GoalDemoShowsAnActiveGoalWithoutRunningIt) {
    auto session = makeSession();
    session->harnessSwitchToGoalDemo();
    EXPECT_EQ(session->mode(), AppMode::goal);
    EXPECT_EQ(preferences->stringValue(kModeKey), "Goal");
    // A progress badge also shows that the demo leaves the evaluating, stalled and complete flags
    // unset, since those would outrank it. The 60 agrees with the last history entry, 3 of 5.
    EXPECT_EQ(session->tabActivity(), (TerminalViewModel::TabActivity{ActivityKind::progress, 60}));
    EXPECT_EQ(session->goal(), "Create a tic-tac-toe game");
    EXPECT_EQ(session->iteration(), 3);
    ASSERT_EQ(session->testCriteria().size(), 4);
    EXPECT_FALSE(session->testCriteria()[3].passed);
    ASSERT_EQ(session->progressHistory().size(), 3);
    EXPECT_EQ(session->progressHistory()[2].detail, "3/5");
    EXPECT_FALSE(session->goalTimerRunning());
}

// --- agent tool ---

TEST_F(SessionTest, ConfigureBrainPointsBothEnginesAtTheTool) {
    auto session = makeSession();
    EXPECT_EQ(session->brainProviderName(), "Claude Code");
    EXPECT_EQ(session->goalEngine().featureLabel(), "Goal");
    EXPECT_EQ(session->web().engine().featureLabel(), "Web");

    const auto &codex = korvane::CLIProvider::byID(u"codex");
    // Any existing executable serves here, because the test only checks where the engines point
    // and starts no run.
    session->configureBrain(codex, QStringLiteral("/bin/true"));
    EXPECT_EQ(session->brainProviderName(), "Codex CLI");
    EXPECT_TRUE(session->brainAvailable());
    EXPECT_EQ(session->workerProvider().id, "codex");
    EXPECT_EQ(session->workerExecutablePath(), "/bin/true");
    for (korvane::GoalEngine *engine : {&session->goalEngine(), &session->web().engine()}) {
        EXPECT_EQ(engine->claude()->provider().id, "codex");
        EXPECT_EQ(engine->claude()->binaryPath(), "/bin/true");
    }
    // Changing the tool must not blur which engine a run belongs to: each runner still carries its
    // own engine's label.
    EXPECT_EQ(session->goalEngine().claude()->featureLabel(), "Goal");
    EXPECT_EQ(session->web().engine().claude()->featureLabel(), "Web");

    // The provider is the same known one; the tool becomes unavailable only because nothing exists
    // at this path.
    session->configureBrain(codex, home.filePath("no-such-codex"));
    EXPECT_FALSE(session->brainAvailable());
}

TEST_F(SessionTest, RunStartsReportedFromWorkerThreadsAreCountedOnTheMainThread) {
    auto session = makeSession();
    session->configureBrain(korvane::CLIProvider::defaultProvider(), QStringLiteral("/bin/true"));
    const korvane::BrainActivityListener listener = session->goalEngine().onBrainActivity();
    ASSERT_TRUE(listener);
    // The thread gets its own copy of the listener, so it does not reach into the session or its
    // engine to find it.
    std::thread worker([listener] {
        listener(korvane::BrainActivity::started(4242));
        listener(korvane::BrainActivity::exited(true));
    });
    // After the join both reports have been made, yet the count is still 0 because the main thread
    // has not processed events since. Only the start raises the count, so it settles at 1 and not
    // 2.
    worker.join();
    EXPECT_EQ(session->brainRunCount(), 0) << "nothing is touched off the main thread";
    ASSERT_TRUE(korvane::test::waitUntil([&] { return session->brainRunCount() == 1; }));
    EXPECT_EQ(session->lastBrainPID(), 4242);

    // A report that arrives after the session is gone is dropped.
    std::thread late([listener] { listener(korvane::BrainActivity::started(7)); });
    // Joining before the reset means the report is already made when the session is destroyed.
    // Processing events afterwards then delivers whatever is still queued, and the test passes if
    // that runs without touching the destroyed session.
    late.join();
    session.reset();
    QCoreApplication::processEvents();
}
