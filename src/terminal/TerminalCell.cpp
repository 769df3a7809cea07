/*
 * Edits a row's cells together with its sorted list of combining marks and its written range.
 * Setting or dropping marks changes the list entry and the cell's HasCombining bit together, so
 * text() searches the list only for cells that carry the bit. resize() clears the cells it cuts
 * off through fill(), which removes their marks as well.
 */
#include "terminal/TerminalCell.h"

#include <algorithm>
#include <cstring>

namespace korvane {

namespace {
template <typename List>
auto findMarks(List &list, int col) {
    // Gives the first entry at or after `col`: with marks at columns 3 and 7, column 5 finds the
    // entry for 7. That serves as a lookup, an insertion point that keeps the order, and a range
    // bound.
    return std::lower_bound(list.begin(), list.end(), col, [](const auto &entry, int c) { return entry.first < c; });
}
} // namespace

const std::u32string *TerminalRow::combiningAt(int col) const {
    if (combining.empty()) {
        return nullptr;
    }
    auto it = findMarks(combining, col);
    return (it != combining.end() && it->first == col) ? &it->second : nullptr;
}

// `col` must be an existing cell. Marks already there are replaced, so a caller that adds one
// passes the whole string.
void TerminalRow::setCombining(int col, std::u32string marks) {
    auto it = findMarks(combining, col);
    if (it != combining.end() && it->first == col) {
        it->second = std::move(marks);
    } else {
        combining.insert(it, {static_cast<uint16_t>(col), std::move(marks)});
    }
    cells[col].attrs |= CellAttr::HasCombining;
}

void TerminalRow::dropCombining(int col) {
    auto it = findMarks(combining, col);
    if (it != combining.end() && it->first == col) {
        combining.erase(it);
    }
    cells[col].attrs &= ~CellAttr::HasCombining;
}

void TerminalRow::fill(int from, int to, const TerminalCell &blank) {
    from = std::max(from, 0);
    to = std::min<int>(to, static_cast<int>(cells.size()));
    if (from >= to) {
        return;
    }
    // Blanking [2, 5) with marks at 1, 3 and 5 removes only the entry for 3.
    if (!combining.empty()) {
        auto first = findMarks(combining, from);
        auto last = findMarks(combining, to);
        combining.erase(first, last);
    }
    // Whole cells at a time: a member-wise fill costs a store per field.
    TerminalCell *cell = cells.data() + from;
    TerminalCell *const stop = cells.data() + to;
    for (; cell < stop; ++cell) {
        std::memcpy(static_cast<void *>(cell), &blank, sizeof blank);
    }
    // With a written range of [4, 20), blanking [0, 20) empties it, [10, 20) leaves [4, 10) and
    // [0, 8) leaves [8, 20). A hole in the middle changes nothing, as the range may contain
    // blanks.
    if (!(blank == TerminalCell{})) {
        touch(from, to);
    } else if (extent > 0 && from <= start && to >= extent) {
        start = extent = 0;
    } else if (extent > 0 && to >= extent && from < extent) {
        extent = static_cast<uint16_t>(from);
    } else if (extent > 0 && from <= start && to > start) {
        start = static_cast<uint16_t>(to);
    }
}

void TerminalRow::resize(int cols, const TerminalCell &blank) {
    const int old = static_cast<int>(cells.size());
    if (cols < old) {
        fill(cols, old, blank);
        cells.resize(cols);
        if (cols > 0 && cells[cols - 1].width == 2) {
            fill(cols - 1, cols, blank);
        }
    } else {
        cells.resize(cols, blank);
        if (!(blank == TerminalCell{})) {
            touch(old, cols);
        }
    }
    // Filling the cut cells with a styled blank can push `extent` out to the old width, so it is
    // brought back here.
    extent = static_cast<uint16_t>(std::min<int>(extent, cols));
    if (start >= extent) {
        start = extent = 0;
    }
}

std::u32string TerminalRow::text() const {
    std::u32string out;
    out.reserve(cells.size());
    for (size_t col = 0; col < cells.size(); ++col) {
        const TerminalCell &cell = cells[col];
        // A wide character gives one code point for two columns, so positions in the text are not
        // column numbers.
        if (cell.isContinuation()) {
            continue;
        }
        out.push_back(cell.ch == 0 ? U' ' : cell.ch);
        if (cell.attrs & CellAttr::HasCombining) {
            if (const std::u32string *marks = combiningAt(static_cast<int>(col))) {
                out += *marks;
            }
        }
    }
    return out;
}

} // namespace korvane
