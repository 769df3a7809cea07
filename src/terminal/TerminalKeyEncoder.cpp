#include "terminal/TerminalKeyEncoder.h"

#include "terminal/ProcessTerminal.h"

#include <QKeyEvent>

#include <optional>

namespace korvane::TerminalKeyEncoder {

namespace {

constexpr char kEsc = '\x1b';

std::optional<VTermKey> keypadKey(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return static_cast<VTermKey>(VTERM_KEY_KP_0 + (key - Qt::Key_0));
    }
    switch (key) {
    case Qt::Key_Asterisk:
        return VTERM_KEY_KP_MULT;
    case Qt::Key_Plus:
        return VTERM_KEY_KP_PLUS;
    case Qt::Key_Comma:
        return VTERM_KEY_KP_COMMA;
    case Qt::Key_Minus:
        return VTERM_KEY_KP_MINUS;
    case Qt::Key_Period:
        return VTERM_KEY_KP_PERIOD;
    case Qt::Key_Slash:
        return VTERM_KEY_KP_DIVIDE;
    case Qt::Key_Enter:
        return VTERM_KEY_KP_ENTER;
    case Qt::Key_Equal:
        return VTERM_KEY_KP_EQUAL;
    default:
        return std::nullopt;
    }
}

std::optional<VTermKey> namedKey(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VTERM_KEY_ENTER;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VTERM_KEY_TAB;
    case Qt::Key_Backspace:
        return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape:
        return VTERM_KEY_ESCAPE;
    case Qt::Key_Up:
        return VTERM_KEY_UP;
    case Qt::Key_Down:
        return VTERM_KEY_DOWN;
    case Qt::Key_Left:
        return VTERM_KEY_LEFT;
    case Qt::Key_Right:
        return VTERM_KEY_RIGHT;
    case Qt::Key_Insert:
        return VTERM_KEY_INS;
    case Qt::Key_Delete:
        return VTERM_KEY_DEL;
    case Qt::Key_Home:
        return VTERM_KEY_HOME;
    case Qt::Key_End:
        return VTERM_KEY_END;
    case Qt::Key_PageUp:
        return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return static_cast<VTermKey>(VTERM_KEY_FUNCTION(1 + key - Qt::Key_F1));
    }
    return std::nullopt;
}

// The C0 byte a Ctrl chord stands for in every terminal since the VT100.
std::optional<char> controlByte(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return static_cast<char>(key - Qt::Key_A + 1);
    }
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_At:
    case Qt::Key_2:
        return '\0';
    case Qt::Key_BracketLeft:
    case Qt::Key_3:
        return kEsc;
    case Qt::Key_Backslash:
    case Qt::Key_4:
        return '\x1c';
    case Qt::Key_BracketRight:
    case Qt::Key_5:
        return '\x1d';
    case Qt::Key_AsciiCircum:
    case Qt::Key_6:
        return '\x1e';
    case Qt::Key_Underscore:
    case Qt::Key_Slash:
    case Qt::Key_Minus:
    case Qt::Key_7:
        return '\x1f';
    case Qt::Key_Question:
    case Qt::Key_8:
        return '\x7f';
    case Qt::Key_Backspace:
        return '\x08';
    default:
        return std::nullopt;
    }
}

void sendByte(ProcessTerminal &terminal, char byte, bool withAlt) {
    const char bytes[2] = {kEsc, byte};
    terminal.send(withAlt ? QByteArrayView(bytes, 2) : QByteArrayView(bytes + 1, 1));
}

} // namespace

VTermModifier modifiers(Qt::KeyboardModifiers modifiers) {
    int result = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier) {
        result |= VTERM_MOD_SHIFT;
    }
    if (modifiers & Qt::AltModifier) {
        result |= VTERM_MOD_ALT;
    }
    if (modifiers & Qt::ControlModifier) {
        result |= VTERM_MOD_CTRL;
    }
    return static_cast<VTermModifier>(result);
}

bool send(ProcessTerminal &terminal, const QKeyEvent &event) {
    const int key = event.key();
    const Qt::KeyboardModifiers qtModifiers = event.modifiers();
    VTermModifier encoded = modifiers(qtModifiers);
    const bool alt = encoded & VTERM_MOD_ALT;
    TerminalEngine &engine = terminal.engine();

    if (qtModifiers & Qt::ControlModifier) {
        if (const auto byte = controlByte(key)) {
            sendByte(terminal, *byte, alt);
            return true;
        }
    }
    // Keypad Enter is Return unless the program asked for the application
    // keypad (the encoder's own keypad Enter would send a line feed).
    const bool plainEnter = key == Qt::Key_Enter && !engine.applicationKeypad();
    if ((qtModifiers & Qt::KeypadModifier) && !plainEnter) {
        if (const auto pad = keypadKey(key)) {
            engine.key(*pad, encoded);
            return true;
        }
    }
    if (const auto named = namedKey(key)) {
        switch (*named) {
        case VTERM_KEY_ENTER:
        case VTERM_KEY_ESCAPE:
        case VTERM_KEY_BACKSPACE:
            // Shells read no modifier reports on these; Shift or Ctrl with
            // Return must still submit the line.
            encoded = alt ? VTERM_MOD_ALT : VTERM_MOD_NONE;
            break;
        case VTERM_KEY_TAB:
            if (key == Qt::Key_Backtab) {
                encoded = static_cast<VTermModifier>(encoded | VTERM_MOD_SHIFT);
            }
            break;
        default:
            break;
        }
        engine.key(*named, encoded);
        return true;
    }

    const QString text = event.text();
    if (text.isEmpty()) {
        return false;
    }
    // Shift is already part of the character; Ctrl chords that have no
    // control byte are sent as the plain character.
    const VTermModifier characterModifiers = alt ? VTERM_MOD_ALT : VTERM_MOD_NONE;
    bool sent = false;
    for (const char32_t codepoint : text.toUcs4()) {
        if (codepoint < 0x20 || codepoint == 0x7f) {
            sendByte(terminal, static_cast<char>(codepoint), alt);
        } else {
            engine.character(codepoint, characterModifiers);
        }
        sent = true;
    }
    return sent;
}

} // namespace korvane::TerminalKeyEncoder
