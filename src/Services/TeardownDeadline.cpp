/*
 * A watcher thread waits on a condition variable until the destructor sets done_, or ends the
 * process itself once the time is up.
 */
#include "Services/TeardownDeadline.h"

#include <cstdio>
#include <unistd.h>

namespace korvane {

TeardownDeadline::~TeardownDeadline() {
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        done_ = true;
    }
    finished_.notify_all();
    if (watcher_.joinable()) {
        watcher_.join();
    }
}

void TeardownDeadline::arm(int status, std::chrono::milliseconds within) {
    watcher_ = std::thread([this, status, within] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (finished_.wait_for(lock, within, [this] { return done_; })) {
            return;
        }
        // _exit skips stdio's cleanup, so buffered output is written first.
        std::fflush(nullptr);
        ::_exit(status);
    });
}

} // namespace korvane
