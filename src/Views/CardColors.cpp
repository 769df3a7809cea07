/*
 * Maps a colour scheme to the fixed surface, text and bar colours of a card; the faded text colour
 * is derived from the plain one, so the two stay in step.
 */
#include "Views/CardColors.h"

#include "Views/ColorOpacity.h"

namespace korvane {

QColor CardColors::surface(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.086f, 0.094f, 0.118f)
                                       : QColor::fromRgbF(0.985f, 0.984f, 0.98f);
}

QColor CardColors::primaryText(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.9f, 0.91f, 0.93f) : QColor::fromRgbF(0.12f, 0.13f, 0.16f);
}

QColor CardColors::primaryText(ColorScheme scheme, qreal opacity) {
    return withOpacity(primaryText(scheme), opacity);
}

// Black in both schemes, told apart by opacity alone, so what lies beneath shows through.
QColor CardColors::barFill(ColorScheme scheme) {
    return QColor::fromRgbF(0, 0, 0, scheme == ColorScheme::dark ? 0.15f : 0.04f);
}

} // namespace korvane
