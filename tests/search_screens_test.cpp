// The search palette, the quick switcher and the recent-sessions sheet over a
// real hub in a home of the test's own, on the offscreen platform.
#include "Models/RecentSearchStore.h"
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Services/ShellQuote.h"
#include "Views/CardHeader.h"
#include "Views/ElidingLabel.h"
#include "Views/GlobalSearchView.h"
#include "Views/QuickSwitcher.h"
#include "Views/RecentSessionsView.h"
#include "Views/RowButton.h"
#include "Views/TabRowView.h"
#include "support/LaunchedHub.h"
#include "support/QtPrinters.h"
#include "support/SessionStoreTestAccess.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace korvane;
using korvane::test::settleDetections;
using korvane::test::waitUntil;

namespace {

const Theme kSearchTheme(ColorScheme::light);

// The summary is also the last part of the folder: "fix a" gives "/w/fix a". The date is the
// moment of the call, so sessions built one after another are about equally recent.
ClaudeSession past(const QString &id, const QString &summary) {
    return ClaudeSession{id, "/w/" + summary, summary, QDateTime::currentDateTimeUtc(), 2, QString()};
}

// Holds at most one view of each kind over the one hub. The views are built by hand, so the hub's
// visible flags don't create or destroy them: a test sets the flag, builds the view, and later
// reads the flag to learn whether the view asked to close.
class ScreensTest : public test::LaunchedHub {
protected:
    // The views were built on a reference to the hub, so they are destroyed before it.
    void TearDown() override {
        palette.reset();
        switcher.reset();
        sheet.reset();
        hub.reset();
    }

    // A hub whose only candidate hits are what the test adds.
    void emptyCandidates() {
        hub->setLauncherTiles({});
        // Reaches only the terminal that is active now. One opened later has shortcuts of its own,
        // and a test that needs them gone must clear them again.
        hub->active()->setShortcuts({});
    }

    // Each call drops the old palette and builds a new one, with an empty field and the recents as
    // stored at that moment. Recents a test wants shown must therefore be saved before the call.
    void openPalette() {
        palette.reset();
        hub->setSearchVisible(true);
        palette = std::make_unique<GlobalSearchView>(*hub, kSearchTheme);
        showActive(palette.get());
    }

    // Looked up on each call because openPalette replaces the palette and its field with it. It
    // needs an open palette.
    QLineEdit *field() const { return palette->findChild<QLineEdit *>("searchField"); }
    void type(const QString &text) { QTest::keyClicks(field(), text); }
    void press(Qt::Key key) { QTest::keyClick(field(), key); }

    // Swaps the hub's scan for one that answers with the given list, then waits until the hub
    // holds exactly that list, since the answer need not be there when the load call returns. The
    // scan keeps its own copy of the list, so it stays valid after this function ends. A second
    // call replaces the first list, also under an open palette.
    void loadPast(const QList<ClaudeSession> &sessions) {
        SessionStoreTestAccess::setClaudeScan(*hub, [sessions](const QString &) { return sessions; });
        hub->loadClaudeSessionsIfNeeded();
        ASSERT_TRUE(waitUntil([&] { return hub->claudeSessions() == sessions; }));
    }

    // Key events and focus checks count on an active window, so showing it is not enough.
    static void showActive(QWidget *window) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, korvane::test::scaledDeadline(5000)));
    }

    // Clicks a widget and lets the deferred action run.
    static void click(QWidget *widget) {
        // A lookup by object name that found nothing ends up here as a failed check instead of a
        // crash.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
        // The second turn leaves room for work that the first one queued. The click may have
        // rebuilt the rows, so the widget is not touched again after this point.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<GlobalSearchView> palette;
    std::unique_ptr<QuickSwitcher> switcher;
    std::unique_ptr<RecentSessionsView> sheet;
};

// ----- the search palette -----

TEST_F(ScreensTest, ReturnOnAFreshPaletteRunsTheFirstHitAndRecordsNothing) {
    // The search leaves out the current terminal. Opening a second one makes that the current one,
    // which turns the first into a hit.
    TerminalViewModel *first = hub->active();
    hub->newSession();
    openPalette();
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_TRUE(palette->showingRecents());
    EXPECT_EQ(palette->findChild<QLabel *>("footerTrailing")->text(), "esc to close");
    EXPECT_NE(palette->findChild<QLabel *>("recentsEmpty"), nullptr);
    type("  ");
    EXPECT_TRUE(palette->showingRecents()) << "spaces are a blank query";
    press(Qt::Key_Return);
    EXPECT_FALSE(hub->searchVisible());
    EXPECT_EQ(hub->activeID(), first->id()) << "the other terminal was the first hit";
    EXPECT_TRUE(RecentSearchStore::load(hub->defaults()).isEmpty());

    // With the first terminal closed, only the current one is left, and the search skips it. Once
    // the tiles and shortcuts are emptied too, a blank query has nothing to run.
    palette.reset();
    hub->closeSession(first->id());
    emptyCandidates();
    openPalette();
    const qsizetype open = hub->sessions().size();
    press(Qt::Key_Return);
    EXPECT_TRUE(hub->searchVisible()) << "no candidates: Return does nothing";
    EXPECT_EQ(hub->sessions().size(), open);
}

// The recents section's texts stand in from the panel's edge, with room
// above and below, once on screen.
TEST_F(ScreensTest, TheRecentsTextsKeepTheirInsetsOnScreen) {
    // The insets are left, top, right, bottom. Only the left one is compared exactly and the top
    // one as a minimum; the other two sides are covered by checking that the text fits its box.
    const struct {
        QStringList recents;
        const char *text;
        QMargins insets;
    } rows[] = {
        {{}, "Type to search, or run a command and open a session. It'll show here.", QMargins(18, 22, 18, 22)},
        {{QStringLiteral("shop")}, "Recent searches", QMargins(18, 12, 18, 4)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        // With nothing stored the palette shows the hint, with one entry it shows the heading.
        RecentSearchStore::save(row.recents, hub->defaults());
        openPalette();
        QLabel *text = nullptr;
        for (QLabel *label : palette->findChildren<QLabel *>()) {
            if (label->text() == QString::fromUtf8(row.text)) {
                text = label;
            }
        }
        ASSERT_NE(text, nullptr);
        const QFontMetrics metrics(text->font());
        // The label's area without its margins, in the palette's coordinates, so that its left
        // edge is the distance from the panel's edge.
        const QRect drawn(text->mapTo(palette.get(), text->contentsRect().topLeft()), text->contentsRect().size());
        EXPECT_EQ(drawn.left(), row.insets.left());
        // Below the primary row and its one-pixel divider.
        const QWidget *primary = palette->findChild<QWidget *>(QStringLiteral("primaryRow"));
        // The first pixel below the primary row, which is where the divider lies. With a row
        // ending at 56 and a text starting at 79, 79 - 56 - 1 leaves the 22 pixels asked for.
        const int primaryBottom = primary->mapTo(palette.get(), QPoint(0, primary->height())).y();
        EXPECT_GE(drawn.top() - primaryBottom - 1, row.insets.top());
        EXPECT_GE(drawn.height(), metrics.height()) << "the text's bottom is cut";
        EXPECT_GE(drawn.width(), metrics.horizontalAdvance(text->text()));
    }
}

TEST_F(ScreensTest, ANoMatchReturnRecordsTheQueryAndAsksTheBrainAClickOnlyAsks) {
    // With no other candidates, a query starting with "zq" leaves only the offer to ask the agent,
    // which is what Return then takes.
    emptyCandidates();
    openPalette();
    type("zq why red");
    EXPECT_EQ(palette->findChild<QLabel *>("noMatchText")->text(), "No matches for \u201Czq why red\u201D");
    EXPECT_EQ(palette->findChild<QLabel *>("footerTrailing")->text(), "0 results");
    EXPECT_EQ(palette->findChild<ElidingLabel *>("brainSubtitle")->fullText(),
              "Run \u201Czq why red\u201D with Claude Code in a new tab");
    const qsizetype open = hub->sessions().size();
    press(Qt::Key_Return);
    EXPECT_FALSE(hub->searchVisible());
    EXPECT_EQ(RecentSearchStore::load(hub->defaults()), QStringList{"zq why red"});
    ASSERT_EQ(hub->sessions().size(), open + 1);
    // The query became the goal of the new tab, which is now the active one.
    EXPECT_EQ(hub->active()->mode(), AppMode::goal);
    EXPECT_EQ(hub->active()->goal(), "zq why red");

    // The tab just opened came after emptyCandidates, so its own shortcuts could still add hits.
    hub->active()->setShortcuts({});
    openPalette();
    type("zq other");
    click(palette->findChild<RowButton *>("brainRow"));
    EXPECT_FALSE(hub->searchVisible());
    EXPECT_EQ(hub->active()->goal(), "zq other");
    EXPECT_EQ(RecentSearchStore::load(hub->defaults()), QStringList{"zq why red"}) << "a click records nothing";
}

TEST_F(ScreensTest, WithoutAToolTheBrainRowAsksForSetup) {
    emptyCandidates();
    for (const char *tool : {"claude", "codex", "gemini"}) {
        QFile::remove(home.toolPath(tool));
    }
    // The hub has to notice that the tools are gone before the palette is built, or the row could
    // still offer one of them.
    settleDetections(*hub);
    openPalette();
    type("zq");
    EXPECT_EQ(palette->findChild<ElidingLabel *>("brainTitle")->fullText(), "Set up an AI agent");
    EXPECT_EQ(palette->searchProviderName(), "an installed agent");
    // Return closes the palette as before, but leaves a setup request with its reason on the hub
    // instead of a new goal tab.
    press(Qt::Key_Return);
    EXPECT_FALSE(hub->searchVisible());
    ASSERT_TRUE(hub->agentSetup().has_value());
    EXPECT_EQ(hub->agentSetup()->reason, "AI search needs an installed agent CLI.");
}

TEST_F(ScreensTest, ArrowsWrapTypingResetsAndAStaleHighlightDoesNothing) {
    emptyCandidates();
    // Three hits from one source: one heading, and a resume badge on each row.
    loadPast({past("6b1f3c2e-0000-4000-8000-000000000001", "fix a"),
              past("6b1f3c2e-0000-4000-8000-000000000002", "fix b"),
              past("6b1f3c2e-0000-4000-8000-000000000003", "fix c")});
    openPalette();
    type("fix");
    ASSERT_EQ(palette->results().size(), 3);
    EXPECT_EQ(palette->findChild<QLabel *>("footerTrailing")->text(), "3 results");
    EXPECT_EQ(palette->findChildren<QWidget *>("resumeBadge").size(), 3);
    EXPECT_EQ(palette->findChildren<QLabel *>("groupHeading").size(), 1);
    press(Qt::Key_Up);
    EXPECT_EQ(palette->selection(), 2) << "up on the first wraps to the last";
    press(Qt::Key_Down);
    EXPECT_EQ(palette->selection(), 0);
    // Two steps down put the highlight on index 2, so that the return to 0 after the next key can
    // be seen.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    type(" ");
    EXPECT_EQ(palette->selection(), 0) << "typing puts the highlight back on the first hit";
    // Back to index 2, the row that is about to disappear.
    press(Qt::Key_Down);
    press(Qt::Key_Down);

    // The list shrinks from three hits to one under the open palette while the highlight stays at
    // 2. Return must then neither run the remaining hit nor close the palette.
    loadPast({past("6b1f3c2e-0000-4000-8000-000000000001", "fix a")});
    const qsizetype open = hub->sessions().size();
    press(Qt::Key_Return);
    EXPECT_TRUE(hub->searchVisible()) << "the highlight is past the shrunken list";
    EXPECT_EQ(hub->sessions().size(), open);
    press(Qt::Key_Down);
    EXPECT_EQ(palette->selection(), 0) << "the next arrow brings it back";
}

TEST_F(ScreensTest, ARecentFillsTheFieldAndARemovalSurvivesReopening) {
    // Rows follow the stored order, so index 1 is "Build" and index 2 is "build logs".
    RecentSearchStore::save({"deploy", "Build", "build logs"}, hub->defaults());
    openPalette();
    QList<RowButton *> rows = palette->findChildren<RowButton *>("recentRow");
    ASSERT_EQ(rows.size(), 3);
    click(rows.at(2));
    EXPECT_EQ(field()->text(), "build logs");
    EXPECT_EQ(palette->query(), "build logs");
    EXPECT_TRUE(hub->searchVisible()) << "nothing is run";

    field()->clear();
    // QLineEdit does not report clear() as an edit by the user (textEdited stays silent), so a
    // space and a Backspace bring the blank query in through the keyboard.
    type(" ");
    QTest::keyClick(field(), Qt::Key_Backspace);
    // Fetched again, since the rows found earlier may have been replaced while the field held
    // text.
    rows = palette->findChildren<RowButton *>("recentRow");
    ASSERT_EQ(rows.size(), 3);
    click(rows.at(1)->findChild<QWidget *>("removeRecent"));
    EXPECT_EQ(palette->recents(), (QStringList{"deploy", "build logs"}));
    // A new palette reads the stored list, which shows that the removal was saved and not just
    // taken off the screen.
    openPalette();
    EXPECT_EQ(palette->recents(), (QStringList{"deploy", "build logs"}));
}

// ----- the quick switcher -----

TEST_F(ScreensTest, SwitcherListsMatchesThenNewTerminal) {
    // The three terminals cover the three subtitles: no goal mode, goal mode with a goal, and goal
    // mode without one. The third is opened last and so is the current one, which puts the mark on
    // row 2.
    TerminalViewModel *first = hub->active();
    TerminalViewModel *second = hub->newSession();
    second->setTitle("api server");
    second->setMode(AppMode::goal);
    second->setGoal("x");
    TerminalViewModel *third = hub->newSession();
    third->setMode(AppMode::goal);
    hub->setSwitcherVisible(true);
    switcher = std::make_unique<QuickSwitcher>(*hub, kSearchTheme);
    switcher->resize(900, 600);
    showActive(switcher.get());
    auto *switcherField = switcher->findChild<QLineEdit *>("switcherField");
    EXPECT_TRUE(switcherField->hasFocus());
    // Row ids are the terminal's UUID in capitals without braces; the row for a new terminal has
    // the plain id "new".
    const auto id = [](const TerminalViewModel *s) { return s->id().toString(QUuid::WithoutBraces).toUpper(); };
    EXPECT_EQ(switcher->rowIDs(), (QStringList{id(first), id(second), id(third), "new"}));
    EXPECT_EQ(QuickSwitcher::subtitle(*second), "Goal: x");
    EXPECT_EQ(QuickSwitcher::subtitle(*third), "Goal mode");
    EXPECT_EQ(QuickSwitcher::subtitle(*first), "Infinity mode");
    const QList<QLabel *> current = switcher->findChildren<QLabel *>("currentMark");
    ASSERT_EQ(current.size(), 1);
    EXPECT_EQ(current.first()->parentWidget(), switcher->findChildren<RowButton *>("switcherRow").at(2));

    QTest::keyClick(switcherField, Qt::Key_Up);
    EXPECT_EQ(switcher->selection(), 3) << "up on the first row: New Terminal";
    QTest::keyClick(switcherField, Qt::Key_Down);
    EXPECT_EQ(switcher->selection(), 0);

    // Neither the spaces around the query nor its capitals keep it from matching "api server".
    QTest::keyClicks(switcherField, " API ");
    EXPECT_EQ(switcher->rowIDs(), (QStringList{id(second), "new"}));
    QTest::keyClick(switcherField, Qt::Key_Return);
    EXPECT_EQ(hub->activeID(), second->id());
    EXPECT_FALSE(hub->switcherVisible());

    // Return only cleared the hub's flag; the widget belongs to the test and is used again. Its
    // field still holds the old query, hence the clear.
    hub->setSwitcherVisible(true);
    switcherField->clear();
    QTest::keyClicks(switcherField, "zzz");
    EXPECT_EQ(switcher->rowIDs(), QStringList{"new"});
    QTest::keyClick(switcherField, Qt::Key_Return);
    EXPECT_EQ(hub->sessions().size(), 4) << "no match: Return opens a terminal";
    EXPECT_FALSE(hub->switcherVisible());

    hub->setSwitcherVisible(true);
    QTest::keyClick(switcherField, Qt::Key_Escape);
    EXPECT_FALSE(hub->switcherVisible());
}

// The switcher's rows are rebuilt when a title they show changes. A shell
// that reports its window title at every prompt, in words that change
// nothing shown, must not rebuild them under a click on its way.
TEST_F(ScreensTest, AClickOnTheSwitcherHoldsWhileATerminalReportsTitlesThatChangeNothingShown) {
    // A title set by hand wins over what the shell reports, so the reports below reach the session
    // and change nothing in its row.
    TerminalViewModel *first = hub->active();
    first->startSessionIfNeeded();
    first->setTitle("Terminal 1");
    TerminalViewModel *second = hub->newSession();
    second->setTitle("api server");
    // The new terminal had become the active one. Going back to the first makes the click on the
    // second row a change that can be checked.
    hub->setActiveID(first->id());
    hub->setSwitcherVisible(true);
    switcher = std::make_unique<QuickSwitcher>(*hub, kSearchTheme);
    switcher->resize(900, 600);
    showActive(switcher.get());
    QCoreApplication::processEvents();
    RowButton *row = switcher->findChildren<RowButton *>("switcherRow").at(1);
    ASSERT_TRUE(row->findChildren<ElidingLabel *>().first()->fullText() == "api server");

    // Through the window, as the pointer would: the press finds the row under
    // it, and the release goes to the row that took the press.
    QWindow *window = switcher->windowHandle();
    // Worked out once, before the press, so that press and release hit the same point of the
    // window.
    const QPoint middle = row->mapTo(switcher.get(), QPoint(row->width() / 2, row->height() / 2));
    QTest::mousePress(window, Qt::LeftButton, {}, middle);
    // Each title differs from the one before it, so the wait below cannot be met by an earlier
    // report.
    for (const QByteArray folder : {"~/src", "~/src/app", "~/src", "-bash"}) {
        // The terminal sequence that sets the window title (ESC ] 0 ; text BEL), handed to the
        // bridge as if the shell had printed it.
        first->bridge().captureOutput("\x1b]0;" + folder + "\x07");
        ASSERT_TRUE(waitUntil([&] { return first->bridge().programTitle() == folder; }));
        // The session hears of it, and a list asked to refresh does so,
        // within these turns.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(first->displayTitle(), "Terminal 1");
    }
    // Had the rows been rebuilt since the press, the row that took it would be gone and the
    // release would choose nothing.
    QTest::mouseRelease(window, Qt::LeftButton, {}, middle);
    QCoreApplication::processEvents();
    EXPECT_EQ(hub->activeID(), second->id()) << "the click chose the row it was pressed on";
}

// ----- names that turn their text around -----

// What the one-line labels inside `root` show.
QStringList shownLines(const QWidget &root) {
    // Compares the whole text and not the shortened one, so the width of a label plays no part.
    QStringList lines;
    for (const ElidingLabel *label : root.findChildren<ElidingLabel *>()) {
        lines.append(label->fullText());
    }
    return lines;
}

// "SAFE", a right-to-left override, then "exe.txt" would read "SAFEtxt.exe":
// wherever a title is shown on one line it reads as written.
TEST_F(ScreensTest, ANameThatTurnsItsTextAroundShowsAsWritten) {
    const QString asWritten = QStringLiteral("SAFEexe.txt");
    TerminalViewModel *session = hub->active();
    session->setTitle(QStringLiteral("SAFE\u202Eexe.txt"));
    // The same visible text with other controls: an isolate around all of it and an override
    // around "exe". Without them both titles read "SAFEexe.txt", so the switcher must show that
    // line twice.
    hub->newSession()->setTitle(QStringLiteral("\u2067SAFE\u202Dexe\u202C.txt\u2069"));

    TabRowView row(*session, kSearchTheme);
    row.resize(300, 32);
    row.show();
    EXPECT_EQ(row.shownTitle(), asWritten) << "the sidebar";
    CardHeader header(*session, ColorScheme::light);
    header.resize(700, 32);
    header.show();
    EXPECT_EQ(header.titleText(), asWritten) << "the card header";

    hub->setSwitcherVisible(true);
    switcher = std::make_unique<QuickSwitcher>(*hub, kSearchTheme);
    switcher->resize(900, 600);
    showActive(switcher.get());
    EXPECT_EQ(shownLines(*switcher).count(asWritten), 2) << "the switcher";

    emptyCandidates();
    // The switcher stays alive beside the palette, because the loop at the end reads both.
    openPalette();
    type("SAFE");
    EXPECT_EQ(shownLines(*palette).count(asWritten), 1) << "the search, which leaves out the current terminal";

    // Goes over every such line in both views, not just the two titles, so a control character
    // left in a subtitle would fail as well.
    for (const QWidget *place :
         {static_cast<const QWidget *>(switcher.get()), static_cast<const QWidget *>(palette.get())}) {
        for (const QString &line : shownLines(*place)) {
            EXPECT_FALSE(line.contains(QChar(0x202E)) || line.contains(QChar(0x2067))) << line.toStdString();
        }
    }
}

// ----- the recent-sessions sheet -----

TEST_F(ScreensTest, SheetQuotesTheUntrimmedQueryAndARowRelaunchesIntoItsFolder) {
    QTemporaryDir scratch;
    // The apostrophe and the space make a folder that the relaunch reaches only if it quotes the
    // name properly.
    const QString folder = scratch.filePath("it's here");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString out = scratch.filePath("pwd.txt");
    TerminalViewModel *done = hub->newSession();
    done->setTitle("api");
    done->setWorkingDir(folder);
    done->runLauncherCommand("pwd > " + shellQuote(out).value(), true);
    // Closing the terminal is what files its record, with title, folder and command, in the
    // history.
    hub->closeSession(done->id());
    ASSERT_EQ(hub->sessionHistory().size(), 1);

    hub->setSessionHistoryVisible(true);
    sheet = std::make_unique<RecentSessionsView>(*hub, kSearchTheme);
    sheet->show();
    auto *search = sheet->findChild<QLineEdit *>("historySearch");
    // Not letters alone: the temporary folder's random name, which the
    // search reads too, could hold them.
    QTest::keyClicks(search, "  z~z  ");
    ASSERT_TRUE(waitUntil([&] { return sheet->findChild<QLabel *>("noMatches") != nullptr; }));
    EXPECT_EQ(sheet->findChild<QLabel *>("noMatches")->text(), "No sessions match \u201C  z~z  \u201D.");
    search->clear();
    ASSERT_TRUE(waitUntil([&] { return sheet->findChild<RowButton *>("historyRow") != nullptr; }));

    const qsizetype open = hub->sessions().size();
    click(sheet->findChild<RowButton *>("historyRow"));
    ASSERT_TRUE(waitUntil([&] { return hub->sessions().size() == open + 1; }));
    EXPECT_FALSE(hub->sessionHistoryVisible());
    TerminalViewModel *relaunched = hub->active();
    EXPECT_EQ(relaunched->title(), "api");
    // No view: what the relaunch types starts the shell.
    ASSERT_TRUE(waitUntil([&] { return QFile(out).size() > 0; }));
    // The shell's redirection creates the file before pwd writes to it, so the wait above was for
    // contents and not for the file to exist.
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), folder + "\n");
}

TEST_F(ScreensTest, RemovingTheLastRecordShowsTheEmptyStateWithTheSheetOpen) {
    TerminalViewModel *done = hub->newSession();
    done->setTitle("one");
    // Files a record while the terminal stays open, so the history has exactly one entry to
    // remove.
    hub->recordSession(*done);
    hub->setSessionHistoryVisible(true);
    sheet = std::make_unique<RecentSessionsView>(*hub, kSearchTheme);
    sheet->show();
    EXPECT_FALSE(sheet->findChild<QWidget *>("emptyState")->isVisible());
    // The record goes by the id of its terminal. The sheet follows the hub a little later, hence
    // the wait.
    hub->removeSessionRecord(done->id());
    ASSERT_TRUE(waitUntil([&] { return sheet->findChild<QWidget *>("emptyState")->isVisible(); }));
    EXPECT_FALSE(sheet->findChild<QWidget *>("clearHistory")->isEnabled());
    EXPECT_TRUE(hub->sessionHistoryVisible());
}

} // namespace
