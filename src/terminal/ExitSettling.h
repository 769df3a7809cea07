#pragma once

namespace korvane {

// What the application does once its event loop has ended, before anything
// is destroyed: every child process that background work started (the login
// shells and probes of the agent-tool detection, model calls, test runs,
// device tools) is ended, and later ones never start, so that nothing the
// exit waits for (the thread pools) waits on a child; then what is left of
// the terminals hung up at quit is settled, and the background work, which
// then waits on nothing, is let finish. Returns as soon as nothing is left,
// and within the terminals' hang-up grace.
void settleBeforeExit();

} // namespace korvane
