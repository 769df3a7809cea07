/*
 * Applies the escape engine's writes, erases, moves and scrolls to the active buffer and records
 * which live rows changed. Writers first blank wide characters their edges would split, then
 * change the cells, then mark damage. A view collects that damage through takeDamagedRows, which
 * also resets it, and reads content through visibleRow. The two buffers share one pen, cursor,
 * scroll offset and damage set, so switching between them repaints everything. Lines leaving the
 * top of the primary screen can go to the scrollback, and a taller screen can pull them back.
 */
#include "terminal/TerminalScreen.h"

#include <algorithm>

namespace korvane {

namespace {
constexpr int kMaxCharsPerCell = 6; // a base character and up to five marks

// After a selective erase a wide character may have kept one half: a cell
// is wide exactly when a continuation follows it, and a continuation without
// its wide character is a blank. Rechecks the cells in [from - 1, to].
void settleWidths(TerminalRow &row, int from, int to) {
    const int cols = static_cast<int>(row.cells.size());
    // Goes left to right because the test for a continuation reads the width just settled on its
    // left. The cell at from - 1 may have lost its right half and the cell at `to` its left one,
    // so both are included.
    for (int c = std::max(from - 1, 0); c <= to && c < cols; ++c) {
        TerminalCell &cell = row.cells[c];
        if (!cell.isContinuation()) {
            cell.width = (c + 1 < cols && row.cells[c + 1].isContinuation()) ? 2 : 1;
        } else if (c == 0 || row.cells[c - 1].width != 2) {
            cell.ch = 0;
            cell.width = 1;
        }
    }
}
} // namespace

void TerminalScreen::Buffer::reset(int rowCount, int cols, const TerminalCell &blank) {
    rows.assign(rowCount, TerminalRow{});
    for (TerminalRow &row : rows) {
        row.cells.assign(cols, blank);
    }
    top = 0;
}

std::vector<TerminalRow> TerminalScreen::Buffer::takeOrdered() {
    // With top 2 in a ring of five, the order becomes 2, 3, 4, 0, 1. The member is left
    // moved-from, so the caller has to assign rows again, as resizeBuffer does.
    std::rotate(rows.begin(), rows.begin() + top, rows.end());
    top = 0;
    return std::move(rows);
}

// At least one row and one column exist from here on, which the clamps to rows_ - 1 and cols_ - 1
// rely on.
TerminalScreen::TerminalScreen(int rows, int cols, int scrollbackLimit)
    : rows_(std::max(rows, 1)), cols_(std::max(cols, 1)), scrollback_(scrollbackLimit) {
    primary_.reset(rows_, cols_, TerminalCell{});
    altBuffer_.reset(rows_, cols_, TerminalCell{});
    damaged_.assign(rows_, 0);
}

TerminalCell TerminalScreen::eraseCell() const {
    // Erased cells take the pen's colours and none of its attributes, as in
    // xterm: an erase under reverse video or underline leaves plain blanks.
    TerminalCell blank;
    blank.fg = pen_.fg;
    blank.bg = pen_.bg;
    return blank;
}

void TerminalScreen::damageRow(int row) {
    // Rows out of range are ignored because setCursorPosition passes its row on unchecked.
    if (row >= 0 && row < rows_) {
        damaged_[row] = 1;
        anyDamaged_ = true;
    }
}

void TerminalScreen::damageRows(int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, rows_);
    if (from < to) {
        std::fill(damaged_.begin() + from, damaged_.begin() + to, 1);
        anyDamaged_ = true;
    }
}

void TerminalScreen::damageAll() {
    allDamaged_ = true;
}

// As in xterm, an edit never leaves half a wide character: one whose halves
// an edit's edge at `col` would part is blanked whole first.
void TerminalScreen::breakWideAt(TerminalRow &line, int col, const TerminalCell &blank) {
    // An edge lies between col - 1 and col, so a continuation at col has its left half at col - 1:
    // edge 5 through a character in 4 and 5 blanks both. Edges 0 and cols_ part nothing.
    if (col <= 0 || col >= cols_ || !line.cells[col].isContinuation()) {
        return;
    }
    line.fill(col - 1, col + 1, blank);
    ++brokenWideCharacters_;
}

void TerminalScreen::putGlyph(int row, int col, const uint32_t *chars, int width, bool isProtected) {
    if (row < 0 || row >= rows_ || col < 0 || col + std::max(width, 1) > cols_) {
        return;
    }
    TerminalRow &line = buffer().row(row);
    const int cells = std::max(width, 1);
    if (line.cells[col].isContinuation() || (col + cells < cols_ && line.cells[col + cells].isContinuation())) {
        const TerminalCell blank = eraseCell();
        breakWideAt(line, col, blank);
        breakWideAt(line, col + cells, blank);
    }
    TerminalCell &cell = line.cells[col];
    // Marks are kept in the row, and assigning the pen below overwrites the flag that says they
    // exist, so they are dropped first.
    if (cell.attrs & CellAttr::HasCombining) {
        line.dropCombining(col);
    }
    cell = pen_;
    cell.ch = chars[0];
    // A zero-width character with nothing to join still takes its cell.
    cell.width = static_cast<uint8_t>(std::max(width, 1));
    if (isProtected) {
        cell.attrs |= CellAttr::Protected;
    }
    if (chars[0] != 0 && chars[1] != 0) {
        std::u32string marks;
        // The list ends at a zero or after six entries: 'e', U+0301 and 0 give one mark.
        for (int i = 1; i < kMaxCharsPerCell && chars[i] != 0; ++i) {
            marks.push_back(chars[i]);
        }
        line.setCombining(col, std::move(marks));
    }
    for (int c = 1; c < width; ++c) {
        TerminalCell &half = line.cells[col + c];
        if (half.attrs & CellAttr::HasCombining) {
            line.dropCombining(col + c);
        }
        // The right half keeps its own protection, as in libvterm's screen.
        const uint16_t wasProtected = half.attrs & CellAttr::Protected;
        half = pen_;
        half.attrs |= wasProtected;
        half.ch = TerminalCell::kWideContinuation;
        half.width = 0;
    }
    line.touch(col, col + cells);
    damageRow(row);
}

void TerminalScreen::writeAscii(int row, int col, const char *text, int count, bool isProtected) {
    if (row < 0 || row >= rows_ || col < 0 || count <= 0 || col + count > cols_) {
        return;
    }
    TerminalRow &line = buffer().row(row);
    // Only the cells at the run's edges can be halves of a wide character.
    if (line.cells[col].isContinuation() || (col + count < cols_ && line.cells[col + count].isContinuation())) {
        const TerminalCell blank = eraseCell();
        breakWideAt(line, col, blank);
        breakWideAt(line, col + count, blank);
    }
    // The loop below writes cells directly and does not touch line.combining, so a row that holds
    // marks goes through fill first; other rows skip that extra pass.
    if (!line.combining.empty()) {
        line.fill(col, col + count, TerminalCell{});
    }
    TerminalCell cell = pen_;
    cell.width = 1;
    if (isProtected) {
        cell.attrs |= CellAttr::Protected;
    }
    TerminalCell *out = line.cells.data() + col;
    for (int i = 0; i < count; ++i) {
        cell.ch = static_cast<unsigned char>(text[i]);
        out[i] = cell;
    }
    line.touch(col, col + count);
    damageRow(row);
}

void TerminalScreen::erase(CellRect rect, bool selective) {
    const TerminalCell blank = eraseCell();
    const int endRow = std::min(rect.endRow, rows_);
    const int startCol = std::max(rect.startCol, 0);
    const int endCol = std::min(rect.endCol, cols_);
    for (int r = std::max(rect.startRow, 0); r < endRow; ++r) {
        TerminalRow &line = buffer().row(r);
        if (startCol == 0) {
            // What stood from the row's start is gone: no wrapped line goes
            // on there.
            line.lineInfo &= static_cast<uint8_t>(~LineInfo::Continued);
        }
        if (!selective) {
            // The edges are settled before the fill: erasing from column 5 through a wide
            // character in 4 and 5 would otherwise leave its left half in 4.
            breakWideAt(line, startCol, blank);
            breakWideAt(line, endCol, blank);
            line.fill(startCol, endCol, blank);
        } else {
            for (int c = startCol; c < endCol; ++c) {
                if (!(line.cells[c].attrs & CellAttr::Protected)) {
                    line.fill(c, c + 1, blank);
                }
            }
            // The halves of a wide character can differ in protection, since putGlyph keeps the
            // right half's own flag, so a selective erase may remove just one.
            settleWidths(line, startCol, endCol);
        }
    }
    damageRows(rect.startRow, endRow);
}

void TerminalScreen::moveRect(CellRect dest, CellRect src) {
    // Neither rectangle is clamped here, so both have to lie on the screen; if their sizes differ,
    // the smaller height and width count.
    const int height = std::min(dest.endRow - dest.startRow, src.endRow - src.startRow);
    const int width = std::min(dest.endCol - dest.startCol, src.endCol - src.startCol);
    if (height <= 0 || width <= 0) {
        return;
    }
    // A wide character on an edge of the source would move by half, one on
    // an edge of the destination be overwritten by half; an edge of the
    // destination inside the source only meets what moves whole.
    const TerminalCell blank = eraseCell();
    for (int r = src.startRow; r < src.startRow + height; ++r) {
        TerminalRow &line = buffer().row(r);
        breakWideAt(line, src.startCol, blank);
        breakWideAt(line, src.startCol + width, blank);
    }
    for (int r = dest.startRow; r < dest.startRow + height; ++r) {
        const bool sourceRow = r >= src.startRow && r < src.startRow + height;
        TerminalRow &line = buffer().row(r);
        for (const int edge : {dest.startCol, dest.startCol + width}) {
            if (!sourceRow || edge <= src.startCol || edge >= src.startCol + width) {
                breakWideAt(line, edge, blank);
            }
        }
    }
    std::vector<TerminalCell> cells;
    std::vector<std::pair<int, std::u32string>> marks;
    auto copyRow = [&](int destRow, int srcRow) {
        const TerminalRow &from = buffer().row(srcRow);
        // Cells and marks are copied out before the destination is filled, since the rectangles
        // can overlap within one row.
        cells.assign(from.cells.begin() + src.startCol, from.cells.begin() + src.startCol + width);
        marks.clear();
        for (int i = 0; i < width; ++i) {
            if (cells[i].attrs & CellAttr::HasCombining) {
                if (const std::u32string *m = from.combiningAt(src.startCol + i)) {
                    marks.emplace_back(i, *m);
                }
            }
        }
        TerminalRow &to = buffer().row(destRow);
        to.fill(dest.startCol, dest.startCol + width, TerminalCell{});
        std::copy(cells.begin(), cells.end(), to.cells.begin() + dest.startCol);
        to.touch(dest.startCol, dest.startCol + width);
        for (auto &[offset, m] : marks) {
            to.setCombining(dest.startCol + offset, std::move(m));
        }
        damageRow(destRow);
    };
    // Overlapping rows are copied in the order that reads a row before it is overwritten: moving
    // rows 0 to 2 down by one copies 2 to 3, 1 to 2, then 0 to 1.
    if (dest.startRow <= src.startRow) {
        for (int i = 0; i < height; ++i) {
            copyRow(dest.startRow + i, src.startRow + i);
        }
    } else {
        for (int i = height - 1; i >= 0; --i) {
            copyRow(dest.startRow + i, src.startRow + i);
        }
    }
}

void TerminalScreen::pushToScrollback(const TerminalRow &row) {
    if (scrollback_.limit() == 0) {
        return;
    }
    scrollback_.push(row);
    if (scrollOffset_ > 0) {
        // Keep the user's view on the same lines while output continues.
        scrollOffset_ = std::min(scrollOffset_ + 1, scrollback_.size());
        allDamaged_ = true;
    }
}

void TerminalScreen::blankRow(TerminalRow &row, const TerminalCell &blank) {
    // Cells outside [start, extent) are untouched blanks already.
    if (blank == TerminalCell{}) {
        row.fill(row.start, row.extent, blank);
    } else {
        row.fill(0, cols_, blank);
    }
    // The row object is reused for a new line, so a Continued flag from the old one must not stay.
    row.lineInfo = 0;
}

bool TerminalScreen::scrollRect(CellRect rect, int downward, int rightward) {
    if (rightward != 0 || rect.startCol != 0 || rect.endCol != cols_ || downward == 0) {
        return false;
    }
    const int start = std::max(rect.startRow, 0);
    const int end = std::min(rect.endRow, rows_);
    const int height = end - start;
    if (height <= 0) {
        return true;
    }
    const int count = std::min(std::abs(downward), height);
    const TerminalCell blank = eraseCell();
    Buffer &buf = buffer();
    // A positive `downward` moves the content up. Lines are kept when they leave the top of the
    // primary screen, even if the region ends above the last row.
    const bool keepLines = !alt_ && start == 0 && downward > 0;
    if (keepLines) {
        for (int i = 0; i < count; ++i) {
            // Must run before the ring turns or rows are swapped, while row(i) still finds the
            // departing lines.
            pushToScrollback(buf.row(i));
        }
    }
    const int ringSize = static_cast<int>(buf.rows.size());
    if (downward > 0) {
        if (start == 0 && end == rows_) {
            // With 24 rows and count 3, old row 3 becomes row 0 and the three departed rows come
            // round as 21 to 23, to be blanked below.
            buf.top = (buf.top + count) % ringSize;
            allDamaged_ = true;
        } else {
            // Swapping carries the departing rows to the bottom without copying cells: rows 2 to 5
            // scrolled by one end up as 3, 4, 5, 2.
            for (int i = start; i < end - count; ++i) {
                std::swap(buf.row(i), buf.row(i + count));
            }
        }
        for (int i = end - count; i < end; ++i) {
            blankRow(buf.row(i), blank);
        }
    } else {
        if (start == 0 && end == rows_) {
            // Adding the ring size keeps the left operand from going negative: top 1 with count 3
            // of 24 gives 22.
            buf.top = (buf.top - count + ringSize) % ringSize;
        } else {
            for (int i = end - 1; i >= start + count; --i) {
                std::swap(buf.row(i), buf.row(i - count));
            }
        }
        for (int i = start; i < start + count; ++i) {
            blankRow(buf.row(i), blank);
        }
    }
    if (!allDamaged_) {
        damageRows(start, end);
    }
    return true;
}

void TerminalScreen::setCursorPosition(int row, int col) {
    if (cursor_.row == row && cursor_.col == col) {
        return;
    }
    damageRow(cursor_.row);
    cursor_.row = row;
    cursor_.col = col;
    damageRow(row);
}

void TerminalScreen::setCursorVisible(bool visible) {
    if (cursor_.visible != visible) {
        cursor_.visible = visible;
        damageRow(cursor_.row);
    }
}

void TerminalScreen::setCursorBlink(bool blink) {
    if (cursor_.blink != blink) {
        cursor_.blink = blink;
        damageRow(cursor_.row);
    }
}

void TerminalScreen::setCursorShape(TerminalCursor::Shape shape) {
    if (cursor_.shape != shape) {
        cursor_.shape = shape;
        damageRow(cursor_.row);
    }
}

void TerminalScreen::setAltScreen(bool on) {
    if (alt_ == on) {
        return;
    }
    // Neither buffer is cleared or copied. The offset goes to 0 because the alternate screen has
    // no scrollback to show.
    alt_ = on;
    scrollOffset_ = 0;
    allDamaged_ = true;
}

void TerminalScreen::setContinued(int row, bool continued) {
    if (row < 0 || row >= rows_) {
        return;
    }
    uint8_t &info = buffer().row(row).lineInfo;
    info = continued ? info | LineInfo::Continued : info & ~LineInfo::Continued;
}

void TerminalScreen::setLineInfo(int row, uint8_t info, bool becameDoubleWidth) {
    if (row < 0 || row >= rows_) {
        return;
    }
    buffer().row(row).lineInfo = info;
    if (becameDoubleWidth) {
        // Only the left half of a double-width line can be shown.
        erase(CellRect{row, row + 1, cols_ / 2, cols_}, false);
    }
    damageRow(row);
}

bool TerminalScreen::rowIsBlank(const TerminalRow &row) const {
    return std::all_of(row.cells.begin(), row.cells.end(), [](const TerminalCell &cell) {
        // Spaces on a coloured background or with attributes count as content; the foreground is
        // ignored since it cannot be seen on a blank.
        return (cell.ch == 0 || cell.ch == U' ') && cell.bg.isDefault() && cell.attrs == 0;
    });
}

void TerminalScreen::resizeBuffer(Buffer &buf, int rows, int cols, bool withScrollback, int &moved) {
    std::vector<TerminalRow> lines = buf.takeOrdered();
    const TerminalCell blank;
    int cursorRow = cursor_.row;
    if (rows < static_cast<int>(lines.size())) {
        int excess = static_cast<int>(lines.size()) - rows;
        // Blank rows below the cursor go first, then lines leave at the top.
        while (excess > 0 && static_cast<int>(lines.size()) - 1 > cursorRow && rowIsBlank(lines.back())) {
            lines.pop_back();
            --excess;
        }
        // Lines leave at the top only as far as the cursor stays on screen
        // (libvterm moves its own cursor by as much); the rest are cut below.
        const int fromTop = std::min(excess, std::max(cursorRow, 0));
        lines.resize(lines.size() - static_cast<size_t>(excess - fromTop));
        excess = fromTop;
        if (excess > 0) {
            if (withScrollback) {
                for (int i = 0; i < excess; ++i) {
                    pushToScrollback(lines[i]);
                }
            }
            lines.erase(lines.begin(), lines.begin() + excess);
            moved -= excess;
        }
    } else if (rows > static_cast<int>(lines.size())) {
        int extra = rows - static_cast<int>(lines.size());
        if (withScrollback) {
            std::vector<TerminalRow> pulled;
            TerminalRow line;
            // Lines come out newest first, so they are inserted in reverse to put the oldest on
            // top. If the scrollback runs dry, the resize below adds empty rows at the bottom.
            while (extra > 0 && scrollback_.popNewest(cols, line)) {
                pulled.push_back(std::move(line));
                --extra;
            }
            moved += static_cast<int>(pulled.size());
            lines.insert(lines.begin(), std::make_move_iterator(pulled.rbegin()),
                         std::make_move_iterator(pulled.rend()));
        }
        lines.resize(rows);
    }
    for (TerminalRow &line : lines) {
        line.resize(cols, blank);
    }
    buf.rows = std::move(lines);
    buf.top = 0;
}

int TerminalScreen::resize(int rows, int cols) {
    rows = std::max(rows, 1);
    cols = std::max(cols, 1);
    if (rows == rows_ && cols == cols_) {
        return 0;
    }
    int moved = 0;
    int ignored = 0;
    // While the alternate screen is active, the primary exchanges no lines with the scrollback,
    // and its shift is ignored as the cursor belongs to the other buffer. Both calls read
    // cursor_.row, so it is adjusted after them.
    resizeBuffer(primary_, rows, cols, !alt_, alt_ ? ignored : moved);
    resizeBuffer(altBuffer_, rows, cols, false, alt_ ? moved : ignored);
    rows_ = rows;
    cols_ = cols;
    cursor_.row = std::clamp(cursor_.row + moved, 0, rows_ - 1);
    cursor_.col = std::clamp(cursor_.col, 0, cols_ - 1);
    scrollOffset_ = std::min(scrollOffset_, scrollback_.size());
    damaged_.assign(rows_, 0);
    allDamaged_ = true;
    return moved;
}

void TerminalScreen::setScrollbackLimit(int lines) {
    scrollback_.setLimit(lines);
    // A lower limit can drop lines; an offset beyond what is left would give visibleRow a negative
    // index.
    scrollOffset_ = std::min(scrollOffset_, scrollback_.size());
    allDamaged_ = true;
}

void TerminalScreen::setScrollOffset(int lines) {
    const int clamped = std::clamp(lines, 0, alt_ ? 0 : scrollback_.size());
    if (clamped != scrollOffset_) {
        scrollOffset_ = clamped;
        allDamaged_ = true;
    }
}

const TerminalRow &TerminalScreen::visibleRow(int row, TerminalRow &scratch) const {
    if (row < scrollOffset_) {
        scrollback_.line(scrollback_.size() - scrollOffset_ + row, cols_, scratch);
        return scratch;
    }
    return buffer().row(std::clamp(row - scrollOffset_, 0, rows_ - 1));
}

std::u32string TerminalScreen::visibleRowText(int row) const {
    if (row < 0 || row >= rows_) {
        return {};
    }
    TerminalRow scratch;
    return visibleRow(row, scratch).text();
}

std::vector<int> TerminalScreen::takeDamagedRows() {
    std::vector<int> rows;
    if (allDamaged_) {
        rows.resize(rows_);
        for (int r = 0; r < rows_; ++r) {
            rows[r] = r;
        }
    } else if (anyDamaged_) {
        // With 24 rows and offset 5, live rows 19 to 23 lie below the view and are left out. Their
        // damage is still cleared, which works because a change of offset sets allDamaged_.
        for (int r = 0; r + scrollOffset_ < rows_; ++r) {
            if (damaged_[r]) {
                rows.push_back(r + scrollOffset_);
            }
        }
    }
    std::fill(damaged_.begin(), damaged_.end(), 0);
    anyDamaged_ = false;
    allDamaged_ = false;
    return rows;
}

} // namespace korvane
