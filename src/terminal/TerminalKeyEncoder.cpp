/*
 * Translates Qt key events into calls on the terminal's engine: key() for named and keypad keys,
 * character() for typed text. send() tries a Ctrl chord first, then the keypad, then the named
 * keys, and last the event's own text; the first match ends the search. The lookup helpers return
 * nullopt for a key they don't cover, which lets the next step try it.
 */
#include "terminal/TerminalKeyEncoder.h"

#include "terminal/ProcessTerminal.h"

#include <QKeyEvent>

#include <optional>

namespace korvane::TerminalKeyEncoder {

namespace {

// Digits are mapped by offset, Key_7 to Keypad0 + 7, so the ten keypad digits must stay
// consecutive in TerminalKey. Keypad keys that act as arrows or Home find no match here and are
// left to namedKey().
std::optional<TerminalKey> keypadKey(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return static_cast<TerminalKey>(static_cast<int>(TerminalKey::Keypad0) + (key - Qt::Key_0));
    }
    switch (key) {
    case Qt::Key_Asterisk:
        return TerminalKey::KeypadMultiply;
    case Qt::Key_Plus:
        return TerminalKey::KeypadPlus;
    case Qt::Key_Comma:
        return TerminalKey::KeypadComma;
    case Qt::Key_Minus:
        return TerminalKey::KeypadMinus;
    case Qt::Key_Period:
        return TerminalKey::KeypadPeriod;
    case Qt::Key_Slash:
        return TerminalKey::KeypadDivide;
    case Qt::Key_Enter:
        return TerminalKey::KeypadEnter;
    case Qt::Key_Equal:
        return TerminalKey::KeypadEqual;
    default:
        return std::nullopt;
    }
}

std::optional<TerminalKey> namedKey(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return TerminalKey::Enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return TerminalKey::Tab;
    case Qt::Key_Backspace:
        return TerminalKey::Backspace;
    case Qt::Key_Escape:
        return TerminalKey::Escape;
    case Qt::Key_Up:
        return TerminalKey::Up;
    case Qt::Key_Down:
        return TerminalKey::Down;
    case Qt::Key_Left:
        return TerminalKey::Left;
    case Qt::Key_Right:
        return TerminalKey::Right;
    case Qt::Key_Insert:
        return TerminalKey::Insert;
    case Qt::Key_Delete:
        return TerminalKey::Delete;
    case Qt::Key_Home:
        return TerminalKey::Home;
    case Qt::Key_End:
        return TerminalKey::End;
    case Qt::Key_PageUp:
        return TerminalKey::PageUp;
    case Qt::Key_PageDown:
        return TerminalKey::PageDown;
    default:
        break;
    }
    // Needs F1 to F12 consecutive in TerminalKey: Key_F5 becomes F1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        return static_cast<TerminalKey>(static_cast<int>(TerminalKey::F1) + (key - Qt::Key_F1));
    }
    return std::nullopt;
}

// The character a Ctrl chord is typed with, whatever text the keyboard
// layout gave the event: the key's own, unshifted.
std::optional<char32_t> chordCharacter(int key) {
    // Key_C gives 'a' + 2, a lower-case 'c', even with Shift held; Shift still reaches the engine
    // in the modifier bits.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return U'a' + static_cast<char32_t>(key - Qt::Key_A);
    }
    // 0, 1 and 9 are not chords here, so send() carries on with its later steps for them.
    if (key >= Qt::Key_2 && key <= Qt::Key_8) {
        return U'2' + static_cast<char32_t>(key - Qt::Key_2);
    }
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_At:
    case Qt::Key_BracketLeft:
    case Qt::Key_Backslash:
    case Qt::Key_BracketRight:
    case Qt::Key_AsciiCircum:
    case Qt::Key_Underscore:
    case Qt::Key_Slash:
    case Qt::Key_Minus:
    case Qt::Key_Question:
        return static_cast<char32_t>(key); // Qt's codes for these are their ASCII
    default:
        return std::nullopt;
    }
}

} // namespace

// Only Shift, Alt and Ctrl are carried over; other Qt bits, such as the keypad one, are dropped,
// so send() tests that one on the Qt value.
uint8_t modifiers(Qt::KeyboardModifiers modifiers) {
    uint8_t result = KeyModifier::None;
    if (modifiers & Qt::ShiftModifier) {
        result |= KeyModifier::Shift;
    }
    if (modifiers & Qt::AltModifier) {
        result |= KeyModifier::Alt;
    }
    if (modifiers & Qt::ControlModifier) {
        result |= KeyModifier::Ctrl;
    }
    return result;
}

bool send(ProcessTerminal &terminal, const QKeyEvent &event) {
    const int key = event.key();
    const Qt::KeyboardModifiers qtModifiers = event.modifiers();
    uint8_t encoded = modifiers(qtModifiers);
    const uint8_t alt = encoded & KeyModifier::Alt;
    TerminalEngine &engine = terminal.engine();

    if (qtModifiers & Qt::ControlModifier) {
        // Checked before the keypad, so Ctrl with keypad 5 goes out as the character '5' with its
        // modifiers, not as a keypad key.
        if (const auto character = chordCharacter(key)) {
            engine.character(*character, encoded);
            return true;
        }
    }
    // Keypad Enter is Return unless the program asked for the application
    // keypad.
    const bool plainEnter = key == Qt::Key_Enter && !engine.applicationKeypad();
    // A plain Enter skips this block and reaches namedKey(), which maps it to the same key as
    // Return.
    if ((qtModifiers & Qt::KeypadModifier) && !plainEnter) {
        if (const auto pad = keypadKey(key)) {
            engine.key(*pad, encoded);
            return true;
        }
    }
    if (const auto named = namedKey(key)) {
        // namedKey() gives Tab for Backtab too, so the Shift bit is what tells the two apart, and
        // it is set even if the event lacks it.
        if (key == Qt::Key_Backtab) {
            encoded |= KeyModifier::Shift;
        }
        engine.key(*named, encoded);
        return true;
    }
    if (key >= Qt::Key_F13 && key <= Qt::Key_F35) {
        return true; // no terminal sends anything for these
    }

    const QString text = event.text();
    // A key without text, such as Shift pressed alone, is the one case reported as not handled.
    if (text.isEmpty()) {
        return false;
    }
    // Shift is already part of the character.
    for (const char32_t codepoint : text.toUcs4()) {
        // toUcs4() has joined surrogate pairs, so a character beyond U+FFFF is one call. Only Alt
        // is passed on, and text of several characters repeats it for each.
        engine.character(codepoint, alt);
    }
    return true;
}

} // namespace korvane::TerminalKeyEncoder
