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
// The same plate edged in a colour of the caller's choosing.
void paintMaterialPanel(QPainter &painter, const QRectF &rect, qreal radius, const Theme &theme, const QColor &stroke);
// The plate's colour as it shows: what a text on the panel stands on.
QColor materialPanelColour(const Theme &theme);

} // namespace korvane
