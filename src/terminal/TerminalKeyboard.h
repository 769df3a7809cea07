#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// The keys a terminal program reads as more than a character.
enum class TerminalKey : uint8_t {
    Enter,
    Tab,
    Backspace,
    Escape,
    Up,
    Down,
    Left,
    Right,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Keypad0,
    Keypad1,
    Keypad2,
    Keypad3,
    Keypad4,
    Keypad5,
    Keypad6,
    Keypad7,
    Keypad8,
    Keypad9,
    KeypadMultiply,
    KeypadPlus,
    KeypadComma,
    KeypadMinus,
    KeypadPeriod,
    KeypadDivide,
    KeypadEnter,
    KeypadEqual,
};

// Modifiers as xterm numbers them in its key reports (the report carries
// the sum plus one).
namespace KeyModifier {
enum : uint8_t { None = 0, Shift = 1, Alt = 2, Ctrl = 4 };
} // namespace KeyModifier

// The modes a program sets that change what a key sends.
struct KeyboardModes {
    bool applicationCursor = false; // DECCKM: cursor keys, Home and End as SS3
    bool applicationKeypad = false; // DECKPAM: the keypad as SS3
    bool newline = false;           // LNM: Return sends CR LF
};

// What each key sends, as xterm and its heirs encode it: the one keyboard
// state machine of the terminal, reading the engine's own modes.
namespace TerminalKeyboard {

std::string key(TerminalKey key, uint8_t modifiers, const KeyboardModes &modes);
// A character typed, with the modifiers held. Ctrl with a letter or one of
// the classic punctuation and digit keys gives its C0 byte; Alt puts ESC
// before what the rest gives.
std::string character(char32_t codepoint, uint8_t modifiers);

} // namespace TerminalKeyboard

} // namespace korvane
