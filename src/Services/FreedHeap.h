#pragma once

#include <cstddef>

namespace korvane {

// glibc keeps what a burst of work freed for the allocations to come, in the
// arena of every thread that allocated it: after a terminal's flood, or once
// a session closed, that is megabytes the process holds for nothing. Work that
// passes much memory through says so here; once the burst has ended (less
// than a flood's worth came within one spell), the heap's free pages are
// given back to the system. Main thread only; without an application object
// nothing is scheduled.
//
// Every program built on this library also keeps to a couple of heaps, from
// the first line of its main on: the app and its benchmarks run under one
// policy, set in one place (see FreedHeap.cpp).
class FreedHeap {
public:
    // `bytes` of buffers went through and were freed again.
    static void noteChurn(std::size_t bytes);
    // A large holder of memory went away: give back once things are quiet.
    static void noteRelease();
    // A large holder went away at start-up, before any child is forked: give
    // back now. Freed chunks left in the heap are walked by later
    // allocations, and after a fork every page they touch costs a fault, so
    // launching the first terminals would pay for them again and again.
    static void giveBackNow();
    // How much must pass through before a give-back is planned, and how much
    // within one spell still counts as the burst going on.
    static constexpr std::size_t kBurstBytes = std::size_t(1) << 20;
    static constexpr int kSpellMilliseconds = 500;
};

} // namespace korvane
