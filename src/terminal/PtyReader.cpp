/*
 * Moves terminal output from a non-blocking descriptor to its owner through a locked inbox. The
 * reader thread waits for room, polls the descriptor together with an eventfd, drains what is
 * there and calls the wake function unless an earlier wake is still pending. take() empties the
 * inbox and allows the next wake. stop() both notifies the condition variable and writes to the
 * eventfd, since the thread may be asleep on either.
 */
#include "terminal/PtyReader.h"

#include "terminal/LatencyTrace.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace korvane {

namespace {
// Read per pass: as much as the kernel has, up to this, goes into the inbox
// at once.
constexpr size_t kReadChunkSize = 65536;
} // namespace

PtyReader::Drained PtyReader::drain(int fd, char *into, size_t room) {
    Drained result;
    // Filling the room exactly leaves `ended` false even if the output is over; the next drain
    // finds that out.
    while (result.filled < room) {
        const ssize_t n = ::read(fd, into + result.filled, room - result.filled);
        if (n > 0) {
            result.filled += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // EAGAIN: nothing more now. End of file or EIO: every holder of the
        // terminal's other side is gone.
        result.ended = !(n < 0 && errno == EAGAIN);
        break;
    }
    return result;
}

PtyReader::PtyReader(int fd, std::function<void()> wake) : fd_(fd), wake_(std::move(wake)) {
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started only once stopFd_ is set, because run() reads it at once.
    thread_ = std::thread([this] { run(); });
}

PtyReader::~PtyReader() {
    stop();
    if (stopFd_ >= 0) {
        ::close(stopFd_);
    }
}

void PtyReader::stop() {
    {
        std::lock_guard locker(lock_);
        stopping_ = true;
    }
    roomFreed_.notify_all();
    if (stopFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

QByteArray PtyReader::take(bool *ended) {
    QByteArray out;
    {
        std::lock_guard locker(lock_);
        out.swap(inbox_);
        // Cleared under the same lock as the swap, so bytes appended afterwards raise a new wake.
        woken_ = false;
        if (ended) {
            *ended = ended_;
        }
    }
    roomFreed_.notify_all();
    return out;
}

void PtyReader::run() {
    if (stopFd_ < 0) {
        return;
    }
    QByteArray buffer(static_cast<qsizetype>(kReadChunkSize), Qt::Uninitialized);
    for (;;) {
        {
            std::unique_lock locker(lock_);
            // Checked before the read, so the inbox can pass its limit by up to one chunk: from
            // 524287 bytes it can reach 589823.
            roomFreed_.wait(locker, [this] { return stopping_ || inbox_.size() < kInboxLimit; });
            if (stopping_) {
                return;
            }
        }
        pollfd watched[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (watched[1].revents != 0) {
            return;
        }
        const auto [filled, ended] = drain(fd_, buffer.data(), kReadChunkSize);
        if (filled > 0) {
            latency::mark(latency::Mark::PtyRead);
        }
        bool wake = false;
        {
            std::lock_guard locker(lock_);
            inbox_.append(buffer.constData(), static_cast<qsizetype>(filled));
            ended_ = ended;
            // The end is announced even with an empty inbox, or the owner would not hear of it.
            if (!woken_ && (!inbox_.isEmpty() || ended)) {
                woken_ = true;
                wake = true;
            }
        }
        // Called with the lock released, so a wake that calls take() directly does not deadlock.
        if (wake) {
            wake_();
        }
        if (ended) {
            return;
        }
    }
}

} // namespace korvane
