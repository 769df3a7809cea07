#pragma once

#include "Views/Theme.h"

namespace korvane {

// Puts the whole application on the Fusion style with the theme's palette, so
// every stock widget follows the scheme. Safe to call again on every change of
// scheme; the style is only installed once.
void applyApplicationStyle(const Theme &theme);

} // namespace korvane
