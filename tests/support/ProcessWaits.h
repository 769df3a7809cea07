/*
 * Re-evaluates a condition every 5 ms on the calling thread, without running a Qt event loop,
 * until it holds or the scaled deadline passes.
 */
#pragma once

// Polls for the state of processes the test started, with a deadline.

#include "support/ProcessWatch.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>

#include <functional>
#include <thread>

namespace korvane::testing {

inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000) {
    const int deadline = test::scaledDeadline(timeoutMs);
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // Looked at only after the condition, so even a zero timeout evaluates it once.
        if (timer.elapsed() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline bool waitUntilEnded(pid_t pid, int timeoutMs = 10000) {
    return waitFor([pid] { return test::processGone(pid); }, timeoutMs);
}

} // namespace korvane::testing
