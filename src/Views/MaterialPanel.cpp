/*
 * Paints a rounded plate in two fills and a stroke. The overload with an opacity only works out
 * the stroke colour and passes on to the other, and the painter's state is restored afterwards.
 */
#include "Views/MaterialPanel.h"

#include "Views/ColorOpacity.h"
#include "Views/ReadableColour.h"

#include <QPainter>
#include <QPainterPath>

namespace korvane {

void paintMaterialPanel(QPainter &painter, const QRectF &rect, qreal radius, const Theme &theme, double strokeOpacity) {
    paintMaterialPanel(painter, rect, radius, theme, withOpacity(theme.color(ThemeColor::primary), strokeOpacity));
}

void paintMaterialPanel(QPainter &painter, const QRectF &rect, qreal radius, const Theme &theme, const QColor &stroke) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-unit inset keeps the 1-wide stroke, centred on the path, inside `rect`.
    shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, theme.color(ThemeColor::windowBackground));
    painter.fillPath(shape, theme.color(ThemeColor::ultraThinMaterial));
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(shape);
    painter.restore();
}

QColor materialPanelColour(const Theme &theme) {
    // The same two colours in the same order as the fills above; a change to one must be made in
    // the other.
    return shownOver(theme.color(ThemeColor::ultraThinMaterial), theme.color(ThemeColor::windowBackground));
}

} // namespace korvane
