/*
 * Paints a rounded, optionally outlined background; the setters store a changed value and schedule
 * a repaint, and painting derives the shape from the current size.
 */
#include "Views/RoundedPlate.h"

#include <QPainter>
#include <QPainterPath>

namespace korvane {

RoundedPlate::RoundedPlate(const QColor &fill, qreal radius, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_radius(radius) {}

void RoundedPlate::setFill(const QColor &fill) {
    if (fill != m_fill) {
        m_fill = fill;
        update();
    }
}

void RoundedPlate::setStroke(const std::optional<QColor> &stroke, qreal width) {
    if (stroke != m_stroke || width != m_strokeWidth) {
        m_stroke = stroke;
        m_strokeWidth = width;
        update();
    }
}

void RoundedPlate::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen straddles the path, so insetting by half its width keeps the line inside the widget:
    // width 3 gives 1.5.
    const qreal inset = m_stroke ? m_strokeWidth / 2 : 0.5;
    const QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Measured after the inset: height 24 with a 1 pixel stroke gives 11.5.
    const qreal radius = m_radius < 0 ? area.height() / 2 : m_radius;
    QPainterPath path;
    path.addRoundedRect(area, radius, radius);
    painter.fillPath(path, m_fill);
    if (m_stroke) {
        painter.setPen(QPen(*m_stroke, m_strokeWidth));
        painter.drawPath(path);
    }
}

} // namespace korvane
