/*
 * Gathers from the environment the folders and files that tool detection starts from, and maps
 * single paths into folders put in place of others. current() only fills in the fields; a path is
 * redirected when it is passed to placeOf(). The redirections are shared by the whole process
 * under one mutex and are only appended, so the first one that matches a folder wins.
 */
#include "Services/AgentToolPlaces.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace korvane {

namespace {

struct FolderInPlace {
    QString folder;
    QString resolvedFolder;
    QString replacement;
};

// Set by tests before detection runs; read by every detection thread.
QMutex foldersInPlaceLock;
QList<FolderInPlace> foldersInPlace;

// canonicalFilePath() is empty for a folder that does not exist; the cleaned spelling then stands
// in, so two missing folders do not compare equal through empty strings.
QString resolvedOrSame(const QString &folder) {
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(folder) : resolved;
}

} // namespace

AgentToolPlaces AgentToolPlaces::current() {
    AgentToolPlaces places;
    places.home = QDir::homePath();
    const QStringList entries = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        // "." and other relative entries name no fixed place.
        if (QDir::isAbsolutePath(entry)) {
            places.searchPath.append(QDir::cleanPath(entry));
        }
    }
    places.shellVariable = qEnvironmentVariable("SHELL");
    QString cacheHome = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cacheHome.isEmpty() || !QDir::isAbsolutePath(cacheHome)) {
        cacheHome = places.home + QStringLiteral("/.cache");
    }
    places.answersFile = cacheHome + QStringLiteral("/korvane/agent-tools.json");
    return places;
}

QString AgentToolPlaces::placeOf(const QString &path) const {
    const QMutexLocker locker(&foldersInPlaceLock);
    if (foldersInPlace.isEmpty()) {
        return path;
    }
    const QFileInfo file(path);
    const QString folder = QDir::cleanPath(file.path());
    // Only the direct parent is compared: an entry for /usr/bin redirects /usr/bin/x but not
    // /usr/bin/sub/x.
    const QString resolved = resolvedOrSame(folder);
    for (const FolderInPlace &entry : std::as_const(foldersInPlace)) {
        if (folder == entry.folder || resolved == entry.resolvedFolder) {
            return entry.replacement + u'/' + file.fileName();
        }
    }
    return path;
}

void AgentToolPlaces::readFolderElsewhere(const QString &folder, const QString &replacement) {
    const QMutexLocker locker(&foldersInPlaceLock);
    foldersInPlace.append({QDir::cleanPath(folder), resolvedOrSame(folder), QDir::cleanPath(replacement)});
}

} // namespace korvane
