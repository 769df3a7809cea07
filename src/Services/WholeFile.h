#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvane {

// Every byte of a file, read until its end (also from a pipe); nothing when
// it is missing, is a folder or cannot be read through.
std::optional<QByteArray> readWholeFile(const QString &path);

// Writes `bytes` into a new file at `path` that only its owner may read or
// write (mode 0600). Whatever is at the path is removed first (a symbolic
// link itself, not its target), and the file is then created exclusively
// without following links, so something planted in between makes the write
// fail instead of sending it elsewhere. A failed write leaves no file.
bool writeNewPrivateFile(const QString &path, const QByteArray &bytes);

} // namespace korvane
