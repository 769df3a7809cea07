#include "Services/RuntimeDirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

namespace {

QString baseFolder() {
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QDir::isAbsolutePath(runtimeDir) && QFileInfo(runtimeDir).isDir()) {
        return runtimeDir + QStringLiteral("/korvane");
    }
    return QStringLiteral("/tmp/korvane-%1").arg(::geteuid());
}

std::optional<QString> refuse(const QString &path, const char *reason) {
    qWarning().noquote() << "Temporary folder" << path << "is not usable:" << reason;
    return std::nullopt;
}

} // namespace

std::optional<QString> privateDirectoryAt(const QString &path) {
    const QByteArray nativePath = QFile::encodeName(path);
    if (::mkdir(nativePath.constData(), 0700) == 0) {
        // The umask may have taken bits we need from a folder we just made.
        ::chmod(nativePath.constData(), 0700);
    } else if (errno != EEXIST) {
        return refuse(path, std::strerror(errno));
    }
    // lstat, not stat: in a shared folder such as /tmp someone else may have
    // put a symbolic link where our folder should be.
    struct stat status {};
    if (::lstat(nativePath.constData(), &status) != 0) {
        return refuse(path, std::strerror(errno));
    }
    if (S_ISLNK(status.st_mode)) {
        return refuse(path, "it is a symbolic link");
    }
    if (!S_ISDIR(status.st_mode)) {
        return refuse(path, "it is not a folder");
    }
    if (status.st_uid != ::geteuid()) {
        return refuse(path, "it belongs to another user");
    }
    if ((status.st_mode & 077) != 0) {
        return refuse(path, "group or others have access to it");
    }
    return path;
}

std::optional<QString> runtimeDirectory() {
    return privateDirectoryAt(baseFolder());
}

} // namespace korvane
