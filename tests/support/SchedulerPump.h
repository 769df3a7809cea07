#pragma once

// Runs a manual clock as the real one goes, for tests whose agents are real
// processes: they read and draw in their own time, and the app's looks at
// their screens must not race ahead of them.
#include "support/ManualScheduler.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <limits>

namespace korvane::test {

// Moves `scheduler` on by the real time that passed, at most 0.1 s a step
// and never past `noLaterThan`, until `done` holds or the (scaled) deadline
// passes; returns whether it held.
inline bool pumpUntil(ManualScheduler &scheduler, const std::function<bool()> &done, int timeoutMs = 30000,
                      double noLaterThan = std::numeric_limits<double>::infinity()) {
    QElapsedTimer step;
    step.start();
    return waitUntil(
        [&] {
            const double next = scheduler.now() + std::min(0.1, double(step.restart()) / 1000.0);
            scheduler.advanceTo(std::min(next, std::max(scheduler.now(), noLaterThan)));
            return done();
        },
        timeoutMs);
}

} // namespace korvane::test
