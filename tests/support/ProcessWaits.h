#pragma once

// Polls for the state of processes the test started, with a deadline.

#include "Services/ProcFS.h"

#include <QElapsedTimer>
#include <QFile>

#include <functional>
#include <thread>

namespace korvane::testing {

// Gone, or a zombie that only waits for its parent (in a container the init
// process may never reap orphans).
inline bool processHasEnded(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QList<QByteArray> fields = procfs::statFieldsAfterName(stat.readAll());
    return fields.isEmpty() || fields.first() == "Z" || fields.first() == "X";
}

inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline bool waitUntilEnded(pid_t pid, int timeoutMs = 10000) {
    return waitFor([pid] { return processHasEnded(pid); }, timeoutMs);
}

} // namespace korvane::testing
