#pragma once

#include "Services/ClickAction.h"
#include "Services/MouseEventPoster.h"

#include <QPointF>
#include <QRectF>

namespace korvane::ClickSynthesizer {

// Whether a proposed click can be performed at all: a label that is not
// blank (line breaks count as text) and a position inside the window, both
// edges included.
bool isExecutable(const ClickAction &action);

// The global point for a position inside a window, in fractions of its size
// from the top-left corner, `verticalBias` added to the vertical fraction
// before both are kept within the window. (0, 0) for an unusable frame: not
// finite, or without width or height.
QPointF screenPoint(double normX, double normY, const QRectF &windowFrame, double verticalBias);

// Performs the action's click at `point`: a move there, then a press and a
// release of the left button (twice for a double click) or of the right
// button, back to back.
void postEvents(const ClickAction &action, QPointF point, MouseEventPoster &poster);

} // namespace korvane::ClickSynthesizer
