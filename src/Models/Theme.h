#pragma once

#include <QColor>
#include <QLinearGradient>

namespace korvane {

// The colour scheme a view is drawn in. Qt 6.4 has no such type of its own.
enum class ColorScheme { light, dark };

// The fixed brand colours views draw for the current scheme. Each read builds
// a fresh value; nothing is cached.
struct Theme {
    ColorScheme scheme = ColorScheme::light;

    // Top-to-bottom backdrop of the window, cards and the home page. The
    // gradient spans its painted object (object-bounding coordinates).
    QLinearGradient sidebarGradient() const;
    // Shown in place of the sidebar gradient while autonomous mode runs.
    QLinearGradient supervisingGradient() const;
    // Translucent fill of the plates behind a few icons and menus.
    QColor brandWash() const;

    bool operator==(const Theme &) const = default;
};

} // namespace korvane
