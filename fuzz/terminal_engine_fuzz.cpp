#include "FuzzChunks.h"

#include "terminal/TerminalEngine.h"

#include <cstdio>
#include <cstdlib>

using namespace korvane;

// Arbitrary program output in arbitrary chunks, with resizes in between: the
// engine neither crashes nor lets the cursor leave the screen.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::FuzzChunks chunks(data, size);
    TerminalEngine engine(24, 80, 200);
    std::string replies;
    engine.setHandlers({.output = [&](const char *bytes, size_t n) { replies.append(bytes, n); },
                        .title = {},
                        .directory = {},
                        .bell = {}});
    while (!chunks.atEnd()) {
        if (chunks.pick<int>(0, 15) == 0) {
            engine.resize(chunks.pick<int>(1, 60), chunks.pick<int>(1, 200));
        }
        const std::string bytes = chunks.nextBytes();
        engine.feed(bytes.data(), bytes.size());
        const TerminalScreen &screen = engine.screen();
        const auto cursor = screen.cursor();
        if (cursor.row < 0 || cursor.row >= screen.rows() || cursor.col < 0 || cursor.col > screen.cols()) {
            fprintf(stderr, "cursor %d %d screen %d %d\n", cursor.row, cursor.col, screen.rows(), screen.cols());
            std::abort();
        }
    }
    return 0;
}
