#include "FuzzChunks.h"

#include "Services/ANSITextParser.h"

#include <cstdlib>

using namespace korvane;

// A styled transcript never yields more text than it was given.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = fuzz::wholeText(data, size);
    qsizetype length = 0;
    for (const StyledRun &run : ANSITextParser::attributed(text)) {
        length += run.text.size();
    }
    if (length > text.size()) {
        std::abort();
    }
    return 0;
}
