#include "FuzzChunks.h"

#include "Services/ClaudeSessionScanner.h"
#include "Services/ClaudeTranscriptReader.h"

#include <cstdlib>

using namespace korvane;

// Transcript files, the head of one as the session list reads it, and the
// names found beside them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    for (const auto &turn : ClaudeTranscriptReader::parseTurns(bytes)) {
        if (turn.toolCount < 0) {
            std::abort();
        }
    }
    const QString text = fuzz::wholeText(data, size);
    ClaudeSessionScanner::parseHead(text);
    for (const QByteArrayView line : bytes.toByteArray().split('\n')) {
        ClaudeSessionScanner::parseRecord(line);
    }
    ClaudeSessionScanner::projectKey(text);
    ClaudeSessionScanner::isSessionID(text);
    return 0;
}
