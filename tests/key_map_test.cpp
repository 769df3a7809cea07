/*
 * Checks the application's shortcut table in both directions: from a command to its key sequences,
 * and from a key press back to a command. The table tests walk KeyMap::bindings() and keysFor(),
 * and the event test passes hand-made key events to commandFor() and isAppShortcut(), which have
 * to agree on whether the application or the shell gets the key. Nothing here needs a window or an
 * event loop, and the tests share no state, so they can run in any order.
 */
#include "Services/KeyMap.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include <set>

using korvane::AppCommand;
using korvane::KeyMap;

namespace {

// The text argument stays at its empty default, so the lookup under test has the key code and the
// modifiers to go by, not a typed character.
QKeyEvent press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    return QKeyEvent(QEvent::KeyPress, key, modifiers);
}

} // namespace

TEST(KeyMap, EachCommandHasItsLinuxKeys) {
    struct Case {
        AppCommand command;
        QStringList keys;
    };
    const Case cases[] = {
        {AppCommand::newTerminal, {"Ctrl+Shift+T"}},
        {AppCommand::closeTerminal, {"Ctrl+Shift+W"}},
        {AppCommand::workspaces, {"Ctrl+Shift+S"}},
        {AppCommand::recentSessions, {"Ctrl+Shift+R"}},
        {AppCommand::searchEverything, {"Ctrl+Shift+K"}},
        {AppCommand::quickSwitcher, {"Ctrl+Tab"}},
        {AppCommand::nextTerminal, {"Ctrl+PgDown"}},
        {AppCommand::previousTerminal, {"Ctrl+PgUp"}},
        {AppCommand::infinityMode, {"Alt+1"}},
        {AppCommand::goalMode, {"Alt+2"}},
        {AppCommand::webMode, {"Alt+3"}},
        {AppCommand::chooseCli, {"Ctrl+Shift+L"}},
        {AppCommand::brainConsole, {"Ctrl+Shift+Y"}},
        {AppCommand::coachWindow, {"Ctrl+Shift+J"}},
        {AppCommand::cut, {"Ctrl+Shift+X"}},
        {AppCommand::copy, {"Ctrl+Shift+C"}},
        {AppCommand::paste, {"Ctrl+Shift+V"}},
        {AppCommand::selectAll, {"Ctrl+Shift+A"}},
        {AppCommand::splitHalf, {"Ctrl+Shift+D"}},
        {AppCommand::splitQuad, {"Ctrl+Shift+G"}},
        {AppCommand::splitSingle, {"Ctrl+Shift+1"}},
        {AppCommand::quit, {"Ctrl+Shift+Q"}},
    };
    // A binding added without a row here fails at this count, before the loop compares any keys.
    // The loop alone would pass, because it visits only the commands listed above.
    ASSERT_EQ(std::size(cases), KeyMap::bindings().size());
    for (const Case &c : cases) {
        QStringList actual;
        for (const QKeySequence &sequence : KeyMap::keysFor(c.command)) {
            // PortableText spells a sequence the same way on each platform and in each language,
            // so the literals above can be compared directly.
            actual << sequence.toString(QKeySequence::PortableText);
        }
        EXPECT_EQ(actual, c.keys) << static_cast<int>(c.command);
    }
}

TEST(KeyMap, NoKeyIsBoundTwice) {
    std::set<int> seen;
    for (const auto &binding : KeyMap::bindings()) {
        for (const QKeySequence &sequence : binding.keys) {
            // toCombined() folds key and modifiers into one int, and insert() reports false in
            // `second` when that int is already in the set. Ctrl+PgUp and Ctrl+PgDown pass as two
            // values; one chord given to two commands would fail at its second appearance. Only
            // the first chord of a sequence is compared.
            EXPECT_TRUE(seen.insert(sequence[0].toCombined()).second) << sequence.toString().toStdString();
        }
    }
}

TEST(KeyMap, ShortcutTextIsThePlatformSpellingOfTheFirstKey) {
    // The expected text is built from key codes with NativeText, since the spelling may differ by
    // platform and a literal would tie the test to one of them.
    EXPECT_EQ(KeyMap::shortcutText(AppCommand::newTerminal),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T).toString(QKeySequence::NativeText));
    EXPECT_EQ(KeyMap::shortcutText(AppCommand::splitSingle),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_1).toString(QKeySequence::NativeText));
}

TEST(KeyMap, ShellKeepsPlainControlKeysAndTheAppGetsItsOwn) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // An empty optional means the key is not the application's and stays with the shell.
        std::optional<AppCommand> command;
    };
    const Case cases[] = {
        // The shell's keys.
        {Qt::Key_C, Qt::ControlModifier, std::nullopt},
        {Qt::Key_T, Qt::ControlModifier, std::nullopt},
        {Qt::Key_R, Qt::ControlModifier, std::nullopt},
        {Qt::Key_D, Qt::ControlModifier, std::nullopt},
        {Qt::Key_A, Qt::NoModifier, std::nullopt},
        {Qt::Key_T, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_1, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Exclam, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Tab, Qt::NoModifier, std::nullopt},
        {Qt::Key_PageDown, Qt::NoModifier, std::nullopt},
        // The application's keys.
        {Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, AppCommand::newTerminal},
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, AppCommand::copy},
        {Qt::Key_Tab, Qt::ControlModifier, AppCommand::quickSwitcher},
        {Qt::Key_PageUp, Qt::ControlModifier, AppCommand::previousTerminal},
        {Qt::Key_2, Qt::AltModifier, AppCommand::goalMode},
        {Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier, AppCommand::splitSingle},
        // Layouts that deliver Shift+1 as "!", with or without Shift still set.
        {Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, AppCommand::splitSingle},
        {Qt::Key_Exclam, Qt::ControlModifier, AppCommand::splitSingle},
        // A keypad flag does not change which key it is.
        {Qt::Key_PageDown, Qt::ControlModifier | Qt::KeypadModifier, AppCommand::nextTerminal},
        // Extra modifiers make another key.
        {Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, std::nullopt},
    };
    for (const Case &c : cases) {
        const QKeyEvent event = press(c.key, c.modifiers);
        EXPECT_EQ(KeyMap::commandFor(event), c.command)
            << QKeySequence(QKeyCombination(c.modifiers, c.key)).toString().toStdString();
        // Both answers must match for the same event: Ctrl+C gives no command and false,
        // Ctrl+Shift+C gives copy and true.
        EXPECT_EQ(KeyMap::isAppShortcut(event), c.command.has_value());
    }
}
