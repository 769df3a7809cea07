/*
 * Paints a card by handing its whole rectangle, radius, theme and edge colour to
 * paintMaterialPanel. setTheme swaps theme and edge together and asks for a repaint; the radius
 * stays as constructed.
 */
#include "Views/MaterialCard.h"

#include "Views/MaterialPanel.h"

#include <QPainter>

namespace korvane {

MaterialCard::MaterialCard(const Theme &theme, qreal radius, const QColor &stroke, QWidget *parent)
    : QWidget(parent), theme_(theme), radius_(radius), stroke_(stroke) {}

void MaterialCard::setTheme(const Theme &theme, const QColor &stroke) {
    theme_ = theme;
    stroke_ = stroke;
    update();
}

void MaterialCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintMaterialPanel(painter, QRectF(rect()), radius_, theme_, stroke_);
}

} // namespace korvane
