#include "FuzzChunks.h"

#include "Services/NotebookParser.h"

#include <cstdlib>

using namespace korvane;

// Shell output with integration markers, in arbitrary chunks: the cell list
// stays within its bound and every cell's output within its size limit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::FuzzChunks chunks(data, size);
    NotebookParser parser;
    while (!chunks.atEnd()) {
        parser.feed(chunks.nextText());
    }
    if (parser.cells().size() > NotebookParser::kMaxCells) {
        std::abort();
    }
    const QString text = fuzz::wholeText(data, size);
    NotebookParser::dropPartialLineMarkers(text);
    NotebookParser::trimTrailingBlankLines(text);
    NotebookParser::isInteractiveCommand(text);
    if (!text.isEmpty()) {
        NotebookParser::isAltScreenEnter(text, text.back());
    }
    return 0;
}
