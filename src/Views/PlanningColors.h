#pragma once

#include "Views/Theme.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace korvane {

// The warm accent of the planned-project cards and their chips.
QColor planningAccent();

// A planned-project card's plate: the thin material in a rounded rectangle
// of radius 20, edged inside by a 1-point line of the accent at 25 %.
void paintPlanningCard(QPainter &painter, const QRectF &rect, const Theme &theme);

} // namespace korvane
