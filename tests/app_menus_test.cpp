// The menu table, the menus built from it, and the Edit commands reaching the
// focused widget: a real terminal view or a text field.
#include "Views/AppCommands.h"
#include "Views/AppMenus.h"
#include "Views/EditActions.h"
#include "Views/MainWindow.h"
#include "terminal/TerminalView.h"

#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <vector>

using korvane::AppCommand;
using korvane::AppMenu;
using korvane::AppMenuRow;

namespace {

// A shown, active window with the menus and a terminal view in focus that
// records every byte it would send to its program.
class MenuWindow : public ::testing::Test {
protected:
    // The write tap is set before the terminal gets focus, so bytes are recorded from the first
    // key on. The assertions are fatal: when one fails, the setup stops and the test body is
    // skipped.
    void SetUp() override {
        korvane::buildAppMenus(*window.menuBar(), [this](AppCommand command) { performed.push_back(command); });
        terminal = new korvane::TerminalView;
        terminal->terminal().setWriteTap([this](QByteArrayView bytes) { typed += bytes.toByteArray(); });
        window.setWorkingAreaContent(terminal);
        window.show();
        window.activateWindow();
        // A widget has the keyboard focus only while its window is the active one, so the focus is
        // asked for after this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, korvane::test::scaledDeadline(5000)));
        terminal->setFocus();
        ASSERT_TRUE(terminal->hasFocus());
    }

    korvane::MainWindow window;
    korvane::TerminalView *terminal = nullptr;
    // Commands in the order the menu callback received them. Tests clear it before each step, so
    // an earlier run cannot satisfy the next comparison.
    std::vector<AppCommand> performed;
    // Gathered over the whole test and not cleared between steps, so a single check covers all
    // keys pressed before it.
    QByteArray typed;
};

// Sends only the first chord of the sequence: "Ctrl+Tab" becomes the Tab key with the Control
// modifier. The caller must rule out an empty sequence.
void press(QWidget *target, const QKeySequence &sequence) {
    const QKeyCombination key = sequence[0];
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
}

} // namespace

TEST(AppMenus, TableHoldsEveryItemInOrderWithItsLinuxKey) {
    struct Row {
        AppMenu menu;
        const char *title; // empty: a separator
        const char *key;   // portable spelling; empty: no key
    };
    // Compared with the table position by position, so an item that is added, moved, renamed or
    // given another key has to change here too.
    const Row expected[] = {
        {AppMenu::file, "New Terminal", "Ctrl+Shift+T"},
        {AppMenu::file, "Close Terminal", "Ctrl+Shift+W"},
        {AppMenu::file, "", ""},
        {AppMenu::file, "Workspaces…", "Ctrl+Shift+S"},
        {AppMenu::file, "Recent Sessions…", "Ctrl+Shift+R"},
        {AppMenu::file, "", ""},
        {AppMenu::file, "Quit", "Ctrl+Shift+Q"},
        {AppMenu::terminal, "Search Everything…", "Ctrl+Shift+K"},
        {AppMenu::terminal, "Quick Switcher", "Ctrl+Tab"},
        {AppMenu::terminal, "", ""},
        {AppMenu::terminal, "Next Terminal", "Ctrl+PgDown"},
        {AppMenu::terminal, "Previous Terminal", "Ctrl+PgUp"},
        {AppMenu::terminal, "", ""},
        {AppMenu::terminal, "Infinity Mode", "Alt+1"},
        {AppMenu::terminal, "Goal Mode", "Alt+2"},
        {AppMenu::terminal, "Web Mode", "Alt+3"},
        {AppMenu::brain, "Supervise Terminals…", ""},
        {AppMenu::brain, "Supervisor…", ""},
        {AppMenu::brain, "Peek at Terminal", ""},
        {AppMenu::brain, "Choose CLI…", "Ctrl+Shift+L"},
        {AppMenu::brain, "Brain Console", "Ctrl+Shift+Y"},
        {AppMenu::brain, "", ""},
        {AppMenu::brain, "Vazaz: Coach a Window", "Ctrl+Shift+J"},
        {AppMenu::edit, "Cut", "Ctrl+Shift+X"},
        {AppMenu::edit, "Copy", "Ctrl+Shift+C"},
        {AppMenu::edit, "Paste", "Ctrl+Shift+V"},
        {AppMenu::edit, "Select All", "Ctrl+Shift+A"},
    };
    const std::vector<AppMenuRow> &rows = korvane::appMenuRows();
    // Fatal, because the loop indexes both arrays with the same number and would read past the end
    // of the shorter one.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(rows[i].menu, expected[i].menu);
        EXPECT_EQ(rows[i].title, QString::fromUtf8(expected[i].title));
        // The first character of an empty title is the terminating zero, so a row is expected to
        // have a command exactly when it has a title.
        EXPECT_EQ(rows[i].command.has_value(), *expected[i].title != '\0');
        // value(0) yields an empty sequence when a command has no key, so "Supervisor…" compares
        // empty with empty. A separator has no command to look up and takes the other branch.
        const QString key =
            rows[i].command ? korvane::KeyMap::keysFor(*rows[i].command).value(0).toString(QKeySequence::PortableText)
                            : QString();
        EXPECT_EQ(key, QString::fromUtf8(expected[i].key));
    }
}

TEST_F(MenuWindow, MenusFollowTheTableAndShowTheirKeys) {
    QStringList menus;
    for (QAction *menuAction : window.menuBar()->actions()) {
        menus << menuAction->text();
    }
    // The table lists the Edit items last, yet Edit stands second in the bar: the order of the
    // menus is not the order of the rows.
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Terminal", "&Brain"}));
    for (const AppMenuRow &row : korvane::appMenuRows()) {
        if (!row.command) {
            continue;
        }
        QAction *action = korvane::findAppMenuAction(*window.menuBar(), *row.command);
        ASSERT_NE(action, nullptr) << row.title.toStdString();
        EXPECT_EQ(action->text(), row.title);
        EXPECT_EQ(action->shortcuts(), korvane::KeyMap::keysFor(*row.command));
        // An unavailable command still has its action, found by the same lookup. It is hidden
        // rather than left out.
        EXPECT_EQ(action->isVisible(), korvane::isAppCommandAvailable(*row.command)) << row.title.toStdString();
        // The action belongs to its menu and the menu to the bar, so Qt deletes them together with
        // the bar.
        const auto *menu = qobject_cast<QMenu *>(action->parent());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->parent(), window.menuBar()) << row.title.toStdString();
    }
}

TEST_F(MenuWindow, EachItemRunsItsCommandWhenChosenAndWhenItsKeyIsPressedInTheTerminal) {
    for (const AppMenuRow &row : korvane::appMenuRows()) {
        if (!row.command) {
            continue;
        }
        SCOPED_TRACE(row.title.toStdString());
        // An item whose screen is not built runs nothing, by menu or key.
        const bool available = korvane::isAppCommandAvailable(*row.command);
        // An empty list for an unavailable command lets the same comparison prove that nothing
        // ran.
        const std::vector<AppCommand> expected =
            available ? std::vector<AppCommand>{*row.command} : std::vector<AppCommand>{};
        performed.clear();
        korvane::findAppMenuAction(*window.menuBar(), *row.command)->trigger();
        EXPECT_EQ(performed, expected);

        const QList<QKeySequence> keys = korvane::KeyMap::keysFor(*row.command);
        // A command without a key, such as "Peek at Terminal", is done after the menu check;
        // first() needs a list that is not empty.
        if (keys.isEmpty()) {
            continue;
        }
        performed.clear();
        // The key goes to the focused terminal, so the menu shortcut has to win over the
        // terminal's own handling of keys.
        press(terminal, keys.first());
        EXPECT_EQ(performed, expected);
    }
    // None of the application's keys reached the shell.
    EXPECT_EQ(typed, QByteArray());
    // The shell keeps its plain Control keys.
    performed.clear();
    // Control with C, the third letter, is byte 3. Copy sits on Ctrl+Shift+C, which leaves the
    // plain chord to the shell.
    QTest::keyClick(terminal, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(performed.empty());
    EXPECT_EQ(typed, QByteArray("\x03"));
}

// Separators stand only between visible items; a menu with none is hidden.
TEST_F(MenuWindow, MenusShowOnlyWhatCanRun) {
    for (QAction *menuAction : window.menuBar()->actions()) {
        QMenu *menu = menuAction->menu();
        ASSERT_NE(menu, nullptr);
        QStringList shown;
        for (QAction *action : menu->actions()) {
            if (action->isVisible()) {
                // Separators become "-" so that their places can be checked as text, for example
                // "Cut|-|Select All".
                shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
            }
        }
        SCOPED_TRACE(menuAction->text().toStdString() + ": " + shown.join(u'|').toStdString());
        EXPECT_EQ(menuAction->isVisible(), !shown.isEmpty());
        if (!shown.isEmpty()) {
            EXPECT_NE(shown.first(), QStringLiteral("-"));
            EXPECT_NE(shown.last(), QStringLiteral("-"));
            // Two separators in a row, as in Cut, separator, separator, Paste, would join to
            // "Cut|-|-|Paste".
            EXPECT_FALSE(shown.join(u'|').contains(QStringLiteral("-|-")));
        }
    }
}

// sendEditAction is given a command and no target, so what it reaches depends on the focus set up
// here.
TEST(EditActions, ReachTheFocusedTerminalThroughItsOwnActions) {
    korvane::MainWindow window;
    auto *terminal = new korvane::TerminalView;
    QByteArray pasted;
    terminal->terminal().setWriteTap([&pasted](QByteArrayView bytes) { pasted += bytes.toByteArray(); });
    window.setWorkingAreaContent(terminal);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, korvane::test::scaledDeadline(5000)));
    terminal->setFocus();
    terminal->terminal().displayText(QStringLiteral("build finished in 4s"));

    // A known text beforehand: a Copy that did nothing would leave "untouched" and fail the
    // comparison below.
    QApplication::clipboard()->setText(QStringLiteral("untouched"));
    EXPECT_TRUE(korvane::sendEditAction(AppCommand::selectAll));
    EXPECT_TRUE(terminal->hasSelection());
    EXPECT_TRUE(korvane::sendEditAction(AppCommand::copy));
    // Select All may take in blank space around the one line, so only the trimmed text is
    // compared.
    EXPECT_EQ(QApplication::clipboard()->text().trimmed(), QStringLiteral("build finished in 4s"));

    QApplication::clipboard()->setText(QStringLiteral("ls -la"));
    EXPECT_TRUE(korvane::sendEditAction(AppCommand::paste));
    // Only containment is asked for, so the terminal may send other bytes around the pasted text.
    EXPECT_TRUE(pasted.contains("ls -la")) << pasted.toStdString();
    // Not an Edit command: nothing is sent.
    EXPECT_FALSE(korvane::sendEditAction(AppCommand::newTerminal));
}

// A plain widget serves as the window, which shows that the Edit commands need neither the main
// window nor its menus.
TEST(EditActions, ReachATextFieldAndNothingWithoutFocus) {
    QWidget window;
    auto *field = new QLineEdit(QStringLiteral("feature branch"), &window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, korvane::test::scaledDeadline(5000)));
    field->setFocus();
    field->deselect();

    EXPECT_TRUE(korvane::sendEditAction(AppCommand::selectAll));
    EXPECT_EQ(field->selectedText(), QStringLiteral("feature branch"));
    // Each step feeds the next: Cut takes what Select All marked and puts it on the clipboard, and
    // Paste brings it back into the emptied field.
    EXPECT_TRUE(korvane::sendEditAction(AppCommand::cut));
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("feature branch"));
    EXPECT_TRUE(korvane::sendEditAction(AppCommand::paste));
    EXPECT_EQ(field->text(), QStringLiteral("feature branch"));

    // The last check needs an application with no focused widget at all, so the field gives up the
    // focus and its window is hidden. The assertion confirms that before Copy is tried.
    field->clearFocus();
    window.hide();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_FALSE(korvane::sendEditAction(AppCommand::copy));
}
