#include "Views/SoftShadow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korvane {

void paintSoftShadow(QPainter &painter, const QRectF &shape, qreal cornerRadius, const QColor &color, qreal blur,
                     QPointF offset) {
    if (color.alpha() == 0 || blur <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF cast = shape.translated(offset);
    const int steps = std::max(1, static_cast<int>(std::lround(blur)));
    QColor ring = color;
    ring.setAlphaF(static_cast<float>(color.alphaF() / steps));
    // Each ring adds its share where it reaches, so the shadow is densest at
    // the shape's edge and fades out `blur` beyond it.
    for (int i = 0; i < steps; ++i) {
        const qreal grow = blur * (i + 1) / steps - blur / 2;
        const qreal radius = std::max(cornerRadius + grow, 0.0);
        QPainterPath path;
        path.addRoundedRect(cast.adjusted(-grow, -grow, grow, grow), radius, radius);
        painter.fillPath(path, ring);
    }
    painter.restore();
}

} // namespace korvane
