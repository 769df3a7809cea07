#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>

class QPainter;

namespace korvane {

// The blurred shadow a rounded rectangle casts: rings of falling density
// around the shape moved by `offset`, reaching `blur` beyond it, `color`'s
// alpha in all. Drawn before the shape, which covers the part under it.
void paintSoftShadow(QPainter &painter, const QRectF &shape, qreal cornerRadius, const QColor &color, qreal blur,
                     QPointF offset);

// The same shadow, drawn once into a transparent pixmap and copied from it
// while the shape and the screen's pixel ratio stay the same. A wide shadow
// is many faint rings: painted straight onto a dark backdrop each ring is too
// faint to change a pixel, while in the pixmap their alpha adds up; and a view
// that repaints a small part of itself many times a second (an animation in
// the card that casts the shadow) copies instead of filling every ring again.
class CachedSoftShadow {
public:
    CachedSoftShadow(qreal cornerRadius, const QColor &color, qreal blur, QPointF offset);

    void paint(QPainter &painter, const QRectF &shape);

private:
    qreal cornerRadius_;
    QColor color_;
    qreal blur_;
    QPointF offset_;
    QRectF shape_;
    QRect area_;
    QPixmap pixmap_;
};

} // namespace korvane
