#pragma once

#include <QFont>
#include <QStringList>

namespace korvane {

// The terminal's monospaced font.
namespace TerminalFont {

// The families tried in order; the system's fixed font follows them.
const QStringList &preferredFamilies();

// The first preferred family installed, at `size` points, else the system's
// fixed font at that size, regular weight.
QFont best(qreal size);

} // namespace TerminalFont

} // namespace korvane
