#include "terminal/ScrollbackBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace korvane {

namespace {

// Bytes that never occur in UTF-8 mark the structure of the cell stream.
constexpr uint8_t kContinuationMark = 0xFF; // right half of a wide character
constexpr uint8_t kCombiningMark = 0xFE;    // next code point joins the previous cell

// Attribute bits worth storing; HasCombining is implied by the cell stream.
constexpr uint16_t kStoredAttrs = static_cast<uint16_t>(~CellAttr::HasCombining);

// `lead` untouched blanks come before the stored cells, which end at
// `cellCount`; a line indented far (as a bare line feed leaves the next one)
// stores only what was written on it.
struct Header {
    uint16_t cellCount;
    uint16_t runCount;
    uint16_t lead;
    uint8_t lineInfo;
};
constexpr size_t kHeaderSize = 7;

struct Run {
    uint16_t start;
    uint16_t attrs;
    TerminalColor fg;
    TerminalColor bg;
};
constexpr size_t kRunSize = 12;
constexpr uint32_t kBlockStep = 32;
static_assert(sizeof(Run) == kRunSize);

bool isTrailingBlank(const TerminalCell &cell) {
    return (cell.ch == 0 || cell.ch == U' ') && cell.width == 1 && cell.bg.isDefault() &&
           (cell.attrs & (CellAttr::Reverse | CellAttr::UnderlineMask | CellAttr::Strike | CellAttr::HasCombining)) ==
               0;
}

char32_t readUtf8(const uint8_t *&p) {
    const uint8_t lead = *p++;
    if (lead < 0x80) {
        return lead;
    }
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t c = lead & (0x3F >> extra);
    while (extra-- > 0) {
        c = (c << 6) | (*p++ & 0x3F);
    }
    return c;
}

} // namespace

ScrollbackBuffer::ScrollbackBuffer(int limit) {
    setLimit(limit);
}

void ScrollbackBuffer::setLimit(int limit) {
    limit = std::max(limit, 0);
    std::vector<Line> kept;
    const int keep = std::min(count_, limit);
    kept.reserve(std::max(limit, 1));
    for (int i = count_ - keep; i < count_; ++i) {
        kept.push_back(std::move(slot(i)));
    }
    for (int i = 0; i < count_ - keep; ++i) {
        storedBytes_ -= slot(i).capacity;
    }
    kept.resize(std::max(limit, 1));
    ring_ = std::move(kept);
    head_ = 0;
    count_ = keep;
    limit_ = limit;
}

void ScrollbackBuffer::clear() {
    for (Line &line : ring_) {
        line = {};
    }
    head_ = 0;
    count_ = 0;
    storedBytes_ = 0;
}

namespace {

uint8_t *writeUtf8(uint8_t *out, char32_t c) {
    if (c < 0x80) {
        *out++ = static_cast<uint8_t>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<uint8_t>(0xC0 | (c >> 6));
        *out++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<uint8_t>(0xE0 | (c >> 12));
        *out++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
    } else {
        c = std::min<char32_t>(c, 0x1FFFFF);
        *out++ = static_cast<uint8_t>(0xF0 | (c >> 18));
        *out++ = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

// Scrolled lines are encoded one per line feed, so the loop writes through
// pointers into scratch space sized for the worst case up front.
void ScrollbackBuffer::encode(const TerminalRow &row, Line &line) {
    int used = std::min<int>(row.extent, static_cast<int>(row.cells.size()));
    const TerminalCell never{};
    while (used > 0 && std::memcmp(&row.cells[used - 1], &never, sizeof never) == 0) {
        --used; // the common case: cells nothing was written to since the line was cleared
    }
    while (used > 0 && isTrailingBlank(row.cells[used - 1])) {
        --used;
    }
    int lead = used > 0 ? std::min<int>(row.start, used) : 0;
    while (lead < used && std::memcmp(&row.cells[lead], &never, sizeof never) == 0) {
        ++lead;
    }
    size_t marks = 0;
    for (const auto &entry : row.combining) {
        marks += entry.second.size();
    }
    const size_t textRoom = static_cast<size_t>(used - lead) * 4 + marks * 5;
    const size_t runRoom = static_cast<size_t>(used - lead) * kRunSize;
    if (scratchText_.size() < textRoom) {
        scratchText_.resize(textRoom);
    }
    if (scratchRuns_.size() < runRoom) {
        scratchRuns_.resize(runRoom);
    }
    uint8_t *text = scratchText_.data();
    uint8_t *runs = scratchRuns_.data();
    size_t runCount = 0;
    // A cell's style is its colours and stored attributes; with HasCombining
    // left out of the run's style, a cell with marks never matches it and
    // takes the careful path.
    uint64_t runColors = 0;
    uint16_t runAttrs = 0;
    const TerminalCell *cells = row.cells.data();
    int col = lead;
    while (col < used) {
        // Most cells are ASCII in the style of the one before: one byte each.
        while (runCount > 0 && col < used) {
            const TerminalCell &cell = cells[col];
            uint64_t colors;
            std::memcpy(&colors, &cell.fg, sizeof colors);
            if (cell.ch >= 0x80 || colors != runColors || cell.attrs != runAttrs) {
                break;
            }
            *text++ = static_cast<uint8_t>(cell.ch);
            ++col;
        }
        if (col >= used) {
            break;
        }
        const TerminalCell &cell = cells[col];
        const uint16_t attrs = cell.attrs & kStoredAttrs;
        uint64_t colors;
        static_assert(offsetof(TerminalCell, bg) == offsetof(TerminalCell, fg) + sizeof(TerminalColor));
        std::memcpy(&colors, &cell.fg, sizeof colors);
        if (runCount == 0 || runAttrs != attrs || runColors != colors) {
            const Run run{static_cast<uint16_t>(col), attrs, cell.fg, cell.bg};
            std::memcpy(runs, &run, kRunSize);
            runs += kRunSize;
            ++runCount;
            runAttrs = attrs;
            runColors = colors;
        }
        if (cell.ch < 0x80) {
            *text++ = static_cast<uint8_t>(cell.ch);
        } else if (cell.isContinuation()) {
            *text++ = kContinuationMark;
            ++col;
            continue;
        } else {
            text = writeUtf8(text, cell.ch);
        }
        if (cell.attrs & CellAttr::HasCombining) {
            if (const std::u32string *cellMarks = row.combiningAt(col)) {
                for (char32_t mark : *cellMarks) {
                    *text++ = kCombiningMark;
                    text = writeUtf8(text, mark);
                }
            }
        }
        ++col;
    }
    const size_t runBytes = static_cast<size_t>(runs - scratchRuns_.data());
    const size_t textBytes = static_cast<size_t>(text - scratchText_.data());
    line.size = static_cast<uint32_t>(kHeaderSize + runBytes + textBytes);
    // Blocks come in steps of kBlockStep bytes and are reused for any line
    // that fits and does not waste most of it: a full buffer recycles its
    // oldest line for every new one, and lines of output vary in length.
    if (!line.data || line.capacity < line.size || line.capacity > 2 * line.size + 4 * kBlockStep) {
        line.capacity = (line.size + kBlockStep - 1) / kBlockStep * kBlockStep;
        line.data = std::make_unique_for_overwrite<uint8_t[]>(line.capacity);
    }
    const Header header{static_cast<uint16_t>(used), static_cast<uint16_t>(runCount), static_cast<uint16_t>(lead),
                        row.lineInfo};
    uint8_t *p = line.data.get();
    std::memcpy(p, &header.cellCount, 2);
    std::memcpy(p + 2, &header.runCount, 2);
    std::memcpy(p + 4, &header.lead, 2);
    p[6] = header.lineInfo;
    p += kHeaderSize;
    if (runBytes > 0) {
        std::memcpy(p, scratchRuns_.data(), runBytes);
        p += runBytes;
    }
    if (textBytes > 0) {
        std::memcpy(p, scratchText_.data(), textBytes);
    }
}

void ScrollbackBuffer::decode(const Line &line, int cols, TerminalRow &out) {
    const uint8_t *p = line.data.get();
    Header header{};
    std::memcpy(&header.cellCount, p, 2);
    std::memcpy(&header.runCount, p + 2, 2);
    std::memcpy(&header.lead, p + 4, 2);
    header.lineInfo = p[6];
    p += kHeaderSize;
    const uint8_t *runBytes = p;
    p += header.runCount * kRunSize;
    const uint8_t *end = line.data.get() + line.size;

    out.cells.assign(cols, TerminalCell{});
    out.combining.clear();
    out.lineInfo = header.lineInfo;
    Run run{};
    int nextRun = 0;
    Run upcoming{};
    if (header.runCount > 0) {
        std::memcpy(&upcoming, runBytes, kRunSize);
    }
    int col = header.lead;
    while (p < end) {
        if (*p == kCombiningMark) {
            ++p;
            const char32_t mark = readUtf8(p);
            if (col > 0 && col - 1 < cols) {
                std::u32string marks;
                if (const std::u32string *existing = out.combiningAt(col - 1)) {
                    marks = *existing;
                }
                marks.push_back(mark);
                out.setCombining(col - 1, std::move(marks));
            }
            continue;
        }
        while (nextRun < header.runCount && upcoming.start <= col) {
            run = upcoming;
            if (++nextRun < header.runCount) {
                std::memcpy(&upcoming, runBytes + nextRun * kRunSize, kRunSize);
            }
        }
        TerminalCell cell;
        cell.attrs = run.attrs;
        cell.fg = run.fg;
        cell.bg = run.bg;
        if (*p == kContinuationMark) {
            ++p;
            cell.ch = TerminalCell::kWideContinuation;
            cell.width = 0;
            if (col > 0 && col - 1 < cols) {
                out.cells[col - 1].width = 2;
            }
        } else {
            cell.ch = readUtf8(p);
        }
        if (col < cols) {
            out.cells[col] = cell;
        }
        ++col;
    }
    out.extent = static_cast<uint16_t>(std::min(col, cols));
    out.start = static_cast<uint16_t>(std::min<int>(header.lead, out.extent));
    if (out.start >= out.extent) {
        out.start = out.extent = 0;
    }
    // A wide character whose right half fell off a narrower screen is blanked.
    if (cols > 0 && out.cells[cols - 1].width == 2) {
        out.fill(cols - 1, cols, TerminalCell{});
    }
}

void ScrollbackBuffer::push(const TerminalRow &row) {
    if (limit_ == 0) {
        return;
    }
    if (count_ == limit_) {
        Line &oldest = slot(0);
        storedBytes_ -= oldest.capacity;
        encode(row, oldest);
        storedBytes_ += oldest.capacity;
        head_ = (head_ + 1) % static_cast<int>(ring_.size());
        return;
    }
    Line &line = slot(count_);
    encode(row, line);
    storedBytes_ += line.capacity;
    ++count_;
}

void ScrollbackBuffer::line(int index, int cols, TerminalRow &out) const {
    if (index < 0 || index >= count_) {
        out.cells.assign(cols, TerminalCell{});
        out.combining.clear();
        out.lineInfo = 0;
        out.start = out.extent = 0;
        return;
    }
    decode(slot(index), cols, out);
}

bool ScrollbackBuffer::popNewest(int cols, TerminalRow &out) {
    if (count_ == 0) {
        return false;
    }
    Line &newest = slot(count_ - 1);
    decode(newest, cols, out);
    storedBytes_ -= newest.capacity;
    newest = {};
    --count_;
    return true;
}

} // namespace korvane
