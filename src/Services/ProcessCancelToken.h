#pragma once

#include <atomic>

namespace korvane {

// Lets one thread stop a child process that another thread is waiting for.
// cancel() may be called from any thread, any number of times; a run that is
// waiting wakes at once. A token stays cancelled for good.
class ProcessCancelToken {
public:
    ProcessCancelToken();
    ~ProcessCancelToken();
    ProcessCancelToken(const ProcessCancelToken &) = delete;
    ProcessCancelToken &operator=(const ProcessCancelToken &) = delete;

    void cancel();
    bool isCancelled() const;

    // A descriptor that becomes readable once the token is cancelled (for
    // poll()); -1 when none could be made, and waiters then check the flag.
    int wakeDescriptor() const { return wakePipe_[0]; }

private:
    std::atomic<bool> cancelled_{false};
    int wakePipe_[2] = {-1, -1};
};

} // namespace korvane
