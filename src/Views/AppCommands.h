#pragma once

#include "Models/BuiltScreens.h"
#include "Services/KeyMap.h"

#include <optional>

namespace korvane {

class SessionStore;

// Does what a menu command stands for. Each command calls one operation of
// the hub or of its active session, or flips one of the hub's screen flags
// (choosing the item again closes what it opened); the Edit commands go to
// the focused widget. What a command means in a state where it means nothing
// (closing with no session, cycling through one) is the called operation's.
// A command that opens a screen not built yet is not available: its menu item
// is hidden and performing it does nothing.
void performAppCommand(SessionStore &store, AppCommand command);

// The screen a command opens or starts, if it opens one.
std::optional<AppScreen> screenOpenedBy(AppCommand command);
// False while the screen the command opens is not built.
bool isAppCommandAvailable(AppCommand command);

} // namespace korvane
