#pragma once

#include "terminal/ScrollbackBuffer.h"
#include "terminal/TerminalCell.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

struct TerminalCursor {
    enum class Shape { Block, Underline, Bar };

    int row = 0;
    int col = 0;
    bool visible = true;
    bool blink = true;
    Shape shape = Shape::Block;
    bool operator==(const TerminalCursor &) const = default;
};

// A rectangle of cells, rows [startRow, endRow) and columns [startCol, endCol).
struct CellRect {
    int startRow = 0;
    int endRow = 0;
    int startCol = 0;
    int endCol = 0;
};

// The screen model: the primary and the alternate screen, each a ring of rows
// so that scrolling the whole screen moves no cells, the scrollback of the
// primary screen, the pen new characters are written with, the cursor, the
// user's scroll position and the set of rows changed since a view last looked.
//
// Live coordinates (row 0 is the top of the live screen) are what the escape
// engine writes to; visible coordinates are what a view shows, which is the
// live screen moved down by the scroll offset into the scrollback.
class TerminalScreen {
public:
    TerminalScreen(int rows, int cols, int scrollbackLimit = 10000);

    int rows() const { return rows_; }
    int cols() const { return cols_; }

    // --- written by the escape engine (live coordinates) ---
    TerminalCell &pen() { return pen_; }
    const TerminalCell &pen() const { return pen_; }
    void putGlyph(int row, int col, const uint32_t *chars, int width, bool isProtected);
    // Writes `count` printable ASCII characters with the pen from `col` on,
    // as that many putGlyph calls would; they must fit in the row.
    void writeAscii(int row, int col, const char *text, int count, bool isProtected);
    void erase(CellRect rect, bool selective);
    void moveRect(CellRect dest, CellRect src);
    // Scrolls full-width rectangles by moving rows; returns false for the
    // partial-width cases, which the engine turns into moves and erases.
    bool scrollRect(CellRect rect, int downward, int rightward);
    void setCursorPosition(int row, int col);
    void setCursorVisible(bool visible);
    void setCursorBlink(bool blink);
    void setCursorShape(TerminalCursor::Shape shape);
    void setAltScreen(bool on);
    void setLineInfo(int row, uint8_t info, bool becameDoubleWidth);
    // Whether the row continues the line of the row above (the text wrapped
    // onto it).
    void setContinued(int row, bool continued);
    // Changes the size; returns how many rows the content moved down (lines
    // pulled back from the scrollback) or up (negative: pushed into it).
    int resize(int rows, int cols);

    // --- read by views and the host ---
    bool altScreenActive() const { return alt_; }
    const TerminalCursor &cursor() const { return cursor_; }
    const TerminalRow &liveRow(int row) const { return buffer().row(row); }
    const ScrollbackBuffer &scrollback() const { return scrollback_; }
    void setScrollbackLimit(int lines);

    // How many lines the view is scrolled back into the scrollback (0: live).
    int scrollOffset() const { return scrollOffset_; }
    void setScrollOffset(int lines);
    // The row a view shows at `row`: a live row, or a scrollback line decoded
    // into `scratch`. The reference is valid until the screen changes.
    const TerminalRow &visibleRow(int row, TerminalRow &scratch) const;
    // The untrimmed text of a visible row, one character per cell.
    std::u32string visibleRowText(int row) const;

    // Rows (visible coordinates) changed since the last call, ascending.
    std::vector<int> takeDamagedRows();
    void damageAll();

    // How many wide characters were blanked because an edit would have cut
    // them in half (where libvterm's screen keeps a half instead).
    int brokenWideCharacters() const { return brokenWideCharacters_; }

private:
    struct Buffer {
        std::vector<TerminalRow> rows;
        int top = 0; // ring index of live row 0

        TerminalRow &row(int r) {
            int i = top + r;
            const int n = static_cast<int>(rows.size());
            return rows[i >= n ? i - n : i];
        }
        const TerminalRow &row(int r) const { return const_cast<Buffer *>(this)->row(r); }
        void reset(int rowCount, int cols, const TerminalCell &blank);
        // Rows in live order, ring index reset to 0.
        std::vector<TerminalRow> takeOrdered();
    };

    Buffer &buffer() { return alt_ ? altBuffer_ : primary_; }
    const Buffer &buffer() const { return alt_ ? altBuffer_ : primary_; }
    TerminalCell eraseCell() const;
    void breakWideAt(TerminalRow &line, int col, const TerminalCell &blank);
    void damageRow(int row);
    void damageRows(int from, int to);
    void pushToScrollback(const TerminalRow &row);
    void blankRow(TerminalRow &row, const TerminalCell &blank);
    void resizeBuffer(Buffer &buffer, int rows, int cols, bool withScrollback, int &moved);
    bool rowIsBlank(const TerminalRow &row) const;

    int rows_;
    int cols_;
    Buffer primary_;
    Buffer altBuffer_;
    bool alt_ = false;
    ScrollbackBuffer scrollback_;
    TerminalCell pen_;
    TerminalCursor cursor_;
    int scrollOffset_ = 0;
    std::vector<uint8_t> damaged_; // live coordinates
    bool anyDamaged_ = false;
    bool allDamaged_ = true;
    int brokenWideCharacters_ = 0;
};

} // namespace korvane
