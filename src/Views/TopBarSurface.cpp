/*
 * Paints the shared plate behind the top bar's controls and gives a widget its shadow.
 */
#include "Views/TopBarSurface.h"

#include "Views/ColorOpacity.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace korvane::TopBarSurface {

void paint(QPainter &painter, const QRectF &rect, const Theme &theme, double strokeOpacity) {
    // Callers get their pen, brush and render hints back as they were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke lies inside the edge.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath plate;
    plate.addRoundedRect(inner, kCornerRadius, kCornerRadius);
    painter.fillPath(plate, theme.color(ThemeColor::ultraThinMaterial));
    painter.setPen(QPen(withOpacity(theme.color(ThemeColor::primary), strokeOpacity), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(plate);
    painter.restore();
}

void addShadow(QWidget *widget) {
    // The widget takes ownership of the effect. It can hold only one, so this replaces and deletes
    // any effect set on it before.
    auto *shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.12));
    shadow->setBlurRadius(10); // the blur's diameter
    shadow->setOffset(0, 2);
    widget->setGraphicsEffect(shadow);
}

} // namespace korvane::TopBarSurface
