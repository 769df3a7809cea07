#pragma once

#include <functional>

namespace korvane {

// The threads our own blocking work runs on: child processes, files,
// uploads. Never Qt's global pool: Qt spreads some painting and image work
// over that pool and waits for it on the main thread, so a login shell that
// takes seconds there would freeze the window, and a quit with it.
class BackgroundWork {
public:
    // Runs `task` on one of the pool's threads, as soon as one is free.
    static void start(std::function<void()> task);

    // Waits until nothing of ours runs any more: for the application's exit,
    // once every process the work waits on has been ended, and for tests.
    static void waitForDone();
};

} // namespace korvane
