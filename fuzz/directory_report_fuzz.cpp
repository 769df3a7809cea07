#include "FuzzChunks.h"

#include "Models/TerminalBridge.h"
#include "Models/TerminalViewCoordinator.h"

using namespace korvane;

// The folder a shell reports with OSC 7: any program in the terminal can
// print one, as a file:// address or a plain path, encoded or raw.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    TerminalViewCoordinator::normalizeDirectory(fuzz::wholeText(data, size));
    return 0;
}
