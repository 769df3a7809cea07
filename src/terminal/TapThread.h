#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace korvane {

// Runs a tap on a thread of its own: each chunk handed to it is seen there,
// whole and in the order handed, while the thread that reads and draws goes
// on. Destroying it waits for the chunk being seen and drops the rest, so
// once it is gone the tap is never called again.
class TapThread {
public:
    using Tap = std::function<void(QByteArrayView bytes)>;

    explicit TapThread(Tap tap);
    ~TapThread();
    TapThread(const TapThread &) = delete;
    TapThread &operator=(const TapThread &) = delete;

    // Queues `chunk` for the tap; shares its bytes rather than copying them.
    void post(const QByteArray &chunk);

private:
    void run();

    Tap tap_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<QByteArray> queued_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

} // namespace korvane
