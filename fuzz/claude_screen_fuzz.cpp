#include "FuzzChunks.h"

#include "Services/ClaudeActivityParser.h"
#include "Services/ClaudeInputParser.h"

using namespace korvane;

// An agent's screen text, as read off the terminal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString screen = fuzz::wholeText(data, size);
    ClaudeActivityParser::parse(screen);
    ClaudeActivityParser::isTrustPrompt(screen);
    ClaudeInputParser::hasInputBox(screen);
    return 0;
}
