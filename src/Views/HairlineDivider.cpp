/*
 * Draws a one-pixel-high line in a single colour across its width, lets mouse events through to
 * what lies beneath, and repaints on setColor only if the colour differs.
 */
#include "Views/HairlineDivider.h"

#include <QPainter>

namespace korvane {

HairlineDivider::HairlineDivider(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HairlineDivider::setColor(const QColor &color) {
    if (color != m_color) {
        m_color = color;
        update();
    }
}

void HairlineDivider::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), m_color);
}

} // namespace korvane
