#pragma once

#include <QString>

#include <sys/types.h>

namespace korvane::test {

// True when `pid` no longer runs: gone from /proc, or a zombie waiting for a
// parent that is not ours to reap.
bool processGone(pid_t pid);

// The whole content of a file, or an empty array when it cannot be read.
QByteArray readFile(const QString &path);

} // namespace korvane::test
