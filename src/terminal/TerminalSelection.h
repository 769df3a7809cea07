#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// A place in the whole buffer: line 0 is the oldest scrollback line, the live
// screen follows the scrollback. Columns count cells.
struct TerminalPoint {
    int line = 0;
    int col = 0;
    auto operator<=>(const TerminalPoint &) const = default;
};

// The user's selection over the buffer, made by dragging (cells), a double
// click (words) or a triple click (whole lines). Kept in buffer coordinates so
// it stays on its text while the view scrolls.
class TerminalSelection {
public:
    enum class Unit { Cell, Word, Line };
    // The text of a buffer line, one entry per cell: the character with its
    // combining marks, a space for a blank, empty for the second half of a
    // wide character (so columns line up).
    using LineCells = std::vector<std::u32string>;
    using LineText = std::function<LineCells(int line)>;

    void begin(TerminalPoint at, Unit unit, const LineText &lineText, int cols);
    void extend(TerminalPoint to, const LineText &lineText, int cols);
    void clear() { active_ = false; }

    bool isEmpty() const;
    // The selected span: start inclusive, end exclusive (end.col may be cols).
    std::optional<std::pair<TerminalPoint, TerminalPoint>> range() const;
    bool contains(TerminalPoint point) const;
    // The selected text: trailing blanks of each line dropped, lines joined
    // with line feeds.
    QString text(const LineText &lineText, int cols) const;

    // Cells that belong to a word for double-click selection.
    static bool isWordCharacter(char32_t c);

private:
    std::pair<TerminalPoint, TerminalPoint> span(TerminalPoint a, TerminalPoint b, const LineText &lineText,
                                                 int cols) const;

    bool active_ = false;
    Unit unit_ = Unit::Cell;
    TerminalPoint anchor_;
    TerminalPoint start_;
    TerminalPoint end_;
};

} // namespace korvane
