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

CachedSoftShadow::CachedSoftShadow(qreal cornerRadius, const QColor &color, qreal blur, QPointF offset)
    : cornerRadius_(cornerRadius), color_(color), blur_(blur), offset_(offset) {}

void CachedSoftShadow::paint(QPainter &painter, const QRectF &shape) {
    if (color_.alpha() == 0 || blur_ <= 0) {
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (pixmap_.isNull() || shape != shape_ || !qFuzzyCompare(pixmap_.devicePixelRatio(), ratio)) {
        // Every ring lies within `blur` of the moved shape; whole pixels, so
        // the copy lands where the rings would have been painted.
        area_ = shape.translated(offset_).adjusted(-blur_, -blur_, blur_, blur_).toAlignedRect();
        pixmap_ = QPixmap(area_.size() * ratio);
        pixmap_.setDevicePixelRatio(ratio);
        pixmap_.fill(Qt::transparent);
        QPainter rings(&pixmap_);
        rings.translate(-area_.topLeft());
        paintSoftShadow(rings, shape, cornerRadius_, color_, blur_, offset_);
        shape_ = shape;
    }
    painter.drawPixmap(area_.topLeft(), pixmap_);
}

} // namespace korvane
