/*
 * Builds the bytes a terminal program receives for a key or a typed character. key() picks an
 * encoding by the kind of key: a CSI or SS3 sequence with a final letter, a number with a tilde,
 * or a literal byte. character() tries a C0 byte for Ctrl and otherwise sends UTF-8. Both depend
 * on nothing but their arguments, the modes included. The table lookups rely on the order of the
 * TerminalKey enumerators.
 */
#include "terminal/TerminalKeyboard.h"

#include <QString>

#include <optional>

namespace korvane::TerminalKeyboard {

namespace {

constexpr char kEsc = '\x1b';

std::string csi(const std::string &body) {
    return std::string("\x1b[") + body;
}

// CSI with the modifier report: "1;m" and the final, or the final alone.
std::string cursorLike(char final, uint8_t modifiers) {
    // The report is the modifier bits plus one, so Ctrl+Up (4) becomes ESC [ 1 ; 5 A, while a
    // plain Up is ESC [ A.
    return modifiers == 0 ? csi(std::string(1, final)) : csi("1;" + std::to_string(modifiers + 1) + final);
}

std::string ss3OrCsi(char final, uint8_t modifiers) {
    // Any modifier switches to the CSI form: F1 is ESC O P, Shift+F1 is ESC [ 1 ; 2 P.
    return modifiers == 0 ? std::string("\x1bO") + final : cursorLike(final, modifiers);
}

std::string numbered(int number, uint8_t modifiers) {
    return modifiers == 0 ? csi(std::to_string(number) + '~')
                          : csi(std::to_string(number) + ';' + std::to_string(modifiers + 1) + '~');
}

// A key that sends one byte: with Shift or Ctrl it is reported as CSI u.
std::string literal(char byte, uint8_t modifiers) {
    if (modifiers & (KeyModifier::Shift | KeyModifier::Ctrl)) {
        // Alt needs no ESC prefix in this form because the number already carries it: Ctrl+Alt+Tab
        // is ESC [ 9 ; 7 u.
        return csi(std::to_string(static_cast<unsigned char>(byte)) + ';' + std::to_string(modifiers + 1) + 'u');
    }
    return (modifiers & KeyModifier::Alt) ? std::string{kEsc, byte} : std::string(1, byte);
}

std::string withAlt(std::string bytes, uint8_t modifiers) {
    return (modifiers & KeyModifier::Alt) ? kEsc + bytes : bytes;
}

// The C0 byte a Ctrl chord stands for in every terminal since the VT100.
std::optional<char> controlByte(char32_t c) {
    if (c >= U'a' && c <= U'z') {
        return static_cast<char>(c - U'a' + 1);
    }
    switch (c) {
    case U' ':
    case U'@':
    case U'2':
        return '\0';
    case U'[':
    case U'3':
        return kEsc;
    case U'\\':
    case U'4':
        return '\x1c';
    case U']':
    case U'5':
        return '\x1d';
    case U'^':
    case U'6':
        return '\x1e';
    case U'_':
    case U'/':
    case U'-':
    case U'7':
        return '\x1f';
    case U'?':
    case U'8':
        return '\x7f';
    default:
        return std::nullopt;
    }
}

} // namespace

std::string key(TerminalKey key, uint8_t modifiers, const KeyboardModes &modes) {
    switch (key) {
    case TerminalKey::Enter:
        // Shells read no modifier reports on Return, Escape and Backspace;
        // Shift or Ctrl with Return must still submit the line.
        return modes.newline ? std::string("\r\n") : withAlt("\r", modifiers);
    case TerminalKey::Escape:
        return withAlt("\x1b", modifiers);
    case TerminalKey::Backspace:
        return withAlt((modifiers & KeyModifier::Ctrl) ? "\x08" : "\x7f", modifiers);
    case TerminalKey::Tab:
        // The test is for equality: Shift alone takes the short form, while Shift with Ctrl (5)
        // gives ESC [ 1 ; 6 Z.
        if (modifiers == KeyModifier::Shift) {
            return csi("Z");
        }
        if (modifiers & KeyModifier::Shift) {
            return csi("1;" + std::to_string(modifiers + 1) + 'Z');
        }
        return literal('\t', modifiers);
    case TerminalKey::Up:
    case TerminalKey::Down:
    case TerminalKey::Left:
    case TerminalKey::Right:
    case TerminalKey::Home:
    case TerminalKey::End: {
        // Indexed by the enum order Up, Down, Left, Right, which is why D stands before C;
        // reordering the enumerators would swap keys silently.
        static constexpr char kFinals[] = {'A', 'B', 'D', 'C'};
        const char final = key == TerminalKey::Home ? 'H'
                           : key == TerminalKey::End
                               ? 'F'
                               : kFinals[static_cast<int>(key) - static_cast<int>(TerminalKey::Up)];
        return modes.applicationCursor ? ss3OrCsi(final, modifiers) : cursorLike(final, modifiers);
    }
    case TerminalKey::Insert:
        return numbered(2, modifiers);
    case TerminalKey::Delete:
        return numbered(3, modifiers);
    case TerminalKey::PageUp:
        return numbered(5, modifiers);
    case TerminalKey::PageDown:
        return numbered(6, modifiers);
    case TerminalKey::F1:
    case TerminalKey::F2:
    case TerminalKey::F3:
    case TerminalKey::F4:
        return ss3OrCsi(static_cast<char>('P' + (static_cast<int>(key) - static_cast<int>(TerminalKey::F1))),
                        modifiers);
    case TerminalKey::F5:
    case TerminalKey::F6:
    case TerminalKey::F7:
    case TerminalKey::F8:
    case TerminalKey::F9:
    case TerminalKey::F10:
    case TerminalKey::F11:
    case TerminalKey::F12: {
        static constexpr int kNumbers[] = {15, 17, 18, 19, 20, 21, 23, 24};
        return numbered(kNumbers[static_cast<int>(key) - static_cast<int>(TerminalKey::F5)], modifiers);
    }
    default:
        break;
    }
    // The keypad: its own character, or SS3 and a letter in application mode.
    static constexpr char kCharacters[] = "0123456789*+,-./\n=";
    // Runs parallel to kCharacters and to the enumerators Keypad0 to KeypadEqual, so all three
    // must change together: KeypadPlus has index 11 and reads '+' or 'k'.
    static constexpr char kApplication[] = "pqrstuvwxyjklmnoMX";
    const int index = static_cast<int>(key) - static_cast<int>(TerminalKey::Keypad0);
    // The minus one leaves out the terminating NUL; a key outside the table yields an empty
    // string.
    if (index < 0 || index >= static_cast<int>(sizeof kCharacters) - 1) {
        return {};
    }
    if (modes.applicationKeypad) {
        return ss3OrCsi(kApplication[index], modifiers);
    }
    return literal(kCharacters[index], modifiers);
}

std::string character(char32_t codepoint, uint8_t modifiers) {
    if (modifiers & KeyModifier::Ctrl) {
        if (const auto byte = controlByte(codepoint)) {
            // Built with a length, as a NUL byte read as a C string would come out empty.
            return withAlt(std::string(1, *byte), modifiers);
        }
    }
    // Ctrl chords without a control byte send the plain character; Shift is
    // already part of it.
    return withAlt(QString::fromUcs4(&codepoint, 1).toStdString(), modifiers);
}

} // namespace korvane::TerminalKeyboard
