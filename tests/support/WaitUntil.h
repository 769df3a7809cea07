#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace korvane::test {

// Runs the event loop until `condition` holds or the deadline passes; returns
// whether it held. For state that changes without a signal to wait on.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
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
