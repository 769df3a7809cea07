#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

namespace korvane::test {

// A helper daemon of a test stops with the test process, even when the test
// dies before it can stop the daemon itself.
inline void dieWithParent(QProcess &process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

} // namespace korvane::test
