/*
 * Builds the file path for a device's frame and reads the image back from it.
 */
#include "Services/DeviceFrameFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace korvane {

QString deviceFramePath(const QString &folder, const QString &targetID) {
    QString safe = targetID;
    for (QChar &c : safe) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                             c == u'.' || c == u'-' || c == u'_';
        if (!allowed) {
            c = u'_';
        }
    }
    return folder + QStringLiteral("/korvane-device-") + safe + QStringLiteral(".png");
}

QImage readDeviceFrame(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes the open itself fail on a link, leaving no gap between a check and the
    // open.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    QFile file;
    // Once this succeeds the QFile owns the descriptor and closes it; on failure it is closed by
    // hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    return QImage::fromData(file.readAll(), "PNG");
}

} // namespace korvane
