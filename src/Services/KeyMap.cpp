/*
 * Holds the table that ties commands to keys and answers lookups in both directions. From command
 * to key, keysFor() scans the rows and shortcutText() spells the first key found. From key to
 * command, commandFor() tries the press as it came, then without Shift, then as the digit behind a
 * shifted symbol, and stops at the first binding that matches. isAppShortcut() rests on that same
 * search, so the terminal's routing follows the table.
 */
#include "Services/KeyMap.h"

#include <QKeyEvent>

#include <utility>

namespace korvane {

namespace {

QKeySequence keys(QKeyCombination combination) {
    return QKeySequence(combination);
}

constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
// Modifiers outside this set, such as the keypad flag, are dropped before matching, so Ctrl with
// the keypad's Page Down still finds its row.
constexpr Qt::KeyboardModifiers kRelevantModifiers =
    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;

std::vector<KeyBinding> buildBindings() {
    // Keep each key to one row: exactCommand() returns the first match, so a later row with the
    // same key would never be reached through it.
    return {
        {AppCommand::newTerminal, {keys(kCtrlShift | Qt::Key_T)}},
        {AppCommand::closeTerminal, {keys(kCtrlShift | Qt::Key_W)}},
        {AppCommand::workspaces, {keys(kCtrlShift | Qt::Key_S)}},
        {AppCommand::recentSessions, {keys(kCtrlShift | Qt::Key_R)}},
        {AppCommand::searchEverything, {keys(kCtrlShift | Qt::Key_K)}},
        {AppCommand::quickSwitcher, {keys(Qt::ControlModifier | Qt::Key_Tab)}},
        {AppCommand::nextTerminal, {keys(Qt::ControlModifier | Qt::Key_PageDown)}},
        {AppCommand::previousTerminal, {keys(Qt::ControlModifier | Qt::Key_PageUp)}},
        {AppCommand::infinityMode, {keys(Qt::AltModifier | Qt::Key_1)}},
        {AppCommand::goalMode, {keys(Qt::AltModifier | Qt::Key_2)}},
        {AppCommand::webMode, {keys(Qt::AltModifier | Qt::Key_3)}},
        {AppCommand::chooseCli, {keys(kCtrlShift | Qt::Key_L)}},
        {AppCommand::brainConsole, {keys(kCtrlShift | Qt::Key_Y)}},
        {AppCommand::coachWindow, {keys(kCtrlShift | Qt::Key_J)}},
        {AppCommand::cut, {keys(kCtrlShift | Qt::Key_X)}},
        {AppCommand::copy, {keys(kCtrlShift | Qt::Key_C)}},
        {AppCommand::paste, {keys(kCtrlShift | Qt::Key_V)}},
        {AppCommand::selectAll, {keys(kCtrlShift | Qt::Key_A)}},
        {AppCommand::splitHalf, {keys(kCtrlShift | Qt::Key_D)}},
        {AppCommand::splitQuad, {keys(kCtrlShift | Qt::Key_G)}},
        // One binding only: Qt matches it however the layout delivers Shift+1,
        // and a second one for "!" would match the same press on X11, where
        // two matches make Qt fire neither.
        {AppCommand::splitSingle, {keys(kCtrlShift | Qt::Key_1)}},
        // The usual quit key of Linux terminals; plain Ctrl+Q is the shell's.
        {AppCommand::quit, {keys(kCtrlShift | Qt::Key_Q)}},
    };
}

// Covers the Latin letters A to Z only; a key such as Key_Adiaeresis counts as no letter, and
// commandFor() may try it without Shift.
bool isLetter(Qt::Key key) {
    return key >= Qt::Key_A && key <= Qt::Key_Z;
}

// The digit whose key gives `symbol` with Shift on a US layout, where the
// press of Shift and a digit arrives as the symbol.
std::optional<Qt::Key> shiftedDigit(Qt::Key symbol) {
    static constexpr std::pair<Qt::Key, Qt::Key> kRow[] = {
        {Qt::Key_Exclam, Qt::Key_1},     {Qt::Key_At, Qt::Key_2},       {Qt::Key_NumberSign, Qt::Key_3},
        {Qt::Key_Dollar, Qt::Key_4},     {Qt::Key_Percent, Qt::Key_5},  {Qt::Key_AsciiCircum, Qt::Key_6},
        {Qt::Key_Ampersand, Qt::Key_7},  {Qt::Key_Asterisk, Qt::Key_8}, {Qt::Key_ParenLeft, Qt::Key_9},
        {Qt::Key_ParenRight, Qt::Key_0},
    };
    for (const auto &[shifted, digit] : kRow) {
        if (shifted == symbol) {
            return digit;
        }
    }
    return std::nullopt;
}

std::optional<AppCommand> exactCommand(QKeyCombination key) {
    for (const KeyBinding &binding : KeyMap::bindings()) {
        for (const QKeySequence &sequence : binding.keys) {
            // A sequence of several strokes is passed over, since a single press cannot decide it.
            if (sequence.count() == 1 && sequence[0] == key) {
                return binding.command;
            }
        }
    }
    return std::nullopt;
}

} // namespace

const std::vector<KeyBinding> &KeyMap::bindings() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<KeyBinding> table = buildBindings();
    return table;
}

QList<QKeySequence> KeyMap::keysFor(AppCommand command) {
    for (const KeyBinding &binding : bindings()) {
        if (binding.command == command) {
            return binding.keys;
        }
    }
    // Reached for a command without a row; shortcutText() turns the empty list into an empty
    // string.
    return {};
}

QString KeyMap::shortcutText(AppCommand command) {
    const QList<QKeySequence> sequences = keysFor(command);
    return sequences.isEmpty() ? QString() : sequences.first().toString(QKeySequence::NativeText);
}

std::optional<AppCommand> KeyMap::commandFor(QKeyCombination key) {
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers() & kRelevantModifiers;
    const QKeyCombination normalised(modifiers, key.key());
    // The exact press goes first, so a binding that includes Shift wins over the looser attempts
    // below: Ctrl+Shift+1 finds splitSingle here.
    if (const auto command = exactCommand(normalised)) {
        return command;
    }
    // Ctrl+Shift+Page Down has no row of its own and is found as Ctrl+Page Down. For a letter,
    // Shift is part of the binding and is never dropped.
    if (modifiers.testFlag(Qt::ShiftModifier) && !isLetter(key.key())) {
        if (const auto command = exactCommand(QKeyCombination(modifiers & ~Qt::ShiftModifier, key.key()))) {
            return command;
        }
    }
    // Recognised, so the terminal lets it through to the window's action;
    // Qt's own matching then finds the digit binding.
    if (modifiers.testFlag(Qt::ControlModifier)) {
        if (const auto digit = shiftedDigit(key.key())) {
            // Shift is added back because some layouts deliver the symbol without it. Ctrl+"!"
            // becomes Ctrl+Shift+1 and gives splitSingle, while Ctrl+"@" becomes Ctrl+Shift+2,
            // which has no row, and gives nothing.
            return exactCommand(QKeyCombination(modifiers | Qt::ShiftModifier, *digit));
        }
    }
    return std::nullopt;
}

std::optional<AppCommand> KeyMap::commandFor(const QKeyEvent &event) {
    return commandFor(event.keyCombination());
}

bool KeyMap::isAppShortcut(const QKeyEvent &event) {
    // Ctrl+Shift+C has a row and gives true; plain Ctrl+C fails every attempt and gives false, so
    // it stays with the shell.
    return commandFor(event).has_value();
}

} // namespace korvane
