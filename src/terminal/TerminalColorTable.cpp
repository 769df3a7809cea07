/*
 * Turns a cell's colour into a QRgb. The constructor fills entries 0 to 255 with 16 replaceable
 * ANSI colours, a 6x6x6 colour cube and 24 greys; resolve() reads indexed colours from there,
 * while defaults and direct colours bypass the table.
 */
#include "terminal/TerminalColorTable.h"

namespace korvane {

namespace {
// The xterm defaults, used until the application installs its palette.
constexpr std::array<QRgb, 16> kXtermAnsi = {
    0xff000000, 0xffcd0000, 0xff00cd00, 0xffcdcd00, 0xff0000ee, 0xffcd00cd, 0xff00cdcd, 0xffe5e5e5,
    0xff7f7f7f, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff5c5cff, 0xffff00ff, 0xff00ffff, 0xffffffff,
};
} // namespace

TerminalColorTable::TerminalColorTable() : foreground_(qRgb(229, 229, 229)), background_(qRgb(0, 0, 0)) {
    setAnsiColors(kXtermAnsi);
    static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    for (int i = 0; i < 216; ++i) {
        // `i` is read as three base-6 digits: entry 110 has i = 94, digits 2, 3 and 4, hence
        // levels 135, 175 and 215.
        table_[16 + i] = qRgb(kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]);
    }
    for (int i = 0; i < 24; ++i) {
        // Runs from 8 to 238, so pure black and white are not among the greys.
        const int level = 8 + i * 10;
        table_[232 + i] = qRgb(level, level, level);
    }
}

void TerminalColorTable::setAnsiColors(const std::array<QRgb, 16> &colors) {
    for (size_t i = 0; i < colors.size(); ++i) {
        table_[i] = colors[i];
    }
}

void TerminalColorTable::setDefaultColors(QRgb foreground, QRgb background) {
    foreground_ = foreground;
    background_ = background;
}

QRgb TerminalColorTable::resolve(TerminalColor color, bool isForeground) const {
    switch (color.kind) {
    case TerminalColor::Kind::Default:
        return isForeground ? foreground_ : background_;
    case TerminalColor::Kind::Indexed:
        // The index is a uint8_t, so it cannot go past entry 255.
        return table_[color.index()];
    case TerminalColor::Kind::Rgb:
        break;
    }
    return qRgb(color.red, color.green, color.blue);
}

} // namespace korvane
