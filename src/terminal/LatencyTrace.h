#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace korvane::latency {

// Where a key's way to the screen stands: the key event, its write to the
// pty, the echo read back (on the reader's thread), handed to the main
// thread, through the taps and the engine, the frame asked for, painted.
enum class Mark : uint8_t {
    KeyEvent,
    PtyWrite,
    PtyRead,
    Delivered,
    Tapped,
    Parsed,
    FrameQueued,
    PaintStarted,
    PaintEnded,
    Count
};
constexpr size_t kMarkCount = static_cast<size_t>(Mark::Count);

// Off unless a benchmark switches it on: then a mark is one relaxed load.
extern std::atomic<bool> tracing;

// Nanoseconds on the steady clock of each mark's first passage since the
// last `arm()`; 0 for a mark not passed.
using Marks = std::array<int64_t, kMarkCount>;

void record(Mark mark) noexcept;
inline void mark(Mark m) noexcept {
    if (tracing.load(std::memory_order_relaxed)) {
        record(m);
    }
}
// Forgets every mark, for the next key.
void arm() noexcept;
Marks marks() noexcept;
// The steady clock the marks are on, in nanoseconds.
int64_t now() noexcept;

} // namespace korvane::latency
