#include "FuzzChunks.h"

#include "terminal/TerminalEngine.h"

#include <cstdio>
#include <cstdlib>

using namespace korvane;

namespace {

[[noreturn]] void fail(const char *what, int row, int col) {
    fprintf(stderr, "%s at %d,%d\n", what, row, col);
    std::abort();
}

// Every wide character has both halves: a continuation follows exactly the
// cells of width 2, and each row has as many cells as the screen is wide.
void checkRows(const TerminalScreen &screen) {
    for (int row = 0; row < screen.rows(); ++row) {
        const auto &cells = screen.liveRow(row).cells;
        if (static_cast<int>(cells.size()) != screen.cols()) {
            fail("row of the wrong width", row, static_cast<int>(cells.size()));
        }
        for (int col = 0; col < screen.cols(); ++col) {
            const bool wide = cells[col].width == 2;
            const bool halfFollows = col + 1 < screen.cols() && cells[col + 1].isContinuation();
            if (wide != halfFollows) {
                fail("wide character without its right half", row, col);
            }
            if (cells[col].isContinuation() && (col == 0 || cells[col - 1].width != 2)) {
                fail("right half without its character", row, col);
            }
        }
    }
}

} // namespace

// Arbitrary program output in arbitrary chunks, with resizes in between: the
// engine neither crashes nor lets the cursor leave the screen, and never
// leaves half a wide character.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::FuzzChunks chunks(data, size);
    TerminalEngine engine(24, 80, 200);
    std::string replies;
    engine.setHandlers({.output = [&](const char *bytes, size_t n) { replies.append(bytes, n); },
                        .title = {},
                        .directory = {},
                        .bell = {},
                        .reply = {}});
    while (!chunks.atEnd()) {
        if (chunks.pick<int>(0, 15) == 0) {
            engine.resize(chunks.pick<int>(1, 60), chunks.pick<int>(1, 200));
        }
        const std::string bytes = chunks.nextBytes();
        engine.feed(bytes.data(), bytes.size());
        const TerminalScreen &screen = engine.screen();
        const auto cursor = screen.cursor();
        if (cursor.row < 0 || cursor.row >= screen.rows() || cursor.col < 0 || cursor.col >= screen.cols()) {
            fprintf(stderr, "cursor %d %d screen %d %d\n", cursor.row, cursor.col, screen.rows(), screen.cols());
            std::abort();
        }
        checkRows(screen);
    }
    return 0;
}
