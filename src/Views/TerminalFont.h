#pragma once

#include <QFont>
#include <QStringList>

namespace korvane {

// The terminal's monospaced font.
namespace TerminalFont {

// The families tried in order; the system's fixed font follows them.
const QStringList &preferredFamilies();

// The first preferred family installed, at `size` (the design's points, set
// as logical pixels like every interface font, fractions rounded), else the
// system's fixed font at that size, regular weight.
QFont best(qreal size);

} // namespace TerminalFont

} // namespace korvane
