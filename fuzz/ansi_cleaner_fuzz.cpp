/*
 * Feeds one cleaner the input as decoded chunks, then runs the marker removal over the same bytes
 * undivided.
 */
#include "FuzzChunks.h"

#include "Services/ANSICleaner.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::FuzzChunks chunks(data, size);
    ANSICleaner cleaner;
    while (!chunks.atEnd()) {
        cleaner.feed(chunks.nextText());
    }
    ANSICleaner::dropZshPartialLineMarkers(fuzz::wholeText(data, size));
    return 0;
}
