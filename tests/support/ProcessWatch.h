#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace korvane::test {

// True when `pid` no longer runs: gone from /proc, or a zombie waiting for a
// parent that is not ours to reap.
bool processGone(pid_t pid);

// The whole content of a file, or an empty array when it cannot be read.
QByteArray readFile(const QString &path);

// The entries of a NUL-separated list (/proc/PID/cmdline, /proc/PID/environ).
QStringList splitNul(const QByteArray &bytes);

// Writes a script anyone may read and run, replacing the file at `path` in
// one step; false on failure.
bool writeExecutable(const QString &path, const QByteArray &script);

} // namespace korvane::test
