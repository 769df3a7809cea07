#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace korvane {

// The box-drawing characters (U+2500 to U+257F) and the block elements
// (U+2580 to U+259F), drawn from the cell's own geometry instead of the font:
// lines meet the cell's edges exactly, so they join across cells and rows
// whatever the font's line height, and rounded corners are round in every
// font.
namespace BoxDrawing {

bool covers(char32_t codepoint);
// Draws `codepoint` (which `covers`) filling `cell`.
void draw(QPainter &painter, char32_t codepoint, const QRect &cell, const QColor &color);

} // namespace BoxDrawing

} // namespace korvane
