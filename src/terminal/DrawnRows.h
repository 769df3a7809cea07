#pragma once

#include "Services/DrawnScreen.h"
#include "terminal/TerminalCell.h"

namespace korvane {

class TerminalScreen;

// A row of cells as a reader of a tool's screen takes it: its text, which
// characters are drawn muted or reversed, and whether it continues the row
// above.
DrawnRow drawnRow(const TerminalRow &row);

// The rows a view shows now, top to bottom.
DrawnScreen drawnScreen(const TerminalScreen &screen);

// Whether text in `color` reads as muted: the greys tools draw their
// placeholders and hints in (the bright black of the palette, its grey ramp
// and the greys of its colour cube, an RGB grey short of white).
bool isMutedColor(const TerminalColor &color);

} // namespace korvane
