/*
 * Shortens directory paths for display by text alone, without touching the disk; the status form
 * builds on the two-component tail.
 */
#include "Services/DirTail.h"

#include <QDir>
#include <QStringList>

namespace korvane {

QString dirTail(const QString &path) {
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    if (components.isEmpty()) {
        return path;
    }
    // Three components skip one, so "/a/b/c" gives "b/c"; the maximum keeps a single component
    // from a negative start.
    return components.mid(std::max<qsizetype>(0, components.size() - 2)).join(u'/');
}

QString statusDirectory(const QString &path, const QString &home) {
    const QString tail = dirTail(path);
    if (tail.isEmpty()) {
        return {};
    }
    // "~/home/alice" would name a folder inside the home folder.
    if (!home.isEmpty() && QDir::cleanPath(path) == QDir::cleanPath(home)) {
        return QStringLiteral("~");
    }
    return QStringLiteral("~/") + tail;
}

} // namespace korvane
