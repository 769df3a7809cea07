#include "terminal/DrawnRows.h"

#include "terminal/TerminalScreen.h"

#include <algorithm>

namespace korvane {

namespace {

// The palette's bright black, and its grey ramp short of the near-whites.
constexpr int kBrightBlack = 8;
constexpr int kGreyRampFirst = 232;
constexpr int kGreyRampLastMuted = 250;
// The colour cube's entries, 16 + 36·r + 6·g + b.
constexpr int kCubeFirst = 16;
constexpr int kCubeLast = 231;
// An RGB colour is a grey when its channels are this close, and muted from
// a dark grey up to a light one: white and near-white are how tools draw
// their user's words.
constexpr int kGreyChannelSpread = 16;
constexpr int kMutedLightest = 200;
constexpr int kMutedDarkest = 64;

uint8_t lookOf(const TerminalCell &cell) {
    uint8_t look = 0;
    if (cell.faint() || isMutedColor(cell.fg)) {
        look |= DrawnLook::Muted;
    }
    if (cell.reverse()) {
        look |= DrawnLook::Reversed;
    }
    return look;
}

void append(DrawnRow &row, char32_t character, uint8_t look) {
    const qsizetype before = row.text.size();
    row.text.append(QString::fromUcs4(&character, 1));
    row.looks.append(QByteArray(row.text.size() - before, char(look)));
}

} // namespace

bool isMutedColor(const TerminalColor &color) {
    switch (color.kind) {
    case TerminalColor::Kind::Default:
        return false;
    case TerminalColor::Kind::Indexed: {
        const int index = color.index();
        if (index == kBrightBlack) {
            return true;
        }
        if (index >= kGreyRampFirst) {
            return index <= kGreyRampLastMuted;
        }
        if (index < kCubeFirst || index > kCubeLast) {
            return false;
        }
        const int cube = index - kCubeFirst;
        const int red = cube / 36;
        const int green = cube / 6 % 6;
        const int blue = cube % 6;
        // The middle greys of the cube: its black and white are no greys.
        return red == green && green == blue && red > 0 && red < 5;
    }
    case TerminalColor::Kind::Rgb: {
        const int highest = std::max({color.red, color.green, color.blue});
        const int lowest = std::min({color.red, color.green, color.blue});
        return highest - lowest <= kGreyChannelSpread && highest <= kMutedLightest && lowest >= kMutedDarkest;
    }
    }
    return false;
}

DrawnRow drawnRow(const TerminalRow &row) {
    DrawnRow drawn;
    drawn.continuesAbove = row.lineInfo & LineInfo::Continued;
    for (size_t col = 0; col < row.cells.size(); ++col) {
        const TerminalCell &cell = row.cells[col];
        if (cell.isContinuation()) {
            continue;
        }
        const uint8_t look = lookOf(cell);
        append(drawn, cell.ch == 0 ? U' ' : cell.ch, look);
        if (cell.attrs & CellAttr::HasCombining) {
            if (const std::u32string *marks = row.combiningAt(static_cast<int>(col))) {
                for (char32_t mark : *marks) {
                    append(drawn, mark, look);
                }
            }
        }
    }
    qsizetype end = drawn.text.size();
    while (end > 0 && drawn.text.at(end - 1).isSpace()) {
        --end;
    }
    drawn.text.truncate(end);
    drawn.looks.truncate(end);
    return drawn;
}

DrawnScreen drawnScreen(const TerminalScreen &screen) {
    DrawnScreen drawn;
    drawn.rows.reserve(screen.rows());
    TerminalRow scratch;
    for (int row = 0; row < screen.rows(); ++row) {
        drawn.rows.append(drawnRow(screen.visibleRow(row, scratch)));
    }
    return drawn;
}

} // namespace korvane
