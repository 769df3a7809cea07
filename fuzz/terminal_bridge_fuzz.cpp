#include "FuzzChunks.h"

#include "Models/TerminalBridge.h"

#include <cstdlib>

using namespace korvane;

// Title scan and escape stripping of raw terminal output: a found title is
// bounded, and stripping never adds text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = fuzz::wholeText(data, size);
    if (const auto title = TerminalBridge::parseOSCTitle(text); title && title->size() > 2 * 511) {
        std::abort();
    }
    if (TerminalBridge::stripSGR(text).size() > text.size()) {
        std::abort();
    }
    return 0;
}
