#include "Views/MaterialPanel.h"

#include "Views/ColorOpacity.h"

#include <QPainter>
#include <QPainterPath>

namespace korvane {

void paintMaterialPanel(QPainter &painter, const QRectF &rect, qreal radius, const Theme &theme, double strokeOpacity) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, theme.color(ThemeColor::windowBackground));
    painter.fillPath(shape, theme.color(ThemeColor::ultraThinMaterial));
    painter.setPen(QPen(withOpacity(theme.color(ThemeColor::primary), strokeOpacity), 1));
    painter.drawPath(shape);
    painter.restore();
}

} // namespace korvane
