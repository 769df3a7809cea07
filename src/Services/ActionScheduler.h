#pragma once

#include <QPointer>

#include <functional>

class QObject;

namespace korvane {

// Runs one-shot work a number of seconds from now, on the thread that
// scheduled it. Work due at the same moment runs in the order it was
// scheduled. Tests substitute a clock of their own so long timelines run
// without waiting.
class ActionScheduler {
public:
    virtual ~ActionScheduler() = default;
    // A delay of zero or less means "on the next turn of the event loop".
    virtual void runAfter(double seconds, std::function<void()> action) = 0;
    // Seconds on the clock the work runs by, from an arbitrary start: waits
    // of the work it runs count this time. The monotonic wall clock unless a
    // test's clock stands in for it.
    virtual double secondsNow() const;
};

// The event-loop clock: precise single-shot timers bound to a context object,
// so pending work is dropped together with its owner. Delays beyond the
// timer's range (about 24 days) are cut to that range.
class TimerActionScheduler final : public ActionScheduler {
public:
    explicit TimerActionScheduler(QObject *context);
    void runAfter(double seconds, std::function<void()> action) override;

private:
    QPointer<QObject> context_;
};

} // namespace korvane
