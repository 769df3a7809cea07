#pragma once

#include "Services/ColorScheme.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace korvane {

// The backdrop of the stage's placeholders (an empty pane, an empty
// workspace): a rounded plate with a dashed edge drawn inside it.
struct DashedPlate {
    static constexpr double kCornerRadius = 12;

    // The plate's fill for a scheme: a deep slate in the dark, near-white in
    // the light, at half opacity.
    static QColor fill(ColorScheme scheme);
    static void paint(QPainter &painter, const QRectF &rect, const QColor &fill, const QColor &edge);
};

} // namespace korvane
