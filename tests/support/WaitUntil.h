#pragma once

#include "support/AddressSanitized.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace korvane::test {

// How many times longer than on an idle machine a wait may take here. A wait
// ends as soon as its condition holds, so a long deadline costs nothing when
// things go right; too short a one fails a sound test on a busy machine. The
// sanitizers make everything several times slower, and a run queue longer
// than the machine's cores (CI on two cores running four tests at once)
// stretches every step by about as much.
inline double deadlineScale() {
#if defined(KORVANE_ADDRESS_SANITIZED)
    constexpr double kSanitized = 3.0;
#else
    constexpr double kSanitized = 1.0;
#endif
    constexpr double kMostForLoad = 4.0;
    double load = 0;
    const int cores = std::max(1, QThread::idealThreadCount());
    const double forLoad = ::getloadavg(&load, 1) == 1 ? std::clamp(load / cores, 1.0, kMostForLoad) : 1.0;
    // A pause that waits for nothing (a check that something did not
    // happen) is stretched as well, so the two together are held to a few
    // times: enough for a busy sanitized run, not minutes per pause.
    constexpr double kMost = 8.0;
    return std::min(kSanitized * forLoad, kMost);
}

// A deadline of `idleMs` on an idle machine, stretched for this one.
inline int scaledDeadline(int idleMs) {
    return int(std::min(double(idleMs) * deadlineScale(), 3'600'000.0));
}

// Runs the event loop until `condition` holds or the deadline (scaled as
// above) passes; returns whether it held. For state that changes without a
// signal to wait on. Wait for a condition that stays true once reached (a
// count at least so high, a status seen in a recorded list), never for a
// value that a later step replaces: a busy machine may skip right past it.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs = 20000) {
    QDeadlineTimer deadline(scaledDeadline(timeoutMs));
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

} // namespace korvane::test
