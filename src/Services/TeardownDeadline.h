#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace korvane {

// Bounds the process's last teardown, once the application has quit and its
// own objects are gone. Qt's teardown waits for every host-name lookup still
// running, and a resolver that no longer answers (a machine that slept, a
// dropped route) holds a lookup for its whole timeout, several seconds; the
// quit must not wait on it. Past the deadline the process ends at once with
// the status it would have had.
class TeardownDeadline {
public:
    TeardownDeadline() = default;
    // Disarms the deadline: the teardown finished in time.
    ~TeardownDeadline();
    TeardownDeadline(const TeardownDeadline &) = delete;
    TeardownDeadline &operator=(const TeardownDeadline &) = delete;

    // Starts the clock; call once.
    void arm(int status, std::chrono::milliseconds within);

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::thread watcher_;
};

} // namespace korvane
