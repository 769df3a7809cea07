#pragma once

#include <QByteArray>
#include <QString>

namespace korvane {

// Writes `bytes` as the file at `path`, readable and writable by the user
// only. The bytes go to a file beside it that is then renamed into place: a
// failed write leaves no file, and a link planted at the path is replaced,
// never followed.
bool writePrivateFile(const QString &path, const QByteArray &bytes);

} // namespace korvane
