// The notebook view over a real bash session, and the rules it draws cells by.
#include "Services/NotebookCell.h"
#include "Views/CapsuleBadge.h"
#include "Views/NotebookCellView.h"
#include "Views/NotebookExpansion.h"
#include "Views/NotebookView.h"
#include "Views/NoticeThrottle.h"
#include "Views/TerminalEmulatorView.h"
#include "Views/Theme.h"
#include "support/BashSession.h"
#include "support/QtPrinters.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

// A real bash session with two views built from it, the terminal and the notebook. The tests type
// through the session's bridge or the notebook's input bar and then wait, since the shell answers
// in its own time.
class NotebookViewTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests use the notebook pointer
    // without checking it. The notebook is built after the prompt has arrived, which keeps the
    // shell's start-up output from being mistaken for the work of a test.
    void SetUp() override {
        terminal = std::make_unique<TerminalEmulatorView>(session->bridge(), TerminalEmulatorView::Appearance{});
        terminal->resize(700, 400);
        terminal->show();
        ASSERT_TRUE(session.waitForPrompt());
        notebook = std::make_unique<NotebookView>(*session, ColorScheme::dark);
        notebook->resize(700, 500);
        notebook->show();
        // The shell's start-up is not a command: a new notebook is empty.
        ASSERT_TRUE(notebook->cells().isEmpty()) << notebook->cells().first().command.toStdString();
    }

    // Waits until the notebook lists `count` cells, the last one finished.
    bool waitForCells(qsizetype count) {
        // The size has to match exactly, so a surplus cell fails the wait just as a missing one
        // does. It is compared first to keep last() away from a list that is still empty, which is
        // why `count` must be at least 1.
        return waitUntil([&] {
            const QList<NotebookCell> &cells = notebook->cells();
            return cells.size() == count && !cells.last().running;
        });
    }

    // Gives an empty string for a label that is missing, hidden or blank, so a comparison with ""
    // covers all three. isHidden() asks about the label's own flag and not whether it is on
    // screen, so the answer does not depend on the window being shown.
    static QString labelText(const QWidget *cell, const char *name) {
        const auto *label = cell->findChild<QLabel *>(name);
        return label && !label->isHidden() ? label->text() : QString();
    }
    // Follows the same rule as labelText(), so "" also stands for a badge that is not shown.
    static QString badgeText(const QWidget *cell) {
        const auto *badge = cell->findChild<CapsuleBadge *>("exitBadge");
        return badge && !badge->isHidden() ? badge->text() : QString();
    }

    // Declared first so that it is destroyed last: members go in reverse order, and both views
    // were built from this session.
    test::BashSession session;
    std::unique_ptr<TerminalEmulatorView> terminal;
    std::unique_ptr<NotebookView> notebook;
};

TEST_F(NotebookViewTest, ListsTheCommandsOfTheShellWithOutputAndExitCodes) {
    // One at a time: a command typed while the one before still runs is
    // echoed by the terminal into that one's output.
    test::typed(session->bridge()).send("echo hello");
    ASSERT_TRUE(waitForCells(1)) << notebook->cells().size();
    // GNU ls exits with 2 when a path given on the command line cannot be reached, which supplies
    // a failing cell.
    test::typed(session->bridge()).send("ls /no-such-folder-here");
    ASSERT_TRUE(waitForCells(2)) << notebook->cells().size();
    test::typed(session->bridge()).send("seq 9 11");
    ASSERT_TRUE(waitForCells(3)) << notebook->cells().size();

    // A copy, so the ids taken from it still serve after a fourth command has changed the
    // notebook's own list.
    const QList<NotebookCell> cells = notebook->cells();
    EXPECT_EQ(cells[0].command, "echo hello");
    EXPECT_EQ(cells[0].exitCode, 0);
    EXPECT_EQ(cells[1].command, "ls /no-such-folder-here");
    EXPECT_EQ(cells[1].exitCode, 2);
    EXPECT_EQ(cells[2].command, "seq 9 11");
    EXPECT_EQ(cells[2].exitCode, 0);
    EXPECT_EQ(notebook->headerText(), NotebookView::cellCountText(3));
    EXPECT_FALSE(notebook->showsEmptyState());

    // Collapsed: a preview of the first line and a count of non-blank lines.
    NotebookCellView *hello = notebook->cellView(cells[0].id);
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(labelText(hello, "command"), "echo hello");
    EXPECT_EQ(labelText(hello, "preview"), "hello");
    EXPECT_EQ(labelText(hello, "lineCount"), "1 line");
    // Exit code 0 shows no badge, while the failed ls below shows its code.
    EXPECT_EQ(badgeText(hello), "");
    EXPECT_EQ(badgeText(notebook->cellView(cells[1].id)), "exit 2");
    EXPECT_EQ(labelText(notebook->cellView(cells[2].id), "lineCount"), "3 lines");
    EXPECT_EQ(labelText(notebook->cellView(cells[2].id), "preview"), "9");

    // Expanded: the whole output, its lines ended the way the shell ended them.
    notebook->toggle(cells[2].id);
    // The cell view is looked up by id again after each toggle or new command, so the checks do
    // not rely on an earlier pointer staying valid.
    EXPECT_TRUE(notebook->cellView(cells[2].id)->isExpanded());
    // The break after the last line is dropped: seq ends "11" with one too, yet the label stops at
    // the digits.
    EXPECT_EQ(labelText(notebook->cellView(cells[2].id), "output"), "9\n10\n11");
    EXPECT_EQ(labelText(notebook->cellView(cells[2].id), "lineCount"), "") << "no count on an expanded cell";

    // A later command keeps the expansions, which follow cell ids.
    test::typed(session->bridge()).send("true");
    ASSERT_TRUE(waitForCells(4));
    // `true` prints nothing, so opening its cell shows the placeholder in place of output. The
    // second toggle closes it again, and the seq cell must stay open through both.
    notebook->toggle(notebook->cells().last().id);
    EXPECT_EQ(labelText(notebook->cellView(notebook->cells().last().id), "outputPlaceholder"), "(no output)");
    notebook->toggle(notebook->cells().last().id);
    EXPECT_TRUE(notebook->cellView(cells[2].id)->isExpanded());
    EXPECT_FALSE(notebook->cellView(notebook->cells().last().id)->isExpanded());
}

TEST_F(NotebookViewTest, InputBarRunsACommandInTheSameShell) {
    QLineEdit *input = notebook->inputField();
    QTest::keyClicks(input, "   ");
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(input->text(), "   ") << "blank input sends nothing and stays";

    input->clear();
    // The surrounding spaces are typed on purpose: the cell's command must come out without them,
    // and the field is emptied once the line is sent.
    QTest::keyClicks(input, "  echo from-the-bar  ");
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(input->text(), "");
    ASSERT_TRUE(waitForCells(1));
    EXPECT_EQ(notebook->cells().last().command, "echo from-the-bar");
    EXPECT_EQ(notebook->cellView(notebook->cells().last().id)->findChild<QLabel *>("preview")->text(), "from-the-bar");
    EXPECT_EQ(notebook->headerText(), NotebookView::cellCountText(1));
}

TEST_F(NotebookViewTest, InputBarRunsItsOwnLineNotOneHalfTypedInTheTerminal) {
    // Typed at the prompt without Return, the cursor then moved back into it.
    test::typed(session->bridge()).sendRaw(QStringLiteral("echo pgdn\x1b[D\x1b[D"));
    QLineEdit *input = notebook->inputField();
    QTest::keyClicks(input, "echo from-the-bar");
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(waitForCells(1));
    EXPECT_EQ(notebook->cells().last().command, "echo from-the-bar");
    EXPECT_EQ(notebook->cells().last().output.trimmed(), "from-the-bar");
}

// The output is handed to the bridge directly here, so nothing has to be typed and the test does
// not wait for a prompt.
TEST(NotebookEmptyState, ShownUntilTheFirstCommand) {
    test::BashSession session;
    TerminalBridge &bridge = session->bridge();
    NotebookView view(*session, ColorScheme::dark);
    EXPECT_EQ(view.headerText(), "0 cells");
    EXPECT_TRUE(view.showsEmptyState());
    // In order: prompt start (133;A), the command line (633;E), start of output (133;C). The
    // closing 133;D is left out, so the cell has begun but not finished and must still count as
    // running below.
    bridge.captureOutput("\x1b]133;A\x07$ \x1b]633;E;make\x07\x1b]133;C\x07");
    ASSERT_TRUE(waitUntil([&] { return view.cells().size() == 1; })) << "a change notice refreshes the view";
    EXPECT_EQ(view.headerText(), "1 cell");
    EXPECT_FALSE(view.showsEmptyState());
    EXPECT_TRUE(view.cells().first().running);
}

TEST(NotebookClaudeCommand, FirstWordAfterAssignmentsNamesClaude) {
    // The rule the rows pin down: split at spaces, skip leading NAME=value words, take the last
    // path component of the next word and compare it with case. "DEBUG=1 claude" skips the
    // assignment and matches, and "~/bin/claude/" matches despite its trailing slash. "sudo
    // claude" stops at "sudo", and "FOO=1 BAR=2" has no word left to compare.
    const struct {
        const char *command;
        bool claude;
    } cases[] = {
        {"claude", true},         {"/opt/tools/bin/claude --continue", true},
        {"DEBUG=1 claude", true}, {"  claude  --resume abc", true},
        {"~/bin/claude/", true},  {"sudo claude", false},
        {"claude-code", false},   {"Claude", false},
        {"FOO=1 BAR=2", false},   {"", false},
        {"\tclaude", false}, // a tab does not separate words
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NotebookView::isClaudeCommand(c.command), c.claude) << c.command;
    }
}

TEST(NotebookClaudeCommand, PillDependsOnWhatTheCardOffers) {
    test::BashSession session;
    TerminalBridge &bridge = session->bridge();
    // Two finished commands, each closed by 133;D with exit code 0. They are captured before a
    // view exists, so every view built below lists both from its construction and the test needs
    // no wait.
    bridge.captureOutput("\x1b]133;A\x07$ \x1b]633;E;DEBUG=1 claude\x07\x1b]133;C\x07done\r\n\x1b]133;D;0\x07"
                         "\x1b]133;A\x07$ \x1b]633;E;ls\x07\x1b]133;C\x07\x1b]133;D;0\x07");
    int opened = 0;
    int resumed = 0;
    const auto open = [&] { ++opened; };
    const auto resume = [&] { ++resumed; };
    using Pill = NotebookCellView::Pill;
    // "Open" needs both the flag and an open handler, and then wins over "Resume". With the flag
    // false, or without an open handler, the pill falls back to the resume handler, and without
    // that one there is none: {{}, false, open} shows nothing although it can open.
    const struct {
        NotebookView::AgentActions actions;
        Pill pill;
    } cases[] = {
        {{resume, true, open}, Pill::open}, {{resume, false, open}, Pill::resume}, {{{}, true, {}}, Pill::none},
        {{{}, false, open}, Pill::none},    {{resume, true, {}}, Pill::resume},
    };
    for (const auto &c : cases) {
        NotebookView view(*session, ColorScheme::light, c.actions);
        ASSERT_EQ(view.cells().size(), 2);
        const auto *agentPill = view.cellView(view.cells()[0].id)->findChild<CapsuleBadge *>("agentPill");
        EXPECT_EQ(agentPill->isHidden(), c.pill == Pill::none);
        // The text is compared only for a pill that shows, since a hidden one has no wording to
        // promise.
        if (c.pill != Pill::none) {
            EXPECT_EQ(agentPill->text(), c.pill == Pill::open ? "Open" : "Resume");
        }
        EXPECT_TRUE(view.cellView(view.cells()[1].id)->findChild<CapsuleBadge *>("agentPill")->isHidden())
            << "ls starts no agent";
    }

    // Both handlers are present and the flag is set, so the pill reads "Open". The click must run
    // that handler once and leave the other alone.
    NotebookView view(*session, ColorScheme::light, {resume, true, open});
    QTest::mouseClick(view.cellView(view.cells()[0].id)->findChild<CapsuleBadge *>("agentPill"), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(resumed, 0);
}

TEST(NotebookCellDrawing, StatusDotAndCommandText) {
    const Theme theme(ColorScheme::dark);
    QColor green = theme.color(ThemeColor::green);
    // The expected green is the theme's colour at 80% of its own alpha, computed in float so that
    // it compares equal to the drawn one.
    green.setAlphaF(green.alphaF() * 0.8f);
    // Running gives orange whatever else is set. A finished cell without an exit code counts as a
    // success, and 130 stands for the non-zero codes, which turn red.
    const struct {
        NotebookCell cell;
        QColor dot;
    } cases[] = {
        {{1, "make", "", std::nullopt, true}, theme.color(ThemeColor::orange)},
        {{2, "make", "", 0, false}, green},
        {{3, "make", "", std::nullopt, false}, green},
        {{4, "make", "", 130, false}, theme.color(ThemeColor::red)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NotebookCellView::statusColor(c.cell, ColorScheme::dark), c.dot) << c.cell.id;
    }
    EXPECT_EQ(NotebookCellView::shownCommand({}), "(interactive)");
    // With stops every 8 columns, "a" is followed by 7 spaces and the seven-letter "longer1" by 1.
    // "12345678" already ends on a stop, so its tab runs on to column 16 and gives 8 spaces. The
    // lone CR at the very end disappears.
    EXPECT_EQ(NotebookCellView::shownOutput("a\tb\r\nlonger1\tc\r\n12345678\td\r"),
              "a       b\nlonger1 c\n12345678        d")
        << "CR LF as one break, tabs to the terminal's 8-column stops";

    NotebookCellView view(ColorScheme::dark);
    // Expanded, running and without output so far: the placeholder must say so and not claim "(no
    // output)".
    view.display({7, "sleep 5", "", std::nullopt, true}, true, NotebookCellView::Pill::none);
    EXPECT_EQ(view.findChild<QLabel *>("outputPlaceholder")->text(), "running…");
    // The same view and the same id are used again, so whatever the running, expanded cell left
    // behind has to be replaced.
    view.display({7, "ls", "   \n\t\n", 130, false}, false, NotebookCellView::Pill::none);
    EXPECT_TRUE(view.findChild<QLabel *>("lineCount")->isHidden()) << "blank output counts no lines";
    EXPECT_TRUE(view.findChild<QLabel *>("preview")->isHidden());
    EXPECT_EQ(view.findChild<CapsuleBadge *>("exitBadge")->text(), "exit 130");
}

// A command marker anyone can print is shown as the text it is, never as
// markup: every label of a cell shows plain text.
TEST(NotebookCellDrawing, ForgedMarkupShowsAsText) {
    NotebookCellView view(ColorScheme::dark);
    view.display({1, "<img src=x><b>rm</b>", "<a href=\"x\">click</a>", 0, false}, true, NotebookCellView::Pill::none);
    // Walks hidden labels too, so a label added to the cell later is checked as well. QLabel's
    // default format guesses from the text and would render these strings as rich text.
    for (const QLabel *label : view.findChildren<QLabel *>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
    // text() returns what was set in either format, so this shows that nothing was stripped or
    // escaped, while the loop above shows how it is drawn.
    EXPECT_EQ(view.findChild<QLabel *>("command")->text(), "<img src=x><b>rm</b>");
}

TEST(NotebookExpansionRules, ExpandAllThenOneClickAndCollapseAll) {
    NotebookExpansion expansion;
    // The list names the cells that exist now. It matters when a click ends expand-all, because
    // the open cells must then be written out one by one: {1, 2, 3} without the clicked 2 leaves
    // {1, 3}.
    expansion.toggle(2, {1, 2, 3});
    EXPECT_TRUE(expansion.isExpanded(2));
    expansion.toggle(2, {1, 2, 3});
    EXPECT_FALSE(expansion.isExpanded(2));

    expansion.expandEverything();
    EXPECT_TRUE(expansion.isExpanded(1));
    EXPECT_TRUE(expansion.isExpanded(99)) << "under expand-all new cells show open";
    expansion.toggle(2, {1, 2, 3});
    EXPECT_EQ(expansion, (NotebookExpansion{{1, 3}, false})) << "the clicked cell closes, the others stay open";
    EXPECT_FALSE(expansion.isExpanded(4)) << "later cells arrive collapsed";

    // Starts from {1, 3}, so both the listed ids and the expand-all flag must be back at their
    // defaults to compare equal.
    expansion.collapseAll();
    EXPECT_EQ(expansion, NotebookExpansion{});
}

TEST(NotebookRefresh, BurstOfNoticesGivesOneUpdateAtOnceAndOneAtTheEndOfTheInterval) {
    NoticeThrottle throttle(NotebookView::kRefreshIntervalMs);
    int fired = 0;
    QObject::connect(&throttle, &NoticeThrottle::fired, [&] { ++fired; });
    // No events are processed inside this loop, so a timer cannot go off between the notices. One
    // update is emitted from within notify(), and the other 49 notices are held back.
    for (int i = 0; i < 50; ++i) {
        throttle.notify();
    }
    EXPECT_EQ(fired, 1) << "the first notice of a quiet spell updates at once";
    ASSERT_TRUE(waitUntil([&] { return fired == 2; })) << "the rest of the burst is one more update";
    // Waits for two further intervals, long enough to catch a closing update that wrongly starts
    // another round.
    QTest::qWait(korvane::test::scaledDeadline(2 * NotebookView::kRefreshIntervalMs));
    EXPECT_EQ(fired, 2) << "a quiet interval updates nothing";
}

// The singular is for exactly 1; zero takes the plural.
TEST(NotebookHeader, CellCount) {
    EXPECT_EQ(NotebookView::cellCountText(0), "0 cells");
    EXPECT_EQ(NotebookView::cellCountText(1), "1 cell");
    EXPECT_EQ(NotebookView::cellCountText(12), "12 cells");
}

} // namespace
