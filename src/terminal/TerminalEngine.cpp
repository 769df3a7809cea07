/*
 * Runs a terminal: a program's output goes in as bytes and changes a screen of cells, while key,
 * paste, mouse and focus events come out as the bytes the program expects. feed passes bytes to
 * the parser, whose events print text, move the cursor, switch modes or send answers. Printing and
 * control code share row_, col_ and pendingWrap_, a wrap put off until the next character. The
 * screen gets the cursor position once a chunk is through, so row_ and col_ are the ones to trust
 * in between. Answers go through reply, which can be muted, and user input through send, which is
 * not.
 */
#include "terminal/TerminalEngine.h"

#include "terminal/vt/CharacterWidth.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvane {

namespace {

// Default tab stops stand in columns 0, 8, 16 and so on, both after a reset and in columns a
// resize adds.
constexpr int kTabWidth = 8;

// DEC special graphics for 0x5f to 0x7e: 0x5f is a blank, the rest are
// line-drawing and symbol characters.
constexpr char32_t kLineDrawing[] = {
    U' ',      U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0',
    U'\u00B1', U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C',
    U'\u23BA', U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534',
    U'\u252C', U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7',
};

// The bit operators work in int, so the result is cast back to the 16 bits a cell's attributes
// have.
void setFlag(uint16_t &attrs, uint16_t flag, bool on) {
    attrs = on ? static_cast<uint16_t>(attrs | flag) : static_cast<uint16_t>(attrs & ~flag);
}

// Clears the old field before it puts in the new value, so that bits of the two do not mix. Bits
// of the value that fall outside the mask are dropped and cannot reach a neighbouring field.
void setField(uint16_t &attrs, uint16_t mask, int shift, int value) {
    attrs = static_cast<uint16_t>((attrs & ~mask) | ((value << shift) & mask));
}

// A colour as xterm reports it: 16 bits a channel, in hexadecimal.
std::string colorSpecification(QRgb color) {
    char text[32];
    // Multiplying by 257 repeats the byte, which spreads 0 to 255 evenly over 16 bits: 0x80
    // becomes 0x8080 and 0xff becomes 0xffff. The text is 18 characters long and fits the buffer
    // with its ending zero.
    std::snprintf(text, sizeof text, "rgb:%04x/%04x/%04x", qRed(color) * 257, qGreen(color) * 257, qBlue(color) * 257);
    return text;
}

// An SGR colour as xterm reports it: the short forms for the 16 ANSI
// colours, the colon forms for the rest.
std::string colorParameter(TerminalColor color, bool foreground) {
    // The part between the two colons is the colour space, left empty: red as text colour gives
    // ";38:2::255:0:0". The leading semicolon lets graphicRendition append the result to what it
    // has.
    if (color.kind == TerminalColor::Kind::Rgb) {
        return std::string(foreground ? ";38:2::" : ";48:2::") + std::to_string(color.red) + ':' +
               std::to_string(color.green) + ':' + std::to_string(color.blue);
    }
    const int index = color.index();
    if (index >= 16) {
        return std::string(foreground ? ";38:5:" : ";48:5:") + std::to_string(index);
    }
    // The eight bright colours lie 60 above the normal ones: text colour 9 gives 30 + 60 + 1 = 91,
    // and background 3 gives 43.
    const int base = (foreground ? 30 : 40) + (index >= 8 ? 60 : 0);
    return ';' + std::to_string(base + index % 8);
}

} // namespace

// Too small a size is raised to one row and kMinColumns columns. The bottom and right margins are
// exclusive ends, so they start out equal to the screen's size.
TerminalEngine::TerminalEngine(int rows, int cols, int scrollbackLimit)
    : screen_(std::max(rows, 1), std::max(cols, kMinColumns), scrollbackLimit), parser_(*this) {
    bottom_ = screen_.rows();
    right_ = screen_.cols();
    resetTabStops();
}

TerminalEngine::~TerminalEngine() = default;

// --- feeding ---

void TerminalEngine::feed(const char *data, size_t size) {
    parser_.feed(data, size);
    screen_.setCursorPosition(row_, col_);
}

// Mutes reply for this chunk, while the screen, the title and the bell react as they do in feed.
// The old value is put back rather than false, so a call made while replies are already muted
// leaves them muted.
void TerminalEngine::feedWithoutReplies(const char *data, size_t size) {
    const bool previous = dropOutput_;
    dropOutput_ = true;
    feed(data, size);
    dropOutput_ = previous;
}

void TerminalEngine::resize(int rows, int cols) {
    rows = std::max(rows, 1);
    cols = std::max(cols, kMinColumns);
    // Asking for the size the screen already has returns here and so keeps the scrolling region,
    // the margins and a pending wrap.
    if (rows == screen_.rows() && cols == screen_.cols()) {
        return;
    }
    // The screen carries the cursor along as it resizes, so it must have the current position
    // first, and the new one is read back after.
    screen_.setCursorPosition(row_, col_);
    screen_.resize(rows, cols);
    row_ = screen_.cursor().row;
    col_ = screen_.cursor().col;
    pendingWrap_ = false;
    // As other terminals do, a resize resets the scrolling region and margins.
    top_ = 0;
    bottom_ = rows;
    left_ = 0;
    right_ = cols;
    const size_t old = tabStops_.size();
    tabStops_.resize(static_cast<size_t>(cols), 0);
    // Stops in columns that remain are kept as the program set them, and new columns get the
    // default ones. Widening from 80 to 100 columns adds stops at 80, 88 and 96.
    for (size_t col = old; col < tabStops_.size(); ++col) {
        tabStops_[col] = col % kTabWidth == 0;
    }
}

// --- printing ---

int TerminalEngine::rowWidth(int row) const {
    const bool doubleWidth = screen_.liveRow(row).lineInfo & LineInfo::DoubleWidth;
    return doubleWidth ? std::max(screen_.cols() / 2, 1) : screen_.cols();
}

// shiftedIn_ picks which of the character sets in charsets_ is in use. With line drawing in use,
// "q" (0x71) is entry 0x71 - 0x5f = 18 of the table, a horizontal line; codepoints outside the
// table's range stay as they are.
char32_t TerminalEngine::translate(char32_t codepoint) const {
    switch (charsets_[static_cast<size_t>(shiftedIn_)]) {
    case Charset::LineDrawing:
        return codepoint >= 0x5f && codepoint <= 0x7e ? kLineDrawing[codepoint - 0x5f] : codepoint;
    case Charset::British:
        return codepoint == U'#' ? U'\u00A3' : codepoint;
    case Charset::Ascii:
        break;
    }
    return codepoint;
}

// Writes a run of characters that take one cell each. With autowrap on, 100 characters from column
// 70 of an 80-column row are written as pieces of 10, 80 and 10, and the cursor ends in column 10,
// two rows down or on the last row after scrolling.
void TerminalEngine::printAscii(std::string_view run) {
    // In insert mode each character has to push the rest of the row aside first, and another
    // character set may change each one, so both cases go one at a time.
    if (insertMode_ || charsets_[static_cast<size_t>(shiftedIn_)] != Charset::Ascii) {
        for (const char c : run) {
            putCharacter(translate(static_cast<unsigned char>(c)), 1);
        }
        return;
    }
    // The fast path: whole stretches of a row at once.
    size_t at = 0;
    while (at < run.size()) {
        const int width = rowWidth(row_);
        // The cursor can stand past the row's end without a pending wrap, for instance when the
        // row under it was just made double width. It then wraps or, without autowrap, goes back
        // to the last column.
        if (pendingWrap_ || col_ + 1 > width) {
            if (pendingWrap_ || autowrap_) {
                wrapLine();
            } else {
                col_ = width - 1;
            }
        }
        const size_t n = std::min(run.size() - at, static_cast<size_t>(width - col_));
        startLineAt(col_);
        screen_.writeAscii(row_, col_, run.data() + at, static_cast<int>(n), protectedPen_);
        // The last character of the piece is remembered as a glyph, so that a combining mark can
        // still join it and REP can repeat it.
        last_.row = row_;
        last_.col = col_ + static_cast<int>(n) - 1;
        last_.width = 1;
        last_.marks = 0;
        last_.chars[0] = static_cast<unsigned char>(run[at + n - 1]);
        last_.chars[1] = 0;
        last_.repeatable = true;
        // At the row's end the cursor stays on the last column. Without autowrap no wrap is
        // pending, so further characters overwrite that column one by one: "abcd" from column 78
        // of 80 leaves "a" and "d".
        if (col_ + static_cast<int>(n) >= width) {
            col_ = width - 1;
            pendingWrap_ = autowrap_;
        } else {
            col_ += static_cast<int>(n);
        }
        at += n;
    }
}

// Goes to the start of the next row and marks that row as the continuation of the one above. When
// lineFeed scrolls, it leaves pendingWrap_ set, so the flag has to be cleared here.
void TerminalEngine::wrapLine() {
    lineFeed();
    col_ = 0;
    pendingWrap_ = false;
    screen_.setContinued(row_, true);
    // These two record how the cursor came to the row, for startLineAt. They must be taken after
    // lineFeed, which changes both row_ and lineMoves_. Any later line move makes the count
    // differ, even if the cursor comes back to the same row.
    wrapRow_ = row_;
    wrapLineMoves_ = lineMoves_;
}

void TerminalEngine::startLineAt(int col) {
    // A character written at a row's start after the cursor came to the row
    // another way than by the wrap onto it starts a line of its own. A
    // carriage return alone keeps the wrap: a shell forces the wrap with
    // the next row's first letter, returns and writes that row again.
    if (col == 0 && (row_ != wrapRow_ || lineMoves_ != wrapLineMoves_)) {
        screen_.setContinued(row_, false);
    }
}

// A codepoint of width 0 is treated as a combining mark and goes to the character before it.
// Character sets replace only codepoints below 0x7f; others are printed as they are.
void TerminalEngine::print(char32_t codepoint) {
    const int width = vt::characterWidth(codepoint);
    if (width == 0) {
        joinMark(codepoint);
    } else {
        putCharacter(codepoint < 0x7f ? translate(codepoint) : codepoint, width);
    }
}

// putGlyph reads its codepoints up to a zero, so a single one is passed with that zero after it.
void TerminalEngine::putCharacter(char32_t codepoint, int width) {
    const char32_t chars[2] = {codepoint, 0};
    putGlyph(chars, width);
}

// Places one character with its marks, given as codepoints ended by a zero, and moves the cursor
// past it. A character of width 2 in column 79 of 80 does not fit (79 + 2 > 80), so it wraps first
// and leaves that column as it was.
void TerminalEngine::putGlyph(const char32_t *chars, int width) {
    int rowCells = rowWidth(row_);
    if (pendingWrap_ || col_ + width > rowCells) {
        if (pendingWrap_ || autowrap_) {
            wrapLine();
            // The row wrapped to can have another width than the one before it, so its end is
            // looked up again.
            rowCells = rowWidth(row_);
        } else {
            // Without wrapping a character that does not fit stays on its
            // line, at the margin.
            col_ = std::max(rowCells - width, 0);
        }
    }
    if (insertMode_) {
        // Shifts the cells from the cursor to the row's end to the right to make room. A character
        // of width 0 still takes a cell of its own here, so the shift is at least one.
        scroll(CellRect{row_, row_ + 1, col_, rowCells}, 0, -std::max(width, 1));
    }
    startLineAt(col_);
    screen_.putGlyph(row_, col_, reinterpret_cast<const uint32_t *>(chars), width, protectedPen_);
    last_.row = row_;
    last_.col = col_;
    last_.width = width;
    last_.marks = 0;
    // last_.marks counts the codepoints after the base character: "e" with one accent stores two
    // codepoints and gives 1. Six codepoints are kept at most, with the ending zero behind them.
    int i = 0;
    for (; i < 6 && chars[i] != 0; ++i) {
        last_.chars[i] = chars[i];
        last_.marks = i;
    }
    last_.chars[i] = 0;
    // REP has nothing to repeat after a lone mark, which has no width.
    last_.repeatable = width > 0;
    // The wrap is put off until another character comes. Text that ends exactly at the margin and
    // is followed by a line feed thus goes down one row and not two.
    if (col_ + width >= rowCells) {
        // The cursor stays on the last column the character took, as for a
        // narrow one, so a backspace or a report finds it there.
        col_ = std::max(rowCells - 1, col_);
        pendingWrap_ = autowrap_;
    } else {
        col_ += width;
    }
}

// A mark joins the character just printed, if the cursor is still right
// after it (or on its last column, at the margin); otherwise it takes a cell
// of its own.
void TerminalEngine::joinMark(char32_t mark) {
    // After a wide character in column 10 the cursor is in 12, and a mark joins. After a backspace
    // it is in 11, which is lastEnd - 1 but not at the margin, so the mark does not join. For a
    // wide character in 78 and 79 of an 80-column row, the cursor waits in 79, and there lastEnd -
    // 1 does count.
    const int lastEnd = last_.col + std::max(last_.width, 1);
    const bool atMargin = pendingWrap_ || lastEnd >= rowWidth(row_);
    const bool afterLast = row_ == last_.row && (col_ == last_.col + last_.width || (atMargin && col_ == lastEnd - 1));
    if (!afterLast || last_.chars[0] == 0) {
        putCharacter(mark, 0);
        return;
    }
    // A character keeps up to five marks and further ones are dropped, which leaves room for the
    // ending zero in index 6.
    if (last_.marks < 5) {
        last_.chars[++last_.marks] = mark;
        last_.chars[last_.marks + 1] = 0;
    }
    // The character is written again whole, over its own cells. The cursor and a pending wrap stay
    // as they are, since a mark takes no room.
    screen_.putGlyph(last_.row, last_.col, reinterpret_cast<const uint32_t *>(last_.chars), last_.width, protectedPen_);
}

void TerminalEngine::repeatLastCharacter(int count) {
    if (!last_.repeatable) {
        return;
    }
    // More repeats than the screen has cells would only scroll the same character past, so a huge
    // count is cut, to 1920 on a screen of 24 by 80.
    count = std::min(count, screen_.rows() * screen_.cols());
    // putGlyph writes into last_ while it reads the codepoints it was given, so the repeats must
    // come from a copy.
    const LastGlyph glyph = last_;
    for (int i = 0; i < count; ++i) {
        putGlyph(glyph.chars, glyph.width);
    }
    // What REP repeats is a character the program printed, not a repeat.
    last_.repeatable = false;
}

// --- moving ---

// A pending wrap survives a line feed (or reverse one) that scrolls instead
// of moving.
void TerminalEngine::lineFeed() {
    // Counted even if row_ stays the same, because a scroll puts a different line into that row.
    ++lineMoves_;
    // The region scrolls only when the cursor is on its last row. Below the region the cursor goes
    // down as far as the screen's last row and then stays there, without scrolling.
    if (row_ == bottom_ - 1) {
        scroll(CellRect{top_, bottom_, marginLeft(), marginRight()}, 1, 0);
    } else if (row_ < screen_.rows() - 1) {
        ++row_;
        pendingWrap_ = false;
    }
}

void TerminalEngine::reverseLineFeed() {
    ++lineMoves_;
    // The mirror of lineFeed: the region's first row scrolls the text down, and above the region
    // the cursor stops at row 0.
    if (row_ == top_) {
        scroll(CellRect{top_, bottom_, marginLeft(), marginRight()}, -1, 0);
    } else if (row_ > 0) {
        --row_;
        pendingWrap_ = false;
    }
}

// Walks column by column and counts the stops it meets: from column 3 with the default stops, a
// count of 2 ends in column 16. If the stops run out, the cursor ends at the row's edge.
// pendingWrap_ is left alone, so a forward tab at the margin keeps a wrap waiting.
void TerminalEngine::tab(int count, int direction) {
    const int width = rowWidth(row_);
    while (count > 0) {
        if (direction > 0) {
            if (col_ >= width - 1) {
                return;
            }
            ++col_;
        } else {
            if (col_ < 1) {
                return;
            }
            --col_;
        }
        if (col_ < static_cast<int>(tabStops_.size()) && tabStops_[static_cast<size_t>(col_)]) {
            --count;
        }
    }
}

// Callers may pass a target outside the screen, such as row_ - n, because clampCursor brings it
// back. A move within the row is not counted as a line move, so like a carriage return it keeps
// the row joined to the one above.
void TerminalEngine::moveTo(int row, int col) {
    if (row != row_) {
        ++lineMoves_;
    }
    row_ = row;
    col_ = col;
    pendingWrap_ = false;
    clampCursor();
}

// In origin mode the cursor is held inside the scrolling region and margins, otherwise inside the
// screen and the row's own width.
void TerminalEngine::clampCursor() {
    if (originMode_) {
        row_ = std::clamp(row_, top_, bottom_ - 1);
        col_ = std::clamp(col_, marginLeft(), marginRight() - 1);
    } else if (row_ < 0 || row_ >= screen_.rows() || col_ < 0 || col_ >= screen_.cols() / 2) {
        // Left of the middle the cursor fits even a double-width line, so
        // the row's width is looked up only right of it.
        row_ = std::clamp(row_, 0, screen_.rows() - 1);
        col_ = std::clamp(col_, 0, rowWidth(row_) - 1);
    }
}

// --- drawing ---

void TerminalEngine::scroll(CellRect rect, int downward, int rightward) {
    const int height = rect.endRow - rect.startRow;
    const int width = rect.endCol - rect.startCol;
    if ((downward == 0 && rightward == 0) || height <= 0 || width <= 0) {
        return;
    }
    // A count larger than the rectangle is cut to its size, which the test further down turns into
    // a plain erase: 999 lines in a region of 24 become 24.
    downward = std::clamp(downward, -height, height);
    rightward = std::clamp(rightward, -width, width);
    // The screen may do the whole scroll itself. If it reports that it did not, the same result is
    // made from a move and an erase.
    if (screen_.scrollRect(rect, downward, rightward)) {
        return;
    }
    if (std::abs(downward) >= height || std::abs(rightward) >= width) {
        screen_.erase(rect, false);
        return;
    }
    CellRect src = rect;
    CellRect dest = rect;
    if (rightward >= 0) {
        dest.endCol = rect.endCol - rightward;
        src.startCol = rect.startCol + rightward;
    } else {
        dest.startCol = rect.startCol - rightward;
        src.endCol = rect.endCol + rightward;
    }
    // For rows 0 to 24 (end not included) and downward 3, rows 3 to 24 are moved to 0 to 21, and
    // rows 21 to 24 are blanked below. With -3, rows 0 to 21 go to 3 to 24 and rows 0 to 3 are
    // blanked.
    if (downward >= 0) {
        dest.endRow = rect.endRow - downward;
        src.startRow = rect.startRow + downward;
    } else {
        dest.startRow = rect.startRow - downward;
        src.endRow = rect.endRow + downward;
    }
    screen_.moveRect(dest, src);
    CellRect cleared = rect;
    if (downward > 0) {
        cleared.startRow = rect.endRow - downward;
    } else if (downward < 0) {
        cleared.endRow = rect.startRow - downward;
    }
    if (rightward > 0) {
        cleared.startCol = rect.endCol - rightward;
    } else if (rightward < 0) {
        cleared.endCol = rect.startCol - rightward;
    }
    screen_.erase(cleared, false);
}

// Mode 0 erases from the cursor to the end, mode 1 from the start up to and including the cursor's
// cell, and mode 2 everything; other numbers do nothing. The cursor does not move. Once an escape
// sequence has turned on guardedAreas_, a plain erase is a selective one too.
void TerminalEngine::eraseInDisplay(int mode, bool selective) {
    selective = selective || guardedAreas_;
    const int rows = screen_.rows();
    const int cols = screen_.cols();
    // Rows erased whole go back to single width. In modes 0 and 1 the cursor's row is erased in
    // part and keeps its width.
    const auto singleWidth = [&](int from, int to) {
        for (int row = from; row < to; ++row) {
            screen_.setLineInfo(row, 0, false);
        }
    };
    switch (mode) {
    case 0:
        pendingWrap_ = false;
        if (col_ < cols) {
            screen_.erase(CellRect{row_, row_ + 1, col_, cols}, selective);
        }
        singleWidth(row_ + 1, rows);
        screen_.erase(CellRect{row_ + 1, rows, 0, cols}, selective);
        break;
    case 1:
        singleWidth(0, row_);
        screen_.erase(CellRect{0, row_, 0, cols}, selective);
        screen_.erase(CellRect{row_, row_ + 1, 0, col_ + 1}, selective);
        break;
    case 2:
        singleWidth(0, rows);
        screen_.erase(CellRect{0, rows, 0, cols}, selective);
        break;
    default:
        break;
    }
}

// Takes the same modes as eraseInDisplay, but within the cursor's row and up to that row's own
// width. An unknown mode returns before anything is changed, the pending wrap included.
void TerminalEngine::eraseInLine(int mode, bool selective) {
    selective = selective || guardedAreas_;
    const int width = rowWidth(row_);
    CellRect rect{row_, row_ + 1, 0, 0};
    switch (mode) {
    case 0:
        rect.startCol = col_;
        rect.endCol = width;
        break;
    case 1:
        rect.endCol = col_ + 1;
        break;
    case 2:
        rect.endCol = width;
        break;
    default:
        return;
    }
    // The line's end was just erased: nothing is left to wrap after.
    pendingWrap_ = false;
    if (rect.endCol > rect.startCol) {
        screen_.erase(rect, selective);
    }
}

// Blanks cells in place, without pulling the rest of the row to the left; a count that goes past
// the row's end is cut there.
void TerminalEngine::eraseCharacters(int count) {
    pendingWrap_ = false;
    screen_.erase(CellRect{row_, row_ + 1, col_, std::min(col_ + count, rowWidth(row_))}, guardedAreas_);
}

void TerminalEngine::setLineWidth(uint8_t info) {
    // The mark for a continued line is no part of the width, so it is taken out before the
    // comparison. The last argument is true only if the row gets a double-width form it did not
    // have.
    const uint8_t old = screen_.liveRow(row_).lineInfo & ~LineInfo::Continued;
    screen_.setLineInfo(row_, info, old != info && (info & LineInfo::DoubleWidth));
}

// Fills each row up to its own width, so a double-width row of 80 columns gets 40 letters. It
// writes straight to the screen, and row_, col_ and last_ stay as they were.
void TerminalEngine::alignmentTest() {
    const char32_t letter[2] = {U'E', 0};
    for (int row = 0; row < screen_.rows(); ++row) {
        const int width = rowWidth(row);
        for (int col = 0; col < width; ++col) {
            screen_.putGlyph(row, col, reinterpret_cast<const uint32_t *>(letter), 1, protectedPen_);
        }
    }
}

// --- state ---

void TerminalEngine::resetTabStops() {
    tabStops_.assign(static_cast<size_t>(screen_.cols()), 0);
    for (size_t col = 0; col < tabStops_.size(); col += kTabWidth) {
        tabStops_[col] = 1;
    }
}

// Keeps the position, the pen and the character sets. Modes, margins and tab stops are not part of
// it, so a restore leaves those as they are at that time.
void TerminalEngine::saveCursor(SavedCursor &into) const {
    into.row = row_;
    into.col = col_;
    into.pendingWrap = pendingWrap_;
    into.pen = screen_.pen();
    into.protectedPen = protectedPen_;
    into.charsets = charsets_;
    into.shiftedIn = shiftedIn_;
}

void TerminalEngine::restoreCursor(const SavedCursor &from) {
    // A position saved before the screen shrank comes back on its edge.
    ++lineMoves_;
    row_ = std::clamp(from.row, 0, screen_.rows() - 1);
    col_ = std::clamp(from.col, 0, screen_.cols() - 1);
    // A saved wrap belongs to the margin the cursor stood at. If the position had to be moved to
    // fit the screen, the wrap is dropped.
    pendingWrap_ = from.pendingWrap && row_ == from.row && col_ == from.col;
    screen_.pen() = from.pen;
    protectedPen_ = from.protectedPen;
    charsets_ = from.charsets;
    shiftedIn_ = from.shiftedIn;
}

void TerminalEngine::switchScreen(bool alternate, bool clear) {
    if (alternate == screen_.altScreenActive()) {
        // Asking again for a fresh alternate screen still gets a blank one.
        if (alternate && clear) {
            screen_.erase(CellRect{0, screen_.rows(), 0, screen_.cols()}, false);
        }
        return;
    }
    // Erasing acts on the screen shown, so the alternate one must be cleared before leaving it;
    // after the switch the same call would wipe the normal screen. For the same reason a clear on
    // entering comes after the switch.
    if (!alternate && clear) {
        screen_.erase(CellRect{0, screen_.rows(), 0, screen_.cols()}, false);
    }
    screen_.setAltScreen(alternate);
    if (alternate && clear) {
        screen_.erase(CellRect{0, screen_.rows(), 0, screen_.cols()}, false);
    }
}

// Puts modes, margins, pen, character sets and both saved cursors back to their defaults. Text,
// cursor position, tab stops and mouse settings stay; reset deals with those on top of this.
void TerminalEngine::softReset() {
    screen_.setCursorVisible(true);
    insertMode_ = false;
    originMode_ = false;
    autowrap_ = true;
    leftRightMarginMode_ = false;
    top_ = 0;
    bottom_ = screen_.rows();
    left_ = 0;
    right_ = screen_.cols();
    screen_.pen() = TerminalCell{};
    protectedPen_ = false;
    charsets_ = {};
    shiftedIn_ = 0;
    guardedAreas_ = false;
    applicationCursor_ = false;
    savedPrimary_ = SavedCursor{};
    savedAlternate_ = SavedCursor{};
}

void TerminalEngine::reset() {
    // The normal screen must be the one shown before the rest runs, since the row widths and the
    // erase below apply to the screen in front.
    switchScreen(false, false);
    softReset();
    newlineMode_ = false;
    // Reverse video changes how every cell looks, so the whole screen is redrawn, but only if the
    // mode was on.
    if (reverseVideo_) {
        reverseVideo_ = false;
        screen_.damageAll();
    }
    mouseMode_ = MouseMode::None;
    mouseEncoding_ = 0;
    focusReports_ = false;
    applicationKeypad_ = false;
    bracketedPaste_ = false;
    screen_.setCursorBlink(true);
    screen_.setCursorShape(TerminalCursor::Shape::Block);
    resetTabStops();
    for (int row = 0; row < screen_.rows(); ++row) {
        screen_.setLineInfo(row, 0, false);
    }
    screen_.erase(CellRect{0, screen_.rows(), 0, screen_.cols()}, false);
    ++lineMoves_;
    row_ = 0;
    col_ = 0;
    pendingWrap_ = false;
    last_ = LastGlyph{};
    // Forgets held buttons, so the release of a button pressed before the reset counts as no
    // change and is not reported.
    mouseButtons_ = 0;
}

// top is counted from zero and bottom is an exclusive end, which equals the last line's number
// counted from one: "5;10" arrives as 4 and 10 and covers rows 4 to 9. A bottom of 0 or less means
// the screen's end. A region that is too small leaves the old one and the cursor alone; a good one
// sends the cursor home.
void TerminalEngine::setScrollRegion(int top, int bottom) {
    top = std::max(top, 0);
    bottom = bottom <= 0 ? screen_.rows() : std::min(bottom, screen_.rows());
    if (bottom <= top + 1) {
        return; // a region needs two lines
    }
    top_ = top;
    bottom_ = bottom;
    moveTo(originMode_ ? top_ : 0, originMode_ ? marginLeft() : 0);
}

// Works for columns as setScrollRegion does for rows: "10;40" arrives as 9 and 40 and covers
// columns 9 to 39.
void TerminalEngine::setLeftRightMargins(int left, int right) {
    left = std::max(left, 0);
    right = right <= 0 ? screen_.cols() : std::min(right, screen_.cols());
    if (right <= left + 1) {
        return;
    }
    left_ = left;
    right_ = right;
    moveTo(originMode_ ? top_ : 0, originMode_ ? left_ : 0);
}

void TerminalEngine::setAnsiMode(int mode, bool on) {
    if (mode == 4) {
        insertMode_ = on;
    } else if (mode == 20) {
        // Return then sends CR LF.
        newlineMode_ = on;
    }
}

// Sets or resets one private mode; numbers it does not know are ignored. A mode added here also
// needs a case in modeState, or a program that asks about it is told that it is unknown.
void TerminalEngine::setPrivateMode(int mode, bool on) {
    switch (mode) {
    case 1:
        applicationCursor_ = on;
        break;
    case 1004:
        focusReports_ = on;
        break;
    case 1005:
    case 1006:
    case 1015:
        // One encoding at a time; turning off another leaves this one.
        if (on) {
            mouseEncoding_ = mode;
        } else if (mouseEncoding_ == mode) {
            mouseEncoding_ = 0;
        }
        break;
    case 3: // 132 columns: the width stays, the rest of the switch happens
        eraseInDisplay(2, false);
        top_ = 0;
        bottom_ = screen_.rows();
        left_ = 0;
        right_ = screen_.cols();
        moveTo(0, 0);
        break;
    case 5:
        if (reverseVideo_ != on) {
            reverseVideo_ = on;
            screen_.damageAll();
        }
        break;
    case 6:
        originMode_ = on;
        moveTo(on ? top_ : 0, on ? marginLeft() : 0);
        break;
    case 7:
        autowrap_ = on;
        break;
    case 12:
        screen_.setCursorBlink(on);
        break;
    case 25:
        screen_.setCursorVisible(on);
        break;
    case 47:
        switchScreen(on, false);
        break;
    // While this mode is off, CSI s saves the cursor instead of setting margins, so turning it off
    // also gives back the full width.
    case 69:
        leftRightMarginMode_ = on;
        if (!on) {
            left_ = 0;
            right_ = screen_.cols();
        }
        break;
    case 1000:
    case 1002:
    case 1003:
        // One tracking mode is in force at a time. Setting one replaces another, and resetting any
        // of the three turns tracking off, whichever was on.
        mouseMode_ = !on            ? MouseMode::None
                     : mode == 1000 ? MouseMode::Click
                     : mode == 1002 ? MouseMode::Drag
                                    : MouseMode::Move;
        break;
    // Clears the alternate screen on the way out and not on the way in, the reverse of 1049.
    case 1047:
        switchScreen(on, !on);
        break;
    case 1048:
        if (on) {
            saveCursor(screenSaved());
        } else {
            restoreCursor(screenSaved());
        }
        break;
    case 1049:
        // As in xterm: DECSC's slot of the screen shown is where the cursor
        // is saved, and the normal screen's slot is where it comes back from,
        // so a DECRC after leaving finds what entering saved.
        if (on) {
            saveCursor(screenSaved());
            switchScreen(true, true);
        } else {
            switchScreen(false, false);
            restoreCursor(screenSaved());
        }
        break;
    case 2004:
        bracketedPaste_ = on;
        break;
    default:
        break;
    }
}

// DECRQM's answer carries only the mode's number and a fixed state, so
// nothing the program printed can come back through it.
void TerminalEngine::answerModeRequest(int mode, bool isPrivate) {
    // For private mode 25 with the cursor visible, the answer is ESC [ ? 2 5 ; 1 $ y.
    reply(std::string(isPrivate ? "\x1b[?" : "\x1b[") + std::to_string(mode) + ';' +
          std::to_string(modeState(mode, isPrivate)) + "$y");
}

// 0: unknown, 1: set, 2: reset.
int TerminalEngine::modeState(int mode, bool isPrivate) const {
    const auto state = [](bool on) { return on ? 1 : 2; };
    if (!isPrivate) {
        switch (mode) {
        case 4:
            return state(insertMode_);
        case 20:
            return state(newlineMode_);
        default:
            return 0;
        }
    }
    switch (mode) {
    case 1:
        return state(applicationCursor_);
    case 3: // the width never changes to 132 columns
        return state(false);
    case 5:
        return state(reverseVideo_);
    case 6:
        return state(originMode_);
    case 7:
        return state(autowrap_);
    case 12:
        return state(screen_.cursor().blink);
    case 25:
        return state(screen_.cursor().visible);
    // Three ways to switch the screen, but a single state, so they report the same.
    case 47:
    case 1047:
    case 1049:
        return state(screen_.altScreenActive());
    case 69:
        return state(leftRightMarginMode_);
    case 1000:
        return state(mouseMode_ == MouseMode::Click);
    case 1002:
        return state(mouseMode_ == MouseMode::Drag);
    case 1003:
        return state(mouseMode_ == MouseMode::Move);
    case 1004:
        return state(focusReports_);
    case 1005:
    case 1006:
    case 1015:
        return state(mouseEncoding_ == mode);
    case 2004:
        return state(bracketedPaste_);
    default:
        return 0;
    }
}

// Reads the colour that follows a 38, 48 or 58 at index and returns how many parameters it used,
// which the caller adds to its own position. "38;5;196" uses 2, "38;2;1;2;3" uses 4, and
// "38:2::1:2:3" uses 5 because of the empty colour space.
int TerminalEngine::selectColor(const vt::ControlSequence &s, int index, TerminalColor &color) {
    // The colon form carries its values as sub-parameters; 38:2 may name a
    // colour space before red, green and blue, which is skipped.
    const bool colon = s.hasColonAfter(index);
    const int kind = s.value(index + 1);
    if (kind == 5) {
        const int value = s.value(index + 2);
        // An index out of range leaves the colour as it was, but its parameters still count as
        // used, so they are not read as attributes.
        if (value >= 0 && value <= 255) {
            color = TerminalColor::indexed(static_cast<uint8_t>(value));
        }
        return 2;
    }
    if (kind == 2) {
        int first = index + 2;
        // Three more colons after this position mean four values follow the 2, so the first is the
        // colour space. "38:2:1:2:3" has two there and starts with red at once.
        if (colon && s.hasColonAfter(first) && s.hasColonAfter(first + 1) && s.hasColonAfter(first + 2)) {
            ++first; // 38:2:space:R:G:B
        }
        // Too few values for a colour: the rest of the sequence is used up and the colour stays
        // unchanged.
        if (first + 2 >= s.count) {
            return s.count - index - 1;
        }
        const auto channel = [&](int i) { return static_cast<uint8_t>(std::clamp(s.valueOr(i, 0), 0, 255)); };
        color = TerminalColor::rgb(channel(first), channel(first + 1), channel(first + 2));
        return first + 2 - index;
    }
    return 0;
}

// Applies the parameters to the pen from left to right, so "0;1;31" first clears it and then makes
// it bold and red. An omitted parameter counts as 0. The pen affects what is written later, not
// the text already on screen.
void TerminalEngine::selectGraphicRendition(const vt::ControlSequence &s) {
    TerminalCell &pen = screen_.pen();
    for (int i = 0; i < s.count; ++i) {
        const int p = s.valueOr(i, 0);
        switch (p) {
        case 0:
            pen = TerminalCell{};
            break;
        case 1:
            setFlag(pen.attrs, CellAttr::Bold, true);
            break;
        case 2:
            setFlag(pen.attrs, CellAttr::Faint, true);
            break;
        case 3:
            setFlag(pen.attrs, CellAttr::Italic, true);
            break;
        case 4: {
            // A plain 4 is a single underline, while 4:0 takes the underline away, 4:2 is double,
            // and styles above 3 are cut to 3.
            int style = 1;
            if (s.hasColonAfter(i)) {
                style = std::clamp(s.valueOr(i + 1, 1), 0, 3);
                ++i;
            }
            setField(pen.attrs, CellAttr::UnderlineMask, CellAttr::UnderlineShift, style);
            break;
        }
        case 5:
            setFlag(pen.attrs, CellAttr::Blink, true);
            break;
        case 7:
            setFlag(pen.attrs, CellAttr::Reverse, true);
            break;
        case 8:
            setFlag(pen.attrs, CellAttr::Conceal, true);
            break;
        case 9:
            setFlag(pen.attrs, CellAttr::Strike, true);
            break;
        case 21:
            setField(pen.attrs, CellAttr::UnderlineMask, CellAttr::UnderlineShift, 2);
            break;
        case 22:
            // Normal intensity ends both bold and faint.
            setFlag(pen.attrs, CellAttr::Bold, false);
            setFlag(pen.attrs, CellAttr::Faint, false);
            break;
        case 23:
            setFlag(pen.attrs, CellAttr::Italic, false);
            break;
        case 24:
            setField(pen.attrs, CellAttr::UnderlineMask, CellAttr::UnderlineShift, 0);
            break;
        case 25:
            setFlag(pen.attrs, CellAttr::Blink, false);
            break;
        case 27:
            setFlag(pen.attrs, CellAttr::Reverse, false);
            break;
        case 28:
            setFlag(pen.attrs, CellAttr::Conceal, false);
            break;
        case 29:
            setFlag(pen.attrs, CellAttr::Strike, false);
            break;
        case 38:
            i += selectColor(s, i, pen.fg);
            break;
        case 39:
            pen.fg = {};
            break;
        case 48:
            i += selectColor(s, i, pen.bg);
            break;
        case 49:
            pen.bg = {};
            break;
        case 58: {
            // The underline's colour: read whole, so its numbers are never
            // taken for attributes, and not kept.
            TerminalColor ignored;
            i += selectColor(s, i, ignored);
            break;
        }
        default:
            // The second number of each range is the last that fits: 13 picks font 3, 33 the text
            // colour 3, 94 the text colour 94 - 90 + 8 = 12, and 102 the background 10.
            if (p >= 10 && p <= 19) {
                setField(pen.attrs, CellAttr::FontMask, CellAttr::FontShift, p - 10);
            } else if (p >= 30 && p <= 37) {
                pen.fg = TerminalColor::indexed(static_cast<uint8_t>(p - 30));
            } else if (p >= 40 && p <= 47) {
                pen.bg = TerminalColor::indexed(static_cast<uint8_t>(p - 40));
            } else if (p >= 90 && p <= 97) {
                pen.fg = TerminalColor::indexed(static_cast<uint8_t>(p - 90 + 8));
            } else if (p >= 100 && p <= 107) {
                pen.bg = TerminalColor::indexed(static_cast<uint8_t>(p - 100 + 8));
            }
            break;
        }
        // Sub-parameters nobody asked for belong to the parameter before.
        while (s.hasColonAfter(i) && i + 1 < s.count) {
            ++i;
        }
    }
}

// For answers to a program's queries, which feedWithoutReplies suppresses. They go to the reply
// handler if there is one, otherwise the same way as user input.
void TerminalEngine::reply(const std::string &text) {
    if (dropOutput_) {
        return;
    }
    if (handlers_.reply) {
        handlers_.reply(text.data(), text.size());
    } else if (handlers_.output) {
        handlers_.output(text.data(), text.size());
    }
}

// For what the user does, which dropOutput_ does not hold back.
void TerminalEngine::send(const std::string &bytes) {
    if (handlers_.output && !bytes.empty()) {
        handlers_.output(bytes.data(), bytes.size());
    }
}

// --- parser events ---

void TerminalEngine::execute(char control) {
    switch (control) {
    case '\a':
        if (handlers_.bell) {
            handlers_.bell();
        }
        return;
    case '\b':
        if (col_ > 0) {
            // After a full row the cursor is on the last column with a wrap pending, so a
            // backspace goes to the column before it and the wrap is called off.
            --col_;
        }
        pendingWrap_ = false;
        break;
    case '\t':
        tab(1, +1);
        break;
    case '\n':
    case '\v':
    case '\f':
        lineFeed();
        if (newlineMode_) {
            col_ = 0;
            pendingWrap_ = false;
        }
        break;
    case '\r':
        col_ = 0;
        pendingWrap_ = false;
        break;
    case 0x0e:
        shiftedIn_ = 1;
        return;
    case 0x0f:
        shiftedIn_ = 0;
        return;
    default:
        return;
    }
    last_.repeatable = false;
}

void TerminalEngine::escape(std::string_view intermediates, char final) {
    if (intermediates.size() == 1) {
        const char which = intermediates[0];
        if (which == '#') {
            switch (final) {
            case '3':
                setLineWidth(LineInfo::DoubleWidth | LineInfo::DoubleHeightTop);
                break;
            case '4':
                setLineWidth(LineInfo::DoubleWidth | LineInfo::DoubleHeightBottom);
                break;
            case '5':
                setLineWidth(0);
                break;
            case '6':
                setLineWidth(LineInfo::DoubleWidth);
                break;
            case '8':
                alignmentTest();
                break;
            default:
                break;
            }
        } else if (which >= '(' && which <= '+') {
            // The characters "(" to "+" name slots 0 to 3 of charsets_. A set that is not known
            // becomes plain ASCII, so text stays readable.
            const Charset charset = final == '0'   ? Charset::LineDrawing
                                    : final == 'A' ? Charset::British
                                                   : Charset::Ascii;
            charsets_[static_cast<size_t>(which - '(')] = charset;
        }
        return;
    }
    if (!intermediates.empty()) {
        return;
    }
    switch (final) {
    case '7':
        saveCursor(screenSaved());
        return;
    case '8':
        restoreCursor(screenSaved());
        break;
    case 'D':
        lineFeed();
        break;
    case 'E':
        lineFeed();
        col_ = marginLeft();
        pendingWrap_ = false;
        break;
    case 'M':
        reverseLineFeed();
        break;
    case 'H':
        if (col_ < static_cast<int>(tabStops_.size())) {
            tabStops_[static_cast<size_t>(col_)] = 1;
        }
        return;
    case 'V':
        protectedPen_ = true;
        guardedAreas_ = true;
        return;
    // Ends protection for new text only. guardedAreas_ stays on, so erases remain selective and
    // what was written as protected keeps its meaning.
    case 'W':
        protectedPen_ = false;
        return;
    case 'c':
        reset();
        break;
    case '=':
    case '>':
        applicationKeypad_ = final == '=';
        return;
    default:
        return;
    }
    last_.repeatable = false;
}

// Handles sequences in layers: SGR and REP first, then those with an intermediate character, then
// those with a leader such as "?", and last the plain ones. A later layer relies on the earlier
// ones having returned; without that, a private "h" would set ANSI modes.
void TerminalEngine::controlSequence(const vt::ControlSequence &s) {
    const int n = s.atLeastOne(0);
    const bool selective = s.leader == '?';
    // Returns before last_.repeatable is cleared, so a program can print a character, change the
    // colours and then repeat it with REP.
    if (s.final == 'm' && s.leader == 0 && s.intermediateCount == 0) {
        selectGraphicRendition(s);
        clampCursor();
        return;
    }
    if (s.final == 'b' && s.leader == 0 && s.intermediateCount == 0) {
        repeatLastCharacter(n);
        return;
    }
    last_.repeatable = false;
    if (s.intermediateCount == 1) {
        switch (s.intermediate) {
        case ' ':
            if (s.final == 'q') {
                const int style = s.valueOr(0, 1);
                // Styles come in pairs of blinking and steady: 1 and 2 are the block, 3 and 4 the
                // underline, 5 and 6 the bar. Odd numbers blink, and 0 means the blinking block.
                screen_.setCursorShape(style <= 2   ? TerminalCursor::Shape::Block
                                       : style <= 4 ? TerminalCursor::Shape::Underline
                                                    : TerminalCursor::Shape::Bar);
                screen_.setCursorBlink(style == 0 || style % 2 == 1);
            } else if (s.final == '@') {
                scroll(CellRect{top_, bottom_, marginLeft(), marginRight()}, 0, n);
            } else if (s.final == 'A') {
                scroll(CellRect{top_, bottom_, marginLeft(), marginRight()}, 0, -n);
            }
            break;
        case '"':
            if (s.final == 'q') {
                // Here 1 turns protection on for new text and other values turn it off. Either way
                // plain erases stop being selective, and a program must ask for selective ones.
                protectedPen_ = s.valueOr(0, 0) == 1;
                guardedAreas_ = false;
            }
            break;
        case '$':
            if (s.final == 'p' && (s.leader == 0 || s.leader == '?')) {
                answerModeRequest(s.valueOr(0, 0), s.leader == '?');
            }
            break;
        case '!':
            if (s.final == 'p') {
                softReset();
            }
            break;
        default:
            break;
        }
        clampCursor();
        return;
    }
    if (s.intermediateCount > 1) {
        return;
    }
    const int originRow = originMode_ ? top_ : 0;
    const int originCol = originMode_ ? marginLeft() : 0;
    if (s.leader == '?') {
        if (s.final == 'n' && s.valueOr(0, 0) == 6) {
            // DECXCPR: the cursor report with its page, always the first.
            reply("\x1b[?" + std::to_string(row_ - originRow + 1) + ';' + std::to_string(col_ - originCol + 1) + ";1R");
        } else if (s.final == 'h' || s.final == 'l') {
            for (int i = 0; i < s.count; ++i) {
                setPrivateMode(s.valueOr(i, 0), s.final == 'h');
            }
        } else if (s.final == 'J') {
            eraseInDisplay(s.valueOr(0, 0), selective);
        } else if (s.final == 'K') {
            eraseInLine(s.valueOr(0, 0), selective);
        }
        clampCursor();
        return;
    }
    if (s.leader == '>') {
        if (s.final == 'c') {
            reply("\x1b[>0;100;0c");
        } else if (s.final == 'q' && s.valueOr(0, 0) == 0) {
            reply("\x1bP>|Korvane(" KORVANE_VERSION ")\x1b\\");
        }
        return;
    }
    if (s.leader == '=') {
        // DA3, the unit's id: xterm's, all zeros.
        if (s.final == 'c' && s.valueOr(0, 0) == 0) {
            reply("\x1bP!|00000000\x1b\\");
        }
        return;
    }
    if (s.leader != 0) {
        return;
    }
    switch (s.final) {
    case '@':
        pendingWrap_ = false;
        // Cells pushed beyond the right margin, or the row's end when margins are off, are lost.
        scroll(CellRect{row_, row_ + 1, col_, leftRightMarginMode_ ? marginRight() : rowWidth(row_)}, 0, -n);
        break;
    case 'A':
        // From inside the region the cursor stops at its first row; from outside it can go on to
        // the screen's edge, where moveTo holds it. The downward move works the same way.
        moveTo(row_ >= top_ && row_ < bottom_ ? std::max(row_ - n, top_) : row_ - n, col_);
        break;
    case 'B':
        moveTo(row_ >= top_ && row_ < bottom_ ? std::min(row_ + n, bottom_ - 1) : row_ + n, col_);
        break;
    case 'C':
        moveTo(row_, col_ + n);
        break;
    case 'D':
        moveTo(row_, col_ - n);
        break;
    case 'E':
        moveTo(row_ + n, 0);
        break;
    case 'F':
        moveTo(row_ - n, 0);
        break;
    case 'G':
    case '`':
        moveTo(row_, s.valueOr(0, 1) - 1 + originCol);
        break;
    case 'H':
    case 'f':
        moveTo(s.valueOr(0, 1) - 1 + originRow, s.valueOr(1, 1) - 1 + originCol);
        break;
    case 'I':
        tab(n, +1);
        break;
    case 'J':
        eraseInDisplay(s.valueOr(0, 0), false);
        break;
    case 'K':
        eraseInLine(s.valueOr(0, 0), false);
        break;
    case 'L':
        // Lines are inserted by scrolling the part of the region from the cursor's row down, which
        // pushes lines out at the region's bottom. Outside the region nothing happens. Deleting
        // lines is the same with the sign turned.
        if (row_ >= top_ && row_ < bottom_) {
            scroll(CellRect{row_, bottom_, marginLeft(), marginRight()}, -n, 0);
        }
        break;
    case 'M':
        if (row_ >= top_ && row_ < bottom_) {
            scroll(CellRect{row_, bottom_, marginLeft(), marginRight()}, n, 0);
        }
        break;
    case 'P':
        pendingWrap_ = false;
        scroll(CellRect{row_, row_ + 1, col_, leftRightMarginMode_ ? marginRight() : rowWidth(row_)}, 0, n);
        break;
    case 'S':
        scroll(CellRect{top_, bottom_, marginLeft(), marginRight()}, n, 0);
        break;
    case 'T':
        // With several parameters this final letter is xterm's request for highlight mouse
        // tracking and not a scroll.
        if (s.count <= 1) {
            scroll(CellRect{top_, bottom_, marginLeft(), marginRight()}, -n, 0);
        }
        break;
    case 'X':
        eraseCharacters(n);
        break;
    case 'Z':
        tab(n, -1);
        pendingWrap_ = false;
        break;
    case 'a':
        moveTo(row_, col_ + n);
        break;
    case 'c':
        if (s.valueOr(0, 0) == 0) {
            reply("\x1b[?1;2c");
        }
        break;
    case 'd':
        moveTo(s.valueOr(0, 1) - 1 + originRow, col_);
        break;
    case 'e':
        moveTo(row_ + n, col_);
        break;
    case 'g':
        // 0 takes away the stop in the cursor's column, and 3 or 5 all of them, after which a tab
        // runs to the row's end.
        if (s.valueOr(0, 0) == 0 && col_ < static_cast<int>(tabStops_.size())) {
            tabStops_[static_cast<size_t>(col_)] = 0;
        } else if (s.valueOr(0, 0) == 3 || s.valueOr(0, 0) == 5) {
            std::fill(tabStops_.begin(), tabStops_.end(), 0);
        }
        break;
    case 'h':
    case 'l':
        for (int i = 0; i < s.count; ++i) {
            setAnsiMode(s.valueOr(i, 0), s.final == 'h');
        }
        break;
    case 'n':
        if (s.valueOr(0, 0) == 5) {
            reply("\x1b[0n");
        } else if (s.valueOr(0, 0) == 6) {
            reply("\x1b[" + std::to_string(row_ - originRow + 1) + ';' + std::to_string(col_ - originCol + 1) + 'R');
        }
        break;
    case 'r':
        setScrollRegion(s.valueOr(0, 1) - 1, s.valueOr(1, 0));
        break;
    case 's':
        // The same sequence means two things: it sets margins while mode 69 is on and saves the
        // cursor otherwise.
        if (leftRightMarginMode_) {
            setLeftRightMargins(s.valueOr(0, 1) - 1, s.valueOr(1, 0));
        } else {
            saveCursor(screenSaved());
        }
        break;
    case 'u':
        restoreCursor(screenSaved());
        break;
    default:
        break;
    }
    // restoreCursor fits the position to the screen alone. Here it is also fitted to a
    // double-width row or, in origin mode, to the region.
    clampCursor();
}

void TerminalEngine::command(int number, std::string_view text, bool cut, bool bell) {
    if (number == 4 || (number >= 10 && number <= 12)) {
        answerColorQuery(number, text, bell);
        return;
    }
    if (number == 0 || number == 2) {
        // A long title is cut, at a character boundary, rather than lost.
        if (text.size() > kMaxTitleLength) {
            size_t end = kMaxTitleLength;
            // Bytes of the form 10xxxxxx continue a UTF-8 character. If the first byte to be left
            // out is one of them, the cut would split a character, so it moves back to that
            // character's first byte.
            while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) {
                --end;
            }
            text = text.substr(0, end);
        }
        title_.assign(text);
        if (handlers_.title) {
            handlers_.title(title_);
        }
    } else if (number == 7 && handlers_.directory && !cut) {
        // Part of a path is no directory.
        handlers_.directory(std::string(text));
    }
}

// Answers each "?" of a colour query as xterm does, from the colours on
// screen, ended as the query was; colours the program sets are not taken.
// "4;index;?" pairs ask for palette entries; from 10, each further item asks
// for the next of the text, background and cursor colours.
void TerminalEngine::answerColorQuery(int number, std::string_view text, bool bell) {
    const char *end = bell ? "\a" : "\x1b\\";
    // In reverse video the default colours change places on screen, and the answer gives them as
    // they are seen.
    const QRgb foreground = reverseVideo_ ? colors_.defaultBackground() : colors_.defaultForeground();
    const QRgb background = reverseVideo_ ? colors_.defaultForeground() : colors_.defaultBackground();
    // Takes the part up to the next semicolon off the front of text. After the last part text is
    // empty, which ends the loops below.
    const auto next = [&text]() {
        const size_t at = text.find(';');
        const std::string_view item = text.substr(0, at);
        text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
        return item;
    };
    if (number == 4) {
        while (!text.empty()) {
            const std::string_view index = next();
            const std::string_view value = next();
            int entry = 0;
            for (const char digit : index) {
                // The check on each digit stops the number at 256, long before it could overflow.
                // A bad index ends the whole query: "1;?;300;?" gets an answer for entry 1 and
                // none after that.
                if (digit < '0' || digit > '9' || (entry = entry * 10 + (digit - '0')) > 255) {
                    return;
                }
            }
            if (index.empty()) {
                return;
            }
            if (value == "?") {
                reply("\x1b]4;" + std::to_string(entry) + ';' + colorSpecification(colors_.indexed(entry)) + end);
            }
        }
        return;
    }
    // A query that starts at 10 with "?;?" is answered for 10 and then for 11. An item other than
    // "?" is passed over but still counts as one colour.
    for (int which = number; which <= 12 && !text.empty(); ++which) {
        if (next() == "?") {
            const QRgb color = which == 11 ? background : foreground; // the cursor is drawn in the text's colour
            reply("\x1b]" + std::to_string(which) + ';' + colorSpecification(color) + end);
        }
    }
}

// DECRQSS for the settings xterm reports that this terminal keeps: the
// graphic rendition, the scrolling region, the cursor style and the
// conformance level. The answer is made of numbers only, never of the
// request's text.
void TerminalEngine::statusRequest(std::string_view setting) {
    std::string answer;
    if (setting == "m") {
        answer = graphicRendition() + 'm';
    } else if (setting == "r") {
        // The reverse of setScrollRegion: rows 4 to 9 are kept as 4 and 10 and reported as "5;10".
        answer = std::to_string(top_ + 1) + ';' + std::to_string(bottom_) + 'r';
    } else if (setting == " q") {
        const TerminalCursor cursor = screen_.cursor();
        const int shape = cursor.shape == TerminalCursor::Shape::Block       ? 1
                          : cursor.shape == TerminalCursor::Shape::Underline ? 3
                                                                             : 5;
        // The numbers are those the cursor style sequence takes, with one added if the cursor is
        // steady: a steady bar gives 5 + 1 = 6.
        answer = std::to_string(shape + (cursor.blink ? 0 : 1)) + " q";
    } else if (setting == "\"p") {
        // Level 1, the VT100 the primary attributes name; a level below 2
        // has no 8-bit controls whose use it would state.
        answer = "61\"p";
    } else {
        reply("\x1bP0$r\x1b\\");
        return;
    }
    reply("\x1bP1$r" + answer + "\x1b\\");
}

// The pen as SGR parameters, in xterm's order.
std::string TerminalEngine::graphicRendition() const {
    const TerminalCell &pen = screen_.pen();
    std::string out = "0";
    const int underline = pen.underline();
    const std::pair<bool, const char *> flags[] = {
        {pen.bold(), ";1"},      {pen.faint(), ";2"},      {underline == 1, ";4"}, {pen.blink(), ";5"},
        {pen.reverse(), ";7"},   {pen.concealed(), ";8"},  {pen.italic(), ";3"},   {pen.strike(), ";9"},
        {underline == 2, ";21"}, {underline == 3, ";4:3"},
    };
    for (const auto &[on, parameter] : flags) {
        if (on) {
            out += parameter;
        }
    }
    if (!pen.fg.isDefault()) {
        out += colorParameter(pen.fg, true);
    }
    if (!pen.bg.isDefault()) {
        out += colorParameter(pen.bg, false);
    }
    return out;
}

// --- input encoding ---

void TerminalEngine::key(TerminalKey key, uint8_t modifiers) {
    send(TerminalKeyboard::key(key, modifiers, keyboardModes()));
}

void TerminalEngine::character(char32_t codepoint, uint8_t modifiers) {
    send(TerminalKeyboard::character(codepoint, modifiers));
}

// With bracketed paste on, marks go out before and after the text, even around an empty paste. The
// text itself is passed on unchanged in a call of its own, so one paste can reach the output
// handler in three parts.
void TerminalEngine::paste(std::string_view text) {
    if (bracketedPaste_) {
        send("\x1b[200~");
    }
    if (handlers_.output && !text.empty()) {
        handlers_.output(text.data(), text.size());
    }
    if (bracketedPaste_) {
        send("\x1b[201~");
    }
}

// Mouse reports wait for a program that asked, in the encoding it chose.
void TerminalEngine::mouseMove(int row, int col, uint8_t modifiers) {
    // Movement within a cell is no news. A new cell is remembered whatever the mode, because
    // button reports take their position from here; the caller has to report a move before the
    // click made there.
    if (row == mouseRow_ && col == mouseCol_) {
        return;
    }
    mouseRow_ = row;
    mouseCol_ = col;
    if ((mouseMode_ == MouseMode::Drag && mouseButtons_ != 0) || mouseMode_ == MouseMode::Move) {
        // Motion carries the lowest button held, or none (3).
        const int button = (mouseButtons_ & 1) ? 0 : (mouseButtons_ & 2) ? 1 : (mouseButtons_ & 4) ? 2 : 3;
        // 0x20 marks a report as motion: 32 is a drag with the left button, 35 a move with none
        // held.
        reportMouse(button + 0x20, true, modifiers);
    }
}

void TerminalEngine::mouseButton(int button, bool pressed, uint8_t modifiers) {
    const int before = mouseButtons_;
    if (button >= 1 && button <= 3) {
        // Buttons 1 to 3 are kept as bits 0 to 2, also while no program has asked for reports, so
        // a drag tracked from halfway knows which button is down.
        mouseButtons_ = pressed ? (mouseButtons_ | (1 << (button - 1))) : (mouseButtons_ & ~(1 << (button - 1)));
    }
    // A press of a button held, or a release of one not held, is no change;
    // the wheel's buttons are never held.
    if ((mouseButtons_ == before && button < 4) || mouseMode_ == MouseMode::None) {
        return;
    }
    if (button >= 1 && button <= 3) {
        reportMouse(button - 1, pressed, modifiers);
    } else if (button >= 4 && button <= 7) {
        // Wheel buttons start at 64, so button 4 is sent as 64 and button 5 as 65.
        reportMouse(button - 4 + 0x40, pressed, modifiers);
    }
}

// Builds a report from the remembered position and a code with the modifiers placed above its two
// lowest bits. In encoding 1006 a left press in row 4, column 9 gives ESC [ < 0 ; 10 ; 5 M, and
// its release ends in "m". The other encodings cannot name the button released and send 3 in its
// place.
void TerminalEngine::reportMouse(int code, bool pressed, uint8_t modifiers) {
    const int reported = code | (modifiers << 2);
    const int row = mouseRow_;
    const int col = mouseCol_;
    switch (mouseEncoding_) {
    case 1006:
        send("\x1b[<" + std::to_string(reported) + ';' + std::to_string(col + 1) + ';' + std::to_string(row + 1) +
             (pressed ? 'M' : 'm'));
        return;
    case 1015:
        send("\x1b[" + std::to_string(pressed ? reported : (3 | (modifiers << 2))) + ';' + std::to_string(col + 1) +
             ';' + std::to_string(row + 1) + 'M');
        return;
    case 1005: {
        // Each value as a UTF-8 character.
        std::string out = "\x1b[M";
        // The offset 0x20 keeps values clear of control characters, and positions get one more
        // because they count from 1. Column 100 becomes 133, which takes two bytes in UTF-8.
        for (const int value : {(pressed ? reported : (3 | (modifiers << 2))) + 0x20, col + 0x21, row + 0x21}) {
            out += TerminalKeyboard::character(static_cast<char32_t>(value), KeyModifier::None);
        }
        send(out);
        return;
    }
    default: {
        // One byte each, so positions past 222 stop at the last that fits.
        const auto byte = [](int value) { return static_cast<char>(std::min(value, 0xff)); };
        const std::string out = {'\x1b',
                                 '[',
                                 'M',
                                 byte((pressed ? reported : (3 | (modifiers << 2))) + 0x20),
                                 byte(std::min(col, 0xff - 0x21) + 0x21),
                                 byte(std::min(row, 0xff - 0x21) + 0x21)};
        send(out);
        return;
    }
    }
}

void TerminalEngine::focusChanged(bool focused) {
    if (focusReports_) {
        send(focused ? "\x1b[I" : "\x1b[O");
    }
}

} // namespace korvane
