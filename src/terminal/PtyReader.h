#pragma once

#include <QByteArray>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

namespace korvane {

// Reads a terminal's output on a thread of its own, so that the kernel's
// small buffer is emptied while the main thread is still busy drawing the
// last batch: a program that prints fast is not held up by our work, only
// by the kernel. What was read waits in an inbox of bounded size (beyond it
// the thread stops reading and the program is held up as before); the owner
// is woken once each time the inbox stops being empty and takes all of it.
class PtyReader {
public:
    // What one drain of a non-blocking descriptor gave.
    struct Drained {
        size_t filled = 0;
        // End of file or an error other than "nothing more now": every
        // holder of the terminal's other side is gone.
        bool ended = false;
    };
    // Reads into `into` until it is full or the descriptor has nothing more
    // now.
    static Drained drain(int fd, char *into, size_t room);

    // Starts reading `fd` (non-blocking). `wake` runs on the reader's thread.
    PtyReader(int fd, std::function<void()> wake);
    ~PtyReader();
    PtyReader(const PtyReader &) = delete;
    PtyReader &operator=(const PtyReader &) = delete;

    // What was read since the last call, in order. `ended` is set once the
    // descriptor reached its end (every holder of the terminal's other side
    // is gone) and everything read before was taken.
    QByteArray take(bool *ended = nullptr);
    // Stops the thread and waits for it; what it read stays to be taken.
    void stop();

    static constexpr qsizetype kInboxLimit = 512 * 1024;

private:
    void run();

    int fd_;
    int stopFd_ = -1;
    std::function<void()> wake_;
    std::mutex lock_;
    std::condition_variable roomFreed_;
    QByteArray inbox_;
    bool ended_ = false;
    bool stopping_ = false;
    bool woken_ = false;
    std::thread thread_;
};

} // namespace korvane
