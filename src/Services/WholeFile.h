#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvane {

// Every byte of a file, read until its end (also from a pipe); nothing when
// it is missing, is a folder or cannot be read through.
std::optional<QByteArray> readWholeFile(const QString &path);

} // namespace korvane
