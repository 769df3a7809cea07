/*
 * Draws and sizes a push button whose symbol and label sit on a fully rounded capsule. The
 * constructor stores the look and fixes the widget at the size sizeHint() measures from it.
 * Painting repeats the same font measurements, so the measured size and the drawn content agree
 * only while both use the same formula. Clicks and the pressed state come from QAbstractButton.
 */
#include "Views/CapsuleButton.h"

#include "Views/IconRegistry.h"
#include "Views/SystemFont.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvane {

CapsuleButton::CapsuleButton(Look look, QWidget *parent) : QAbstractButton(parent), look_(std::move(look)) {
    setText(look_.text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void CapsuleButton::setColors(QColor ink, QColor fill, std::optional<QColor> stroke) {
    look_.ink = ink;
    look_.fill = fill;
    look_.stroke = stroke;
    update();
}

QFont CapsuleButton::labelFont() const {
    return systemFont(look_.pointSize, look_.weight);
}

// The symbol's side is 0.8 of the line height. With a line height of 15, a label 40 wide and the
// default paddings, the width is 24 + 12 + 5 + 40 = 81 and the height 12 + 15 = 27. Fractions
// round up so that nothing is cut off.
QSize CapsuleButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    const double symbol = metrics.height() * 0.8;
    const double w = look_.padX * 2 + symbol + look_.spacing + metrics.horizontalAdvance(look_.text);
    const double h = look_.padY * 2 + metrics.height();
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

void CapsuleButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a unit in on each side, a stroke 1 wide centred on this path stays inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = bounds.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    QColor fill = look_.fill;
    // An opaque fill shows the press by darkening; a translucent one gets denser instead, 0.1
    // becoming 0.18, capped at 1.
    if (isDown()) {
        fill = fill.alpha() == 255
                   ? fill.darker(112)
                   : QColor::fromRgbF(fill.redF(), fill.greenF(), fill.blueF(), std::min(1.0, fill.alphaF() * 1.8));
    }
    painter.fillPath(capsule, fill);
    if (look_.stroke) {
        painter.setPen(QPen(*look_.stroke, 1));
        painter.drawPath(capsule);
    }

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const double symbol = metrics.height() * 0.8;
    const double contentW = symbol + look_.spacing + metrics.horizontalAdvance(look_.text);
    double x = (width() - contentW) / 2;
    const double midY = height() / 2.0;
    const int side = static_cast<int>(std::lround(symbol));
    painter.drawPixmap(QPointF(x, midY - side / 2.0),
                       IconRegistry::pixmap(look_.symbol, QSize(side, side), look_.ink, devicePixelRatioF()));
    x += symbol + look_.spacing;
    painter.setFont(font);
    painter.setPen(look_.ink);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, look_.text);
}

} // namespace korvane
