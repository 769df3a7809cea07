#pragma once

#include "terminal/TerminalCell.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace korvane {

// Lines that scrolled off the top of the primary screen, oldest first, at most
// `limit()` of them. Each line is one compact block: trailing blanks trimmed,
// attributes as runs, characters as UTF-8, so 10,000 lines of coloured
// output cost a few MiB instead of the 16 bytes per cell of a live row.
class ScrollbackBuffer {
public:
    explicit ScrollbackBuffer(int limit = 10000);

    int size() const { return count_; }
    int limit() const { return limit_; }
    // Keeps the newest lines when the new limit is smaller.
    void setLimit(int limit);
    void clear();

    // Stores a row; the oldest line is dropped when the buffer is full.
    void push(const TerminalRow &row);
    // Decodes line `index` (0 is the oldest) into `out`, `cols` cells wide.
    void line(int index, int cols, TerminalRow &out) const;
    // Removes the newest line into `out`; false when the buffer is empty.
    bool popNewest(int cols, TerminalRow &out);

    // Heap bytes held by the stored lines (for memory accounting).
    size_t storedBytes() const { return storedBytes_; }

private:
    struct Line {
        std::unique_ptr<uint8_t[]> data;
        uint32_t size = 0;
        uint32_t capacity = 0;
    };

    // Encodes into `reuse`'s block when it is big enough and not wastefully
    // so (a full buffer recycles the line it drops), else into a new one.
    void encode(const TerminalRow &row, Line &reuse);
    static void decode(const Line &line, int cols, TerminalRow &out);
    Line &slot(int index) { return ring_[(head_ + index) % ring_.size()]; }
    const Line &slot(int index) const { return ring_[(head_ + index) % ring_.size()]; }

    // Scratch space kept across calls: a line is encoded once per scrolled
    // line, so encoding must not allocate more than the line's own block.
    std::vector<uint8_t> scratchRuns_;
    std::vector<uint8_t> scratchText_;
    std::vector<Line> ring_;
    int head_ = 0;
    int count_ = 0;
    int limit_ = 0;
    size_t storedBytes_ = 0;
};

} // namespace korvane
