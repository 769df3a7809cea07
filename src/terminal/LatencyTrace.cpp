/*
 * Keeps one atomic time per mark, where 0 means not passed: `record` fills only an empty slot,
 * `arm` empties them and `marks` copies them out.
 */
#include "terminal/LatencyTrace.h"

#include <chrono>

namespace korvane::latency {

std::atomic<bool> tracing{false};

namespace {
std::array<std::atomic<int64_t>, kMarkCount> firstPassage{};
} // namespace

int64_t now() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void record(Mark mark) noexcept {
    int64_t unset = 0;
    // Only the first passage counts: a key's echo, not the frames after it.
    firstPassage[static_cast<size_t>(mark)].compare_exchange_strong(unset, now(), std::memory_order_relaxed);
}

void arm() noexcept {
    for (auto &passage : firstPassage) {
        passage.store(0, std::memory_order_relaxed);
    }
}

Marks marks() noexcept {
    Marks out{};
    // The slots are read one by one, so a mark recorded meanwhile on another thread may be
    // missing.
    for (size_t i = 0; i < kMarkCount; ++i) {
        out[i] = firstPassage[i].load(std::memory_order_relaxed);
    }
    return out;
}

} // namespace korvane::latency
