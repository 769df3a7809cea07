#pragma once

#include "Services/ColorScheme.h"

#include <QColor>
#include <QLinearGradient>
#include <QPalette>
#include <QStringView>

#include <array>
#include <optional>

namespace korvane {

// Every colour the interface draws with, by role. Each has a light and a dark
// value; a Theme picks the column for its scheme.
enum class ThemeColor {
    // The desktop's semantic colours.
    primary,        // full-strength foreground; views fade it by opacity
    label,          // body text
    secondaryLabel, // the "secondary" foreground style
    tertiaryLabel,
    quaternaryLabel,
    separator,
    windowBackground,
    controlBackground,
    textBackground,
    accent,
    // Translucent materials, approximated by a semi-transparent fill that is
    // drawn over whatever lies behind (there is no live blur here).
    ultraThinMaterial,
    thinMaterial,
    regularMaterial,
    thickMaterial,
    // The named system colours.
    red,
    orange,
    yellow,
    green,
    mint,
    teal,
    cyan,
    blue,
    indigo,
    purple,
    pink,
    brown,
    gray,
    // The product's own palette.
    ink,       // primary text of the product's own screens
    brand,     // brand accent
    brandWash, // brand accent at low opacity, for plates behind icons
    success,
    warning,
    danger,
};

inline constexpr int kThemeColorCount = static_cast<int>(ThemeColor::danger) + 1;

// A top-to-bottom gradient through three evenly spaced colours.
struct ThemeGradient {
    std::array<QColor, 3> stops;

    QLinearGradient topToBottom(const QRectF &rect) const;
    bool operator==(const ThemeGradient &) const = default;
};

// The colours of one scheme. A plain value: build one wherever the current
// scheme is known and read colours from it; nothing is cached or stored.
class Theme {
public:
    explicit Theme(ColorScheme scheme) : m_scheme(scheme) {}

    ColorScheme scheme() const { return m_scheme; }
    bool isDark() const { return m_scheme == ColorScheme::dark; }

    QColor color(ThemeColor role) const;

    // The window background; also behind cards and the home page.
    ThemeGradient sidebarGradient() const;
    // Shown in place of the sidebar gradient while autonomous mode runs.
    ThemeGradient supervisingGradient() const;

    // The widget palette (used with the Fusion style) for this scheme.
    QPalette palette() const;

    // The named system colour spelled exactly as stored in records
    // ("orange", "blue", …); anything else gives nothing.
    static std::optional<ThemeColor> systemColorNamed(QStringView name);

    // The scheme in force: the user's preferred scheme when there is one,
    // otherwise the one the desktop uses.
    static ColorScheme effectiveScheme(std::optional<ColorScheme> preferred, ColorScheme system) {
        return preferred.value_or(system);
    }

    bool operator==(const Theme &) const = default;

private:
    ColorScheme m_scheme;
};

} // namespace korvane
