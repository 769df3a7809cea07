#pragma once

#include <sys/types.h>

namespace korvane {

// Starts a child process that runs `body(argument)` and then execs or exits,
// without copying this process's page tables. A fork of a large application
// copies them and marks every private page copy-on-write, and the
// application then takes a fault for each page it writes until the child has
// exec'd: far more than the child, which only sets up its streams and execs,
// ever needs. Here the child shares our memory, as with vfork, on a stack of
// its own, and the calling thread waits until it has exec'd or exited.
//
// `body` runs with every signal blocked; it lets them through with
// restoreDefaultSignals(), so that none of our handlers runs in it. It may
// make only async-signal-safe calls, must change no memory but its own stack,
// and must not fork or return. Returns the child's pid, or -1 with errno set.
pid_t startChildSharingMemory(int (*body)(void *), void *argument);

// In a child before it execs: every signal's disposition back to the
// default, then none blocked, in that order, so that the program starts as
// from a clean shell and none of our handlers can run in the child.
// Async-signal-safe.
void restoreDefaultSignals();

} // namespace korvane
