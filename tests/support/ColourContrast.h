#pragma once
// What a reader sees of a text's colour: contrast ratios as the
// accessibility guidelines define them, and a translucent ink as it shows
// over what it is drawn on.
#include <QColor>

#include <algorithm>
#include <cmath>

namespace korvane::test {

inline double relativeLuminance(const QColor &colour) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

inline double contrastRatio(const QColor &a, const QColor &b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `ink` as it shows drawn over the opaque `ground`.
inline QColor drawnOver(const QColor &ink, const QColor &ground) {
    const double a = ink.alphaF();
    return QColor::fromRgbF(float(ink.redF() * a + ground.redF() * (1 - a)),
                            float(ink.greenF() * a + ground.greenF() * (1 - a)),
                            float(ink.blueF() * a + ground.blueF() * (1 - a)));
}

} // namespace korvane::test
