#pragma once

#include <QRgb>

#include <array>

namespace korvane {

// The 16 ANSI colours of the terminal for each colour scheme. The light
// palette's "white" entries are dark on purpose: programs print "white" text
// expecting it to stand out from the background.
namespace TerminalPalette {

const std::array<QRgb, 16> &dark();
const std::array<QRgb, 16> &light();

} // namespace TerminalPalette

} // namespace korvane
