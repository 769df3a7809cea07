/*
 * Paints an antialiased ellipse that fills a fixed square widget, with mouse events passing
 * through to what lies beneath; setColor() stores the new colour and schedules a repaint when it
 * differs from the old one.
 */
#include "Views/StateDot.h"

#include <QPainter>

namespace korvane {

StateDot::StateDot(int diameter, const QColor &color, QWidget *parent) : QWidget(parent), m_color(color) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StateDot::setColor(const QColor &color) {
    if (color != m_color) {
        m_color = color;
        update();
    }
}

void StateDot::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(rect()));
}

} // namespace korvane
