#pragma once

#include "Views/Theme.h"

#include <QRectF>

class QPainter;

namespace korvane {

// Draws a floating panel's plate: a rounded rectangle of the thin material
// laid over the window colour (there is no live blur, and terminals showing
// through would muddle the text), edged by a 1-point stroke of the primary
// colour at `strokeOpacity`.
void paintMaterialPanel(QPainter &painter, const QRectF &rect, qreal radius, const Theme &theme, double strokeOpacity);

} // namespace korvane
