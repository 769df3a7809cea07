#include "FuzzChunks.h"

#include "Services/AgentScreen.h"
#include "Services/ClaudeActivityParser.h"

using namespace korvane;

// An agent's screen text, as read off the terminal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString screen = fuzz::wholeText(data, size);
    ClaudeActivityParser::parse(screen);
    AgentScreen::firstRunQuestion(AgentScreen::read(screen, {screen.left(40)}));
    return 0;
}
