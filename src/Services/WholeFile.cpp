#include "Services/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

namespace {

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads from `fd` into `bytes` until it is full or the file ends; one byte
// more than fits says the file grew, and the read fails.
bool readExactly(int fd, QByteArray &bytes, QString *why) {
    qsizetype done = 0;
    char extra = 0;
    for (;;) {
        const bool full = done == bytes.size();
        const ssize_t got = full ? ::read(fd, &extra, 1) : ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            *why = errnoText(errno);
            return false;
        }
        if (got == 0) {
            bytes.truncate(done);
            return true;
        }
        if (full) {
            *why = QStringLiteral("changed while it was read");
            return false;
        }
        done += got;
    }
}

} // namespace

bool openRegularFile(QFile &file, const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit, OverLimit, QString *failure) {
    QString why;
    std::optional<QByteArray> result;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = errnoText(errno);
    } else {
        struct stat info {};
        QByteArray bytes;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            why = QStringLiteral("not a regular file");
        } else if (info.st_size > limit) {
            why = QStringLiteral("larger than %1 bytes").arg(limit);
        } else {
            // The file may grow while it is read: never past the limit.
            bytes.resize(qsizetype(info.st_size));
            if (readExactly(fd, bytes, &why)) {
                result = std::move(bytes);
            }
        }
        ::close(fd);
    }
    if (!result && failure != nullptr) {
        *failure = why;
    }
    return result;
}

namespace {

// Writes every byte to `fd`, going on after a short write; false with the
// reason when a write fails or makes no progress.
bool writeEveryByte(int fd, const QByteArray &bytes, QString *why) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *why = errnoText(errno);
            return false;
        }
        if (n == 0) {
            *why = QStringLiteral("only %1 of %2 bytes could be written").arg(written).arg(bytes.size());
            return false;
        }
        written += n;
    }
    return true;
}

// A new file beside `target`, made exclusively under a name of its own;
// -1 with the reason when none could be made.
int createBeside(const QString &target, mode_t mode, QByteArray *created, QString *why) {
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                             QStringLiteral(".korvane-") +
                             QString::number(QRandomGenerator::global()->generate64(), 36);
        *created = QFile::encodeName(name);
        const int fd = ::open(created->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            if (fd < 0) {
                *why = errnoText(errno);
            }
            return fd;
        }
    }
    *why = errnoText(EEXIST);
    return -1;
}

// The path a write goes to: a link's final target, or the path itself.
QString writtenPath(const QString &path, LinkAtPath links) {
    QFileInfo info(path);
    if (links == LinkAtPath::replace || !info.isSymLink()) {
        return path;
    }
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth) {
        info.setFile(info.symLinkTarget());
    }
    return info.filePath();
}

} // namespace

FileWrite writeFileAtomically(const QString &path, const QByteArray &bytes, LinkAtPath links,
                              std::optional<unsigned> mode) {
    const QString target = writtenPath(path, links);
    const QByteArray targetName = QFile::encodeName(target);
    FileWrite result;
    struct stat existing {};
    const bool exists = ::lstat(targetName.constData(), &existing) == 0;
    if (exists && S_ISREG(existing.st_mode) && ::access(targetName.constData(), W_OK) != 0) {
        result.failure = errnoText(errno);
        return result;
    }
    if (exists && S_ISDIR(existing.st_mode)) {
        result.failure = QStringLiteral("a folder is in its place");
        return result;
    }
    QByteArray temporary;
    // Created with the usual bits for a new file, so the umask applies.
    const int fd = createBeside(target, 0666, &temporary, &result.failure);
    if (fd < 0) {
        return result;
    }
    std::optional<mode_t> bits;
    if (mode) {
        bits = mode_t(*mode);
    } else if (exists && S_ISREG(existing.st_mode)) {
        bits = existing.st_mode & 07777;
    }
    bool good = !bits || ::fchmod(fd, *bits) == 0;
    if (!good) {
        result.failure = errnoText(errno);
    }
    good = good && writeEveryByte(fd, bytes, &result.failure);
    if (good && ::fsync(fd) != 0) {
        result.failure = errnoText(errno);
        good = false;
    }
    // A file system may report a failed write only when the file is closed.
    if (::close(fd) != 0 && good) {
        result.failure = errnoText(errno);
        good = false;
    }
    if (good && ::rename(temporary.constData(), targetName.constData()) != 0) {
        result.failure = errnoText(errno);
        good = false;
    }
    if (!good) {
        ::unlink(temporary.constData());
        return result;
    }
    // The rename itself reaches the disk with its folder.
    const int folder =
        ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    result.written = true;
    return result;
}

bool writeNewPrivateFile(const QString &path, const QByteArray &bytes) {
    const QByteArray name = QFile::encodeName(path);
    if (::unlink(name.constData()) != 0 && errno != ENOENT) {
        return false;
    }
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    QString why;
    const bool written = writeEveryByte(fd, bytes, &why);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(name.constData());
        return false;
    }
    return true;
}

} // namespace korvane
