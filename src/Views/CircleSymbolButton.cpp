/*
 * Draws a round button with a centred symbol and, if asked for, a shadow, and limits its clicks to
 * the disc. The widget is a square that holds the circle plus an equal margin for the shadow on
 * each side. sizeHint(), circleRect() and through it the hit test and the painting all build on
 * shadowMargin(), so they stay aligned when the look's shadow differs.
 */
#include "Views/CircleSymbolButton.h"

#include "Services/SystemAppearance.h"
#include "Views/ColorOpacity.h"
#include "Views/IconRegistry.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvane {

CircleSymbolButton::CircleSymbolButton(Look look, QWidget *parent) : QAbstractButton(parent), look_(std::move(look)) {
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

int CircleSymbolButton::shadowMargin() const {
    if (look_.shadowOpacity <= 0) {
        return 0;
    }
    // The offset counts by its size in either direction: a radius of 4 with an offset of -2 gives
    // 6, and a 26-wide circle then makes a widget 38 wide.
    return static_cast<int>(std::ceil(look_.shadowRadius + std::abs(look_.shadowOffsetY)));
}

QSize CircleSymbolButton::sizeHint() const {
    const int side = look_.diameter + 2 * shadowMargin();
    return {side, side};
}

QRectF CircleSymbolButton::circleRect() const {
    const double m = shadowMargin();
    return {m, m, double(look_.diameter), double(look_.diameter)};
}

// Measures the distance from the circle's centre, so presses on the square's corners or on the
// shadow don't count as clicks.
bool CircleSymbolButton::hitButton(const QPoint &pos) const {
    const QRectF circle = circleRect();
    const QPointF d = QPointF(pos) - circle.center();
    return std::hypot(d.x(), d.y()) <= circle.width() / 2;
}

void CircleSymbolButton::paintEvent(QPaintEvent *) {
    // The scheme is read from the palette at each paint, so no colour is kept that could go stale.
    const Theme theme(SystemAppearance::schemeOfPalette(palette()));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = circleRect();
    if (look_.shadowOpacity > 0) {
        // A soft shadow from a few widening rings of falling opacity.
        const int steps = std::max(1, static_cast<int>(look_.shadowRadius));
        // Each ring carries an equal share of the opacity. At radius 4 the four discs all overlap
        // next to the circle, while only the widest reaches the rim, which makes the fade.
        for (int i = steps; i >= 1; --i) {
            QColor black(0, 0, 0);
            black.setAlphaF(look_.shadowOpacity / steps);
            painter.setPen(Qt::NoPen);
            painter.setBrush(black);
            painter.drawEllipse(circle.translated(0, look_.shadowOffsetY).adjusted(-i, -i, i, i));
        }
    }
    QColor fill = withOpacity(theme.color(look_.fill), look_.fillOpacity);
    if (isDown()) {
        fill = fill.darker(115);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);

    const QColor ink = look_.inkOverride.value_or(theme.color(look_.ink));
    // Symbol glyphs are drawn at their point size, like text of that size.
    const int side = static_cast<int>(std::lround(look_.symbolPointSize * 1.15));
    const QPixmap symbol = IconRegistry::pixmap(look_.symbol, QSize(side, side), ink, devicePixelRatioF());
    // The pixmap's size is in device pixels; 28 at ratio 2 is 14 in logical units, the measure
    // needed for centring.
    const QSizeF logical = QSizeF(symbol.size()) / symbol.devicePixelRatio();
    painter.drawPixmap(QPointF(circle.center().x() - logical.width() / 2, circle.center().y() - logical.height() / 2),
                       symbol);
}

} // namespace korvane
