#pragma once

#include <QColor>

namespace korvane {

// `color` drawn at `opacity` of its own alpha, as a view's opacity modifier
// would draw it.
inline QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// The colour `t` of the way from `from` to `to` (0 gives `from`, 1 `to`),
// every channel and the alpha moved alike: what a colour change that
// animates shows on its way.
inline QColor mixed(const QColor &from, const QColor &to, double t) {
    const auto channel = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

} // namespace korvane
