#include "Services/ProcessCancelToken.h"

#include <fcntl.h>
#include <unistd.h>

namespace korvane {

ProcessCancelToken::ProcessCancelToken() {
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe_[0] = wakePipe_[1] = -1;
    }
}

ProcessCancelToken::~ProcessCancelToken() {
    for (int fd : wakePipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void ProcessCancelToken::cancel() {
    if (cancelled_.exchange(true)) {
        return;
    }
    if (wakePipe_[1] >= 0) {
        // The byte is never read, so the descriptor stays readable for every
        // waiter, now and later.
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(wakePipe_[1], &byte, 1);
    }
}

bool ProcessCancelToken::isCancelled() const {
    return cancelled_.load();
}

} // namespace korvane
