#pragma once

#include "Views/Theme.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace korvane {

// The warm accent of the planned-project cards and their chips.
QColor planningAccent();

// The accent as the ink of a text on a plate tinted with it at `tint` over
// the card: of its hue, deepened (or lightened) as far as the text needs to
// read there.
QColor planningAccentInk(const Theme &theme, double tint);

// A planned-project card's plate: the thin material in a rounded rectangle
// of radius 20, edged inside by a 1-point line of the accent at 25 %.
void paintPlanningCard(QPainter &painter, const QRectF &rect, const Theme &theme);

} // namespace korvane
