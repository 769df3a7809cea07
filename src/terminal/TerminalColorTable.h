#pragma once

#include "terminal/TerminalCell.h"

#include <QRgb>

#include <array>

namespace korvane {

// Turns the colours cells carry into RGB: the 16 ANSI colours (replaced
// whole by the application's palettes), the 6x6x6 cube and grey ramp of the
// 256-colour set, direct colours, and the default text and background.
class TerminalColorTable {
public:
    TerminalColorTable();

    void setAnsiColors(const std::array<QRgb, 16> &colors);
    void setDefaultColors(QRgb foreground, QRgb background);
    QRgb defaultForeground() const { return foreground_; }
    QRgb defaultBackground() const { return background_; }
    QRgb indexed(int index) const { return table_[static_cast<size_t>(index) & 0xFF]; }

    QRgb resolve(TerminalColor color, bool isForeground) const;

private:
    std::array<QRgb, 256> table_{};
    QRgb foreground_;
    QRgb background_;
};

} // namespace korvane
