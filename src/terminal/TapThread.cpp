#include "terminal/TapThread.h"

#include <pthread.h>

namespace korvane {

TapThread::TapThread(Tap tap) : tap_(std::move(tap)), thread_([this] { run(); }) {}

TapThread::~TapThread() {
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void TapThread::post(const QByteArray &chunk) {
    if (chunk.isEmpty()) {
        return;
    }
    {
        const std::lock_guard guard(lock_);
        queued_.push_back(chunk);
    }
    wake_.notify_one();
}

void TapThread::run() {
    pthread_setname_np(pthread_self(), "korvane-tap");
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !queued_.empty(); });
        if (stopping_) {
            return;
        }
        // Everything queued so far is seen in one go, outside the lock, so
        // the reading side never waits on the tap.
        std::deque<QByteArray> batch;
        batch.swap(queued_);
        guard.unlock();
        for (const QByteArray &chunk : batch) {
            if (stopping_) {
                break;
            }
            tap_(chunk);
        }
        batch.clear();
        guard.lock();
    }
}

} // namespace korvane
