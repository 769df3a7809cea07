#include "Services/ActionScheduler.h"

#include <QTimer>

#include <chrono>

#include <cmath>
#include <limits>

namespace korvane {

double ActionScheduler::secondsNow() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TimerActionScheduler::TimerActionScheduler(QObject *context) : context_(context) {}

void TimerActionScheduler::runAfter(double seconds, std::function<void()> action) {
    if (!context_) {
        return;
    }
    constexpr double maximumMs = std::numeric_limits<int>::max();
    double ms = seconds * 1000.0;
    if (!(ms > 0)) {
        ms = 0; // negative, or not a number at all
    } else if (ms > maximumMs) {
        ms = maximumMs;
    }
    // Precise timers keep the order of work due at the same moment; coarse
    // ones may round two equal delays differently.
    QTimer::singleShot(static_cast<int>(std::llround(ms)), Qt::PreciseTimer, context_.data(), std::move(action));
}

} // namespace korvane
