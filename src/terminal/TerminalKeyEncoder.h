#pragma once

#include <Qt>

#include <cstdint>

class QKeyEvent;

namespace korvane {

class ProcessTerminal;

// Turns a key press into the key or character the terminal's keyboard
// encodes (TerminalKeyboard, under the modes the program set): named keys,
// the keypad, Ctrl chords as the characters they are typed with, and text.
namespace TerminalKeyEncoder {

// Writes the key to the terminal's process; false when the key means
// nothing to a terminal (a lone modifier, an unknown key without text).
bool send(ProcessTerminal &terminal, const QKeyEvent &event);

// Shift, Alt and Ctrl as KeyModifier bits.
uint8_t modifiers(Qt::KeyboardModifiers modifiers);

} // namespace TerminalKeyEncoder

} // namespace korvane
