#pragma once

#include "Services/ProcessHandle.h"

#include <chrono>
#include <memory>
#include <sys/types.h>

namespace korvane {

// Finds and manages the agent command-line tools. For now it holds the
// process-tree utilities that every owner of a child process uses.
class CLIManager {
public:
    // Terminates a child and everything it started: SIGTERM to every
    // descendant (deepest first), then to the child; `grace` later, SIGKILL to
    // whatever of that is still alive. A descendant that ignores SIGTERM is
    // killed even when the child itself ended in time. Returns once the first
    // pass is done; the escalation runs on a background thread. A handle
    // that is empty or names no process does nothing.
    static void killTree(const std::shared_ptr<ProcessHandle> &child,
                         std::chrono::milliseconds grace = std::chrono::seconds(1));

    // Sends a signal to every descendant of a process, deepest first, at
    // most 20 levels down; callers pass depth 0. A process that is already
    // gone is no error.
    static void killDescendants(pid_t pid, int signalNumber, int depth = 0);
};

} // namespace korvane
