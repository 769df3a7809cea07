#pragma once

#include "Services/KeyMap.h"

namespace korvane {

class SessionStore;

// Does what a menu command stands for. Each command calls one operation of
// the hub or of its active session, or flips one of the hub's screen flags
// (choosing the item again closes what it opened); the Edit commands go to
// the focused widget. What a command means in a state where it means nothing
// (closing with no session, cycling through one) is the called operation's.
void performAppCommand(SessionStore &store, AppCommand command);

} // namespace korvane
