#include "terminal/ExitSettling.h"

#include "Services/BackgroundWork.h"
#include "Services/ClaudeRunner.h"
#include "Services/ProcessRunner.h"
#include "terminal/PtyProcess.h"

#include <chrono>

namespace korvane {

void settleBeforeExit() {
    ProcessRunner::endAllRuns();
    // The model calls end their tools' process groups on their own threads,
    // a short grace after the SIGTERM at most.
    ClaudeRunner::waitForRunsToEnd(std::chrono::seconds(1));
    PtyProcess::settleTerminations();
    // What the background work still does no longer waits on a process.
    BackgroundWork::waitForDone();
}

} // namespace korvane
