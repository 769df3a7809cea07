#pragma once

#include <QFont>

namespace korvane {

// The fonts of the interface's own text. Sizes are the design's points, set
// as logical pixels like the terminal's font.
namespace UIFont {

QFont system(qreal size, QFont::Weight weight = QFont::Normal);
// The terminal's monospaced family at that size and weight.
QFont monospaced(qreal size, QFont::Weight weight = QFont::Normal);

} // namespace UIFont

} // namespace korvane
