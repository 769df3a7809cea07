// Every program built on the library keeps to two heaps from the start of its
// main, the app and its benchmarks alike: threads that allocate at the same
// time would otherwise get a heap each, and what a terminal's flood freed in
// them would stay with the process in pieces too small to give back.
#include "support/AddressSanitized.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__) && !defined(KORVANE_ADDRESS_SANITIZED)
// The heaps the allocator keeps, as it lists them.
int heapCount() {
    char *listing = nullptr;
    std::size_t size = 0;
    FILE *stream = ::open_memstream(&listing, &size);
    if (stream == nullptr) {
        return -1;
    }
    ::malloc_info(0, stream);
    std::fclose(stream);
    const int heaps = int(QByteArray(listing, qsizetype(size)).count("<heap nr="));
    std::free(listing);
    return heaps;
}
#endif

} // namespace

TEST(FreedHeap, ThreadsThatAllocateAtOnceShareTwoHeaps) {
#if defined(KORVANE_ADDRESS_SANITIZED) || !defined(__GLIBC__)
    GTEST_SKIP() << "the allocator here is not glibc's";
#else
    constexpr int kThreads = 12;
    std::latch allocated(kThreads);
    std::latch measured(1);
    std::vector<void *> blocks(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            blocks[std::size_t(i)] = std::malloc(4096);
            allocated.count_down();
            measured.wait();
            std::free(blocks[std::size_t(i)]);
        });
    }
    allocated.wait();
    const int heaps = heapCount();
    measured.count_down();
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_GE(heaps, 1);
    EXPECT_LE(heaps, 2);
#endif
}
