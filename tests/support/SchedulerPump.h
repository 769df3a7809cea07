#pragma once

// Runs a manual clock as the real one goes, for tests whose agents are real
// processes: they read and draw in their own time, and the app's looks at
// their screens must not race ahead of them.
#include "support/ManualScheduler.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

namespace korvane::test {

// Moves `scheduler` on by the real time that passed, at most 0.1 s a step,
// until `done` holds or the (scaled) deadline passes; returns whether it
// held.
inline bool pumpUntil(ManualScheduler &scheduler, const std::function<bool()> &done, int timeoutMs = 30000) {
    QElapsedTimer step;
    step.start();
    return waitUntil(
        [&] {
            scheduler.advanceTo(scheduler.now() + std::min(0.1, double(step.restart()) / 1000.0));
            return done();
        },
        timeoutMs);
}

} // namespace korvane::test
