#pragma once

#include "Views/Theme.h"

class QPainter;
class QRectF;
class QWidget;

namespace korvane {

// The one surface every control of the window's floating top bar sits on: a
// rounded rectangle of the ultra-thin material edged by a 1-point stroke of
// the primary colour, with a soft shadow below.
namespace TopBarSurface {

inline constexpr int kHeight = 30;
inline constexpr qreal kCornerRadius = 9;
inline constexpr double kStrokeOpacity = 0.12;
inline constexpr double kHoveredStrokeOpacity = 0.22;

void paint(QPainter &painter, const QRectF &rect, const Theme &theme, double strokeOpacity);
// Gives `widget` the surface's shadow: black at 0.12, radius 5, 2 points down.
void addShadow(QWidget *widget);

} // namespace TopBarSurface
} // namespace korvane
