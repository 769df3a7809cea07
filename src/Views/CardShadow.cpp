/*
 * Paints a soft shadow around a card from stacked translucent rounded rectangles. setCard() takes
 * the card's place and the look, grows this widget's geometry past the card to make room, and
 * hides it when there is nothing to cast; paintEvent() then maps the card back into the widget's
 * own coordinates.
 */
#include "Views/CardShadow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korvane {

CardShadow::CardShadow(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void CardShadow::setCard(const QRect &cardRect, double opacity, double radius) {
    const bool look = opacity != opacity_ || radius != radius_;
    card_ = cardRect;
    opacity_ = opacity;
    radius_ = radius;
    if (opacity <= 0 || radius <= 0 || cardRect.isEmpty()) {
        hide();
        return;
    }
    // The room covers the radius plus the downward shift: a radius of 10 gives 12 on each side.
    const int margin = static_cast<int>(std::ceil(radius + kOffsetY));
    const QRect area = cardRect.adjusted(-margin, -margin, margin, margin);
    if (area != geometry()) {
        setGeometry(area);
    } else if (look) {
        update();
    }
    show();
}

void CardShadow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(card_.translated(-geometry().topLeft()));
    const QRectF cast = card.translated(0, kOffsetY);
    // The blur as rings of falling density: only the part outside the card
    // is painted, the card covers the rest.
    QPainterPath cardPath;
    cardPath.addRoundedRect(card, kCornerRadius, kCornerRadius);
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    painter.setClipPath(outside.subtracted(cardPath));
    const int steps = std::max(1, static_cast<int>(std::lround(radius_)));
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < steps; ++i) {
        // The rings run from inside the cast edge to half the radius outside it. A radius of 4
        // gives 4 rings growing by -1, 0, 1 and 2, each with a quarter of the opacity, so the
        // shadow is densest where all overlap.
        const double grow = radius_ * (i + 1) / steps - radius_ / 2;
        QPainterPath ring;
        ring.addRoundedRect(cast.adjusted(-grow, -grow, grow, grow), kCornerRadius + std::max(grow, 0.0),
                            kCornerRadius + std::max(grow, 0.0));
        QColor black(0, 0, 0);
        black.setAlphaF(static_cast<float>(opacity_ / steps));
        painter.fillPath(ring, black);
    }
}

} // namespace korvane
