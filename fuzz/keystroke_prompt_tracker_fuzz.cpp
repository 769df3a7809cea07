#include "Services/KeystrokePromptTracker.h"

#include <cstdlib>

using namespace korvane;

// Keystrokes as typed into a terminal: a submitted line is never empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    KeystrokePromptTracker tracker;
    for (size_t i = 0; i < size; ++i) {
        if (const auto line = tracker.feedByte(data[i]); line && line->isEmpty()) {
            std::abort();
        }
    }
    return 0;
}
