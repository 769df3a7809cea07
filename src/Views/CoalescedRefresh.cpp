/*
 * Runs a callback from a single-shot timer: request() arms it for what is left of the interval,
 * and run() restarts the clock before it calls back.
 */
#include "Views/CoalescedRefresh.h"

#include <algorithm>

namespace korvane {

CoalescedRefresh::CoalescedRefresh(std::function<void()> refresh, QObject *parent)
    : QObject(parent), refresh_(std::move(refresh)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &CoalescedRefresh::run);
}

void CoalescedRefresh::request() {
    if (timer_.isActive()) {
        return;
    }
    const qint64 elapsed = sinceLastRun_.isValid() ? sinceLastRun_.elapsed() : kMinIntervalMs;
    // A request 50 ms after the last run waits 70 ms; one after 300 ms, or before any run, waits
    // 0.
    timer_.start(int(std::max<qint64>(0, kMinIntervalMs - elapsed)));
}

void CoalescedRefresh::run() {
    sinceLastRun_.start();
    refresh_();
}

} // namespace korvane
