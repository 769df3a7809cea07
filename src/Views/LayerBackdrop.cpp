/*
 * Paints a translucent cover at the colour's own alpha times a visibility, and turns a left press
 * followed by a left release inside it into one call of the action.
 */
#include "Views/LayerBackdrop.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace korvane {

LayerBackdrop::LayerBackdrop(const QColor &color, std::function<void()> onClick, QWidget *parent)
    : QWidget(parent), m_color(color), m_onClick(std::move(onClick)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

void LayerBackdrop::setVisibility(qreal visibility) {
    visibility = std::clamp(visibility, 0.0, 1.0);
    if (visibility == m_visibility) {
        return;
    }
    m_visibility = visibility;
    update();
}

void LayerBackdrop::paintEvent(QPaintEvent *) {
    QColor fill = m_color;
    // A colour with alpha 0.4 at visibility 0.5 is painted with alpha 0.2.
    fill.setAlphaF(m_color.alphaF() * m_visibility);
    QPainter(this).fillRect(rect(), fill);
}

void LayerBackdrop::mousePressEvent(QMouseEvent *event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void LayerBackdrop::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // Qt delivers the release to the widget that took the press, so a drag that ends outside still
    // arrives here and is dropped by the position test.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && m_onClick) {
        // The action usually closes the layer and with it this backdrop.
        m_onClick();
    }
}

} // namespace korvane
