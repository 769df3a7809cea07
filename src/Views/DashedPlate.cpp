/*
 * Paints a rounded plate filled to its edge, then a dashed line wholly inside the same rectangle,
 * and leaves the painter's state as it was.
 */
#include "Views/DashedPlate.h"

#include <QPainter>
#include <QPainterPath>

namespace korvane {

QColor DashedPlate::fill(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.086f, 0.094f, 0.118f, 0.5f)
                                       : QColor::fromRgbF(0.985f, 0.984f, 0.98f, 0.5f);
}

void DashedPlate::paint(QPainter &painter, const QRectF &rect, const QColor &fill, const QColor &edge) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(rect, kCornerRadius, kCornerRadius);
    painter.fillPath(plate, fill);
    // Stroked inside the edge: a 1.5-point line centred 0.75 in.
    constexpr double lineWidth = 1.5;
    const QRectF inner = rect.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    QPen pen(edge, lineWidth);
    // Qt measures dashes in pen widths: 6 / 1.5 = 4 widths draws a 6-unit dash, and 4 / 1.5 leaves
    // a 4-unit gap.
    pen.setDashPattern({6 / lineWidth, 4 / lineWidth}); // in line widths
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // 12 - 0.75 = 11.25 keeps the line's corners concentric with the plate's.
    painter.drawRoundedRect(inner, kCornerRadius - lineWidth / 2, kCornerRadius - lineWidth / 2);
    painter.restore();
}

} // namespace korvane
