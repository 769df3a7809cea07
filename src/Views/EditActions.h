#pragma once

#include "Services/KeyMap.h"

namespace korvane {

// Sends one of the Edit commands (cut, copy, paste, select all) to the widget
// that has the keyboard focus, or to the nearest of its parents that can take
// it: the terminal view, a text field, a web view. The command itself reads
// no selection and no clipboard. Returns whether a widget took it; a command
// that is not an Edit command, or with no focused widget, does nothing.
bool sendEditAction(AppCommand command);

} // namespace korvane
