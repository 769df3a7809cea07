/*
 * Draws a clickable rounded row that takes its size from the layout installed on it and paints
 * only its fill, no text or icon.
 */
#include "Views/RowButton.h"

#include <QLayout>
#include <QPainter>

namespace korvane {

RowButton::RowButton(const QColor &fill, qreal cornerRadius, QWidget *parent)
    : QAbstractButton(parent), m_fill(fill), m_radius(cornerRadius) {
    setCursor(Qt::PointingHandCursor);
    // The fixed height is the one sizeHint() reports, so the layout decides it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowButton::setFill(const QColor &fill) {
    if (fill != m_fill) {
        m_fill = fill;
        update();
    }
}

QSize RowButton::sizeHint() const {
    // Without a layout, the invalid size tells Qt there is no preference.
    return layout() ? layout()->sizeHint() : QSize();
}

QSize RowButton::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QSize();
}

void RowButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

} // namespace korvane
