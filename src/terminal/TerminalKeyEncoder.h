#pragma once

#include <Qt>
#include <vterm.h>

class QKeyEvent;

namespace korvane {

class ProcessTerminal;

// Turns a key press into what a terminal program expects to read. Named keys
// and characters go through the escape engine's encoder, so application
// cursor keys, the application keypad and modifier reports follow the modes
// the program set; the classic control bytes (Ctrl+letter, Ctrl+[, Ctrl+Space
// and friends, Ctrl+Backspace) are written as the single bytes shells bind.
namespace TerminalKeyEncoder {

// Writes the key to the terminal's process; false when the key means
// nothing to a terminal (a lone modifier, an unknown key without text).
bool send(ProcessTerminal &terminal, const QKeyEvent &event);

// Shift, Alt and Ctrl as the engine's encoder knows them.
VTermModifier modifiers(Qt::KeyboardModifiers modifiers);

} // namespace TerminalKeyEncoder

} // namespace korvane
