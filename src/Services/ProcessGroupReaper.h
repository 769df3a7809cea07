#pragma once

#include <sys/types.h>

namespace korvane {

// Ends the process groups of our running children when the application dies
// without ending them itself (SIGKILL, a crash). Each child already gets the
// parent-death signal, but what it started in its group does not; a tool's
// own children (test runs, servers) would live on.
//
// On first use a small helper process is forked. It holds the read end of a
// pipe whose write end only this process holds, and keeps the list of groups
// registered with it; when the pipe reports end of file (we are gone), it
// kills every group still on the list and exits. Safe from any thread; when
// the helper cannot be started, nothing is watched.
namespace ProcessGroupReaper {

// Puts `group` on the list; call while its leader is our unreaped child.
void watch(pid_t group);
// Takes it off; call before the leader is reaped, so that the number is
// never killed after it may have been given to someone else.
void forget(pid_t group);

} // namespace ProcessGroupReaper

} // namespace korvane
