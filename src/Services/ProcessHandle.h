#pragma once

#include <QMutex>

#include <optional>
#include <sys/types.h>

namespace korvane {

// A child process of ours, shared between the thread that waits for it and
// any thread that may want to signal it. Signals go out only while the child
// has not been reaped: once reaped, its pid may belong to a stranger.
//
// Exactly one owner reaps the child, through reap().
class ProcessHandle {
public:
    explicit ProcessHandle(pid_t pid);
    ProcessHandle(const ProcessHandle &) = delete;
    ProcessHandle &operator=(const ProcessHandle &) = delete;

    pid_t pid() const { return pid_; }

    // True once the child has ended, whether or not it has been reaped yet.
    bool hasExited() const;

    // Sends a signal to the child (false when it is already reaped or the
    // signal could not be sent).
    bool signal(int signalNumber) const;
    // Sends a signal to the child's process group, while the child is not
    // reaped (an unreaped child keeps the group id from being reused).
    bool signalGroup(int signalNumber) const;

    // Reaps the child and returns its wait status; with block false, nullopt
    // while it still runs. After the first success, returns the same status.
    std::optional<int> reap(bool block);

private:
    const pid_t pid_;
    mutable QMutex mutex_;
    std::optional<int> status_;
};

} // namespace korvane
