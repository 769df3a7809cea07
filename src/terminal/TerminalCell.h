#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

// A colour as the program asked for it: the terminal's default, an index into
// the 256-colour palette, or a direct RGB value. Kept unresolved so that a
// palette change recolours what is already on screen.
struct TerminalColor {
    enum class Kind : uint8_t { Default, Indexed, Rgb };

    Kind kind = Kind::Default;
    uint8_t red = 0; // the palette index when kind is Indexed
    uint8_t green = 0;
    uint8_t blue = 0;

    static constexpr TerminalColor indexed(uint8_t index) { return {Kind::Indexed, index, 0, 0}; }
    static constexpr TerminalColor rgb(uint8_t r, uint8_t g, uint8_t b) { return {Kind::Rgb, r, g, b}; }
    uint8_t index() const { return red; }
    bool isDefault() const { return kind == Kind::Default; }
    bool operator==(const TerminalColor &) const = default;
};

// Cell attribute bits. Underline (0 to 3: off, single, double, curly) and the
// alternative font (0 to 9) are small numbers packed into the same word.
namespace CellAttr {
enum : uint16_t {
    Bold = 1u << 0,
    Italic = 1u << 1,
    Blink = 1u << 2,
    Reverse = 1u << 3,
    Strike = 1u << 4,
    Protected = 1u << 5,    // guarded against selective erase
    HasCombining = 1u << 6, // the row holds combining marks for this cell
    Conceal = 1u << 7,      // drawn as a blank
    UnderlineShift = 8,
    UnderlineMask = 3u << UnderlineShift,
    FontShift = 10,
    FontMask = 15u << FontShift,
    // Faint (SGR 2): tools draw their own hints and placeholders so, and the
    // user's words never.
    Faint = 1u << 14,
};
} // namespace CellAttr

// One character cell. A wide character occupies its own cell (width 2) and
// the next one, a continuation cell of width 0 that carries no character.
struct TerminalCell {
    static constexpr char32_t kWideContinuation = 0xFFFFFFFFu;

    char32_t ch = 0; // 0: never written or erased (shown as a blank)
    TerminalColor fg;
    TerminalColor bg;
    uint16_t attrs = 0;
    uint8_t width = 1;
    uint8_t reserved = 0;

    bool bold() const { return attrs & CellAttr::Bold; }
    bool italic() const { return attrs & CellAttr::Italic; }
    bool blink() const { return attrs & CellAttr::Blink; }
    bool reverse() const { return attrs & CellAttr::Reverse; }
    bool strike() const { return attrs & CellAttr::Strike; }
    bool concealed() const { return attrs & CellAttr::Conceal; }
    bool faint() const { return attrs & CellAttr::Faint; }
    int underline() const { return (attrs & CellAttr::UnderlineMask) >> CellAttr::UnderlineShift; }
    int font() const { return (attrs & CellAttr::FontMask) >> CellAttr::FontShift; }
    bool isContinuation() const { return width == 0; }
    bool operator==(const TerminalCell &) const = default;
};
static_assert(sizeof(TerminalCell) == 16, "cells are packed for cache-friendly rows");

// Double-width and double-height line marks (DECDWL, DECDHL).
// `Continued` marks a row that holds the rest of a line the row above ran
// out of room for (the terminal wrapped it there), so that a reader can join
// a long line again however the pane's width cut it.
namespace LineInfo {
enum : uint8_t { DoubleWidth = 1, DoubleHeightTop = 2, DoubleHeightBottom = 4, Continued = 8 };
}

// One row of cells. Combining marks are rare, so they live beside the cells
// (sorted by column) instead of widening every cell.
struct TerminalRow {
    std::vector<TerminalCell> cells;
    std::vector<std::pair<uint16_t, std::u32string>> combining;
    uint8_t lineInfo = 0;
    // Cells outside [start, extent) are untouched blanks (TerminalCell{}), so
    // storing or clearing a line need not look at them: a line scrolled off
    // costs what was written on it. Empty when `extent` is 0.
    uint16_t start = 0;
    uint16_t extent = 0;

    // Cells [from, to) may now differ from an untouched blank.
    void touch(int from, int to) {
        if (from >= to) {
            return;
        }
        if (extent == 0) {
            start = static_cast<uint16_t>(from);
            extent = static_cast<uint16_t>(to);
            return;
        }
        if (from < start) {
            start = static_cast<uint16_t>(from);
        }
        if (to > extent) {
            extent = static_cast<uint16_t>(to);
        }
    }

    // The marks after the base character of a cell, or nullptr.
    const std::u32string *combiningAt(int col) const;
    void setCombining(int col, std::u32string marks);
    void dropCombining(int col);
    // Fills [from, to) with `blank`, dropping marks of the cells it covers.
    void fill(int from, int to, const TerminalCell &blank);
    // Resizes to `cols` cells; new cells are `blank`. A wide character cut in
    // half at the new edge is blanked.
    void resize(int cols, const TerminalCell &blank);
    // The row's text, one entry per cell (blanks as spaces, continuations
    // skipped, marks after their base), untrimmed.
    std::u32string text() const;
};

} // namespace korvane
