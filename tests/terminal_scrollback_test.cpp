// The compact scrollback store: whatever goes in comes back cell for cell.
#include "terminal/ScrollbackBuffer.h"

#include <gtest/gtest.h>

#include <random>

using namespace korvane;

namespace {

// A row of random cells: colours of every kind, attributes, wide characters,
// combining marks, and a blank tail (default or coloured).
TerminalRow randomRow(std::mt19937 &random, int cols) {
    // Zero and the space are the two blanks that expectedAfterStorage may strip from the tail of a
    // row.
    static const char32_t kChars[] = {U'a', U'Z', U' ', 0, U'é', U'中', U'😀', U'─', U'ｆ'};
    TerminalRow row;
    row.cells.assign(cols, TerminalCell{});
    // The remainder runs from 0 to cols inclusive, so wholly blank rows and rows written up to the
    // last column can both occur.
    const int written = static_cast<int>(random() % static_cast<unsigned>(cols + 1));
    // Now and then writing starts further in, as after a bare line feed.
    const int first = random() % 3 == 0 ? static_cast<int>(random() % static_cast<unsigned>(written + 1)) : 0;
    for (int col = first; col < written; ++col) {
        TerminalCell cell;
        cell.ch = kChars[random() % std::size(kChars)];
        switch (random() % 3) {
        case 0:
            cell.fg = TerminalColor::indexed(static_cast<uint8_t>(random()));
            break;
        case 1:
            cell.fg = TerminalColor::rgb(static_cast<uint8_t>(random()), 7, static_cast<uint8_t>(random()));
            break;
        default:
            break;
        }
        if (random() % 4 == 0) {
            cell.bg = TerminalColor::indexed(static_cast<uint8_t>(random() % 16));
        }
        cell.attrs = static_cast<uint16_t>(random() & (CellAttr::Bold | CellAttr::Italic | CellAttr::Reverse |
                                                       CellAttr::UnderlineMask | CellAttr::FontMask));
        // A double-width character needs a second column: in a 10-column row it gets width 2 up to
        // column 8, and in column 9 it stays a one-column cell.
        const bool wide = (cell.ch == U'中' || cell.ch == U'😀' || cell.ch == U'ｆ') && col + 1 < cols;
        cell.width = wide ? 2 : 1;
        row.cells[col] = cell;
        // The mark is added after the cell is stored, since storing the cell later would overwrite
        // what setCombining did to it.
        if (random() % 6 == 0 && cell.ch != 0) {
            row.setCombining(col, U"\u0301");
        }
        if (wide) {
            TerminalCell half = cell;
            half.ch = TerminalCell::kWideContinuation;
            half.width = 0;
            half.attrs &= ~CellAttr::HasCombining;
            // Advancing col here steps over the right half, so the next pass cannot overwrite it
            // with a character of its own.
            row.cells[++col] = half;
        }
    }
    row.touch(first, cols);
    row.lineInfo = static_cast<uint8_t>(random() % 2);
    return row;
}

// What a stored row must read back as: trailing blanks without a visible
// attribute become never-written cells.
TerminalRow expectedAfterStorage(TerminalRow row) {
    // The scan runs from the right, and end stops one past the last cell that must survive. For
    // 'a', a bold space and an empty cell, end goes from 3 to 1.
    int end = static_cast<int>(row.cells.size());
    while (end > 0) {
        const TerminalCell &cell = row.cells[end - 1];
        // Bold, italic and the foreground colour do not show on a blank, so they do not keep it. A
        // background, reverse video, any line through or under the cell, or a combining mark does.
        const bool blank =
            (cell.ch == 0 || cell.ch == U' ') && cell.width == 1 && cell.bg.isDefault() &&
            !(cell.attrs & (CellAttr::Reverse | CellAttr::UnderlineMask | CellAttr::Strike | CellAttr::HasCombining));
        if (!blank) {
            break;
        }
        --end;
    }
    row.fill(end, static_cast<int>(row.cells.size()), TerminalCell{});
    return row;
}

TEST(TerminalScrollback, LinesComeBackCellForCell) {
    std::mt19937 random(5);
    ScrollbackBuffer buffer(500);
    std::vector<TerminalRow> rows;
    for (int i = 0; i < 700; ++i) {
        rows.push_back(randomRow(random, 1 + static_cast<int>(random() % 120)));
        buffer.push(rows.back());
    }
    ASSERT_EQ(buffer.size(), 500);
    TerminalRow out;
    for (int i = 0; i < 500; ++i) {
        const TerminalRow expected = expectedAfterStorage(rows[200 + i]);
        const int cols = static_cast<int>(expected.cells.size());
        // The same out row serves lines of many widths, so the comparisons also fail if anything
        // from the previous read is left in it.
        buffer.line(i, cols, out);
        ASSERT_EQ(out.cells, expected.cells) << "line " << i;
        ASSERT_EQ(out.combining, expected.combining) << "line " << i;
        EXPECT_EQ(out.lineInfo, expected.lineInfo);
    }
    // The newest line comes back out last in, first out.
    ASSERT_TRUE(buffer.popNewest(static_cast<int>(rows.back().cells.size()), out));
    EXPECT_EQ(out.cells, expectedAfterStorage(rows.back()).cells);
    EXPECT_EQ(buffer.size(), 499);
}

TEST(TerminalScrollback, NarrowerReadCutsWideCharactersCleanly) {
    TerminalRow row;
    row.cells.assign(6, TerminalCell{});
    const uint32_t wide[] = {U'中', 0};
    // The character covers columns 3 and 4, so a read of 4 columns cuts exactly between its
    // halves.
    row.cells[3] = TerminalCell{wide[0], {}, {}, 0, 2, 0};
    row.cells[4] = TerminalCell{TerminalCell::kWideContinuation, {}, {}, 0, 0, 0};
    row.cells[0].ch = U'a';
    row.touch(0, 6);
    ScrollbackBuffer buffer(10);
    buffer.push(row);
    TerminalRow out;
    buffer.line(0, 4, out); // the wide character's right half does not fit
    ASSERT_EQ(out.cells.size(), 4u);
    EXPECT_EQ(out.cells[0].ch, U'a');
    // Half a character cannot be shown, so its remaining column must read as a default cell.
    EXPECT_EQ(out.cells[3], TerminalCell{});
}

TEST(TerminalScrollback, SmallerLimitKeepsTheNewestLines) {
    ScrollbackBuffer buffer(5);
    // Eight rows, 'a' to 'h', go into five places, which leaves 'd' to 'h' before the limit
    // shrinks.
    for (char32_t c = U'a'; c <= U'h'; ++c) {
        TerminalRow row;
        row.cells.assign(3, TerminalCell{});
        row.cells[0].ch = c;
        row.touch(0, 1);
        buffer.push(row);
    }
    buffer.setLimit(2);
    ASSERT_EQ(buffer.size(), 2);
    TerminalRow out;
    buffer.line(0, 3, out);
    EXPECT_EQ(out.cells[0].ch, U'g');
    buffer.line(1, 3, out);
    EXPECT_EQ(out.cells[0].ch, U'h');
}

} // namespace
