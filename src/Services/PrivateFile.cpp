#include "Services/PrivateFile.h"

#include <QFile>
#include <QTemporaryFile>

#include <cstdio>

namespace korvane {

bool writePrivateFile(const QString &path, const QByteArray &bytes) {
    // A temporary file is created new, for the user alone (0600).
    QTemporaryFile aside(path + QStringLiteral(".XXXXXX"));
    if (!aside.open() || aside.write(bytes) != bytes.size() || !aside.flush()) {
        return false;
    }
    // rename() replaces whatever is at the path, a link included, rather
    // than writing through it.
    if (std::rename(QFile::encodeName(aside.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        return false;
    }
    aside.setAutoRemove(false);
    return true;
}

} // namespace korvane
