#pragma once

#include "Views/Theme.h"

namespace korvane {

// The one restyle of the whole application, at start and on every change of
// appearance: Fusion with the theme's palette, so every stock widget follows
// the scheme, its push buttons and pickers in the application's own faces
// (`ControlFaceStyle`), then every view with colours of its own (`Themed`)
// in every window, parents before their children. Safe to call again; the
// style is only installed once.
void applyApplicationStyle(const Theme &theme);

} // namespace korvane
