/*
 * Builds the theme's colours from fixed tables of red, green and blue shares between 0 and 1. Each
 * public method picks its light or dark values by scheme, and both gradients go through one helper
 * that spreads three stops from top to bottom.
 */
#include "Models/Theme.h"

#include <array>

namespace korvane {

namespace {

struct Rgb {
    double red;
    double green;
    double blue;
};

using Stops = std::array<Rgb, 3>;

constexpr Stops kSidebarLight{{{0.97, 0.67, 0.31}, {0.95, 0.49, 0.37}, {0.93, 0.43, 0.45}}};
constexpr Stops kSidebarDark{{{0.42, 0.24, 0.18}, {0.40, 0.18, 0.20}, {0.34, 0.15, 0.22}}};
constexpr Stops kSupervisingLight{{{0.44, 0.74, 0.55}, {0.38, 0.72, 0.58}, {0.34, 0.68, 0.62}}};
constexpr Stops kSupervisingDark{{{0.11, 0.24, 0.20}, {0.10, 0.27, 0.24}, {0.09, 0.22, 0.26}}};

QColor color(const Rgb &rgb, double opacity = 1.0) {
    return QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue), float(opacity));
}

QLinearGradient verticalGradient(const Stops &stops) {
    // Runs from y 0 to y 1, which object-bounding mode stretches over the painted object; without
    // that mode it would cover a single unit.
    QLinearGradient gradient(0.0, 0.0, 0.0, 1.0);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    for (std::size_t i = 0; i < stops.size(); ++i) {
        // Spaces the stops evenly: with three, i = 1 gives 1 / 2 = 0.5.
        gradient.setColorAt(double(i) / double(stops.size() - 1), color(stops[i]));
    }
    return gradient;
}

} // namespace

QLinearGradient Theme::sidebarGradient() const {
    return verticalGradient(scheme == ColorScheme::dark ? kSidebarDark : kSidebarLight);
}

QLinearGradient Theme::supervisingGradient() const {
    return verticalGradient(scheme == ColorScheme::dark ? kSupervisingDark : kSupervisingLight);
}

QColor Theme::brandWash() const {
    return scheme == ColorScheme::dark ? color({0.96, 0.55, 0.42}, 0.18) : color({0.93, 0.43, 0.35}, 0.12);
}

} // namespace korvane
