#include "FuzzChunks.h"

#include "Services/PytestParser.h"

#include <cstdlib>

using namespace korvane;

// What a test command prints: anything a project's tests or plugins write,
// read for pytest's summary and its verbose result lines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString output = fuzz::wholeText(data, size);
    PytestParser::looksLikePytest(output);
    const PytestParser::Counts counts = PytestParser::parse(output);
    if (counts.passed < 0 || counts.passed > counts.total) {
        std::abort(); // more passed than ran
    }
    const QList<PytestParser::Result> results = PytestParser::criteria(output, counts.passed, counts.total);
    if (results.isEmpty()) {
        std::abort(); // there is always at least one criterion
    }
    return 0;
}
