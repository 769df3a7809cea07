/*
 * Keeps one selection as a fixed anchor plus a start and end computed from it. begin() sets the
 * anchor and unit, each extend() recomputes both ends from that anchor through span(), and the
 * query methods read the stored result. Line contents are not kept: the caller passes a LineText
 * function whenever words or text are needed.
 */
#include "terminal/TerminalSelection.h"

#include <QChar>

namespace korvane {

bool TerminalSelection::isWordCharacter(char32_t c) {
    // Zero is what span() gets for a column without a character, so a word also stops at the edge
    // of the line.
    if (c == 0 || c == U' ' || c == U'\t') {
        return false;
    }
    // Paths, URLs, options and e-mail addresses stay whole.
    static constexpr std::u32string_view kInWord = U"-_./~:@%+=?&#,$";
    if (c < 0x80) {
        return QChar::isLetterOrNumber(c) || kInWord.find(c) != std::u32string_view::npos;
    }
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

void TerminalSelection::begin(TerminalPoint at, Unit unit, const LineText &lineText, int cols) {
    active_ = true;
    unit_ = unit;
    anchor_ = at;
    // With Unit::Cell both ends are equal here, so the selection stays empty until extend()
    // reaches another point.
    std::tie(start_, end_) = span(at, at, lineText, cols);
}

void TerminalSelection::extend(TerminalPoint to, const LineText &lineText, int cols) {
    if (!active_) {
        return;
    }
    // Starting from the anchor rather than the old ends lets a drag turn back past its origin and
    // still keep the anchor's word or line whole.
    std::tie(start_, end_) = span(anchor_, to, lineText, cols);
}

std::pair<TerminalPoint, TerminalPoint> TerminalSelection::span(TerminalPoint a, TerminalPoint b,
                                                                const LineText &lineText, int cols) const {
    TerminalPoint from = std::min(a, b);
    TerminalPoint to = std::max(a, b);
    switch (unit_) {
    case Unit::Cell:
        return {from, to};
    case Unit::Line:
        return {{from.line, 0}, {to.line, cols}};
    case Unit::Word: {
        const LineCells first = lineText(from.line);
        const LineCells last = to.line == from.line ? first : lineText(to.line);
        // The second half of a wide character belongs to the word of its first.
        auto charAt = [](const LineCells &cells, int col) -> char32_t {
            while (col > 0 && col < static_cast<int>(cells.size()) && cells[static_cast<size_t>(col)].empty()) {
                --col;
            }
            if (col < 0 || col >= static_cast<int>(cells.size()) || cells[static_cast<size_t>(col)].empty()) {
                return 0;
            }
            return cells[static_cast<size_t>(col)].front();
        };
        // In "ls ~/src x" a click on column 5 walks left to 3 and right to 7, giving the range 3
        // to 8. On a blank neither loop runs and just that cell is taken.
        int startCol = std::clamp(from.col, 0, cols);
        if (isWordCharacter(charAt(first, startCol))) {
            while (startCol > 0 && isWordCharacter(charAt(first, startCol - 1))) {
                --startCol;
            }
        }
        int endCol = std::clamp(to.col, 0, cols);
        if (isWordCharacter(charAt(last, endCol))) {
            while (endCol + 1 < cols && isWordCharacter(charAt(last, endCol + 1))) {
                ++endCol;
            }
        }
        return {{from.line, startCol}, {to.line, std::min(endCol + 1, cols)}};
    }
    }
    return {from, to};
}

bool TerminalSelection::isEmpty() const {
    return !active_ || start_ == end_;
}

std::optional<std::pair<TerminalPoint, TerminalPoint>> TerminalSelection::range() const {
    if (isEmpty()) {
        return std::nullopt;
    }
    return std::pair{start_, end_};
}

bool TerminalSelection::contains(TerminalPoint point) const {
    return !isEmpty() && start_ <= point && point < end_;
}

QString TerminalSelection::text(const LineText &lineText, int cols) const {
    if (isEmpty()) {
        return {};
    }
    QString result;
    for (int line = start_.line; line <= end_.line; ++line) {
        const LineCells cells = lineText(line);
        const int from = line == start_.line ? start_.col : 0;
        // Rows may hold fewer cells than cols, hence the limit by cells.size().
        const int to = std::min(line == end_.line ? end_.col : cols, static_cast<int>(cells.size()));
        std::u32string piece;
        for (int col = from; col < to; ++col) {
            piece += cells[static_cast<size_t>(col)];
        }
        while (!piece.empty() && piece.back() == U' ') {
            piece.pop_back();
        }
        // The line feed goes before each line but the first, so the text has none at its end
        // unless the last line adds nothing: a range ending at column 0 still yields its line
        // feed.
        if (line != start_.line) {
            result += QLatin1Char('\n');
        }
        result += QString::fromStdU32String(piece);
    }
    return result;
}

} // namespace korvane
