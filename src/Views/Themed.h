#pragma once

#include "Views/Theme.h"

namespace korvane {

// A view with colours of its own. On every change of appearance the
// application's restyle (`applyApplicationStyle`) hands each such view of
// every window the new theme, parents before their children, so no view
// waits for a notice of its own; one that is told the theme it already shows
// changes nothing.
class Themed {
public:
    virtual ~Themed() = default;
    virtual void setTheme(const Theme &theme) = 0;
};

} // namespace korvane
