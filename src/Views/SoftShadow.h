#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace korvane {

// The blurred shadow a rounded rectangle casts: rings of falling density
// around the shape moved by `offset`, reaching `blur` beyond it, `color`'s
// alpha in all. Drawn before the shape, which covers the part under it.
void paintSoftShadow(QPainter &painter, const QRectF &shape, qreal cornerRadius, const QColor &color, qreal blur,
                     QPointF offset);

} // namespace korvane
