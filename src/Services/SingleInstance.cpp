#include "Services/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

namespace {

// The one request a later launch makes; the application opens nothing from
// its command line, so there is nothing more to hand over.
constexpr char kShowRequest[] = "show\n";
constexpr int kMaxRequestBytes = 64;
// A socket's path, ended by a line feed, is all the lock file holds.
constexpr qsizetype kMaxAnnouncementBytes = 4096;
// How often a later launch looks again while the running copy starts up.
constexpr int kRetryIntervalMs = 50;

// The settings file as the same file, however it was named: a link to the
// folder or a relative path gives the one lock.
QString settingsIdentity(const QString &preferencesPath) {
    const QFileInfo file(preferencesPath);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? file.absolutePath() : folder) + u'/' + file.fileName();
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A descriptor closed when it goes out of scope.
class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd) : fd_(fd) {}
    ~OwnedDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    OwnedDescriptor(const OwnedDescriptor &) = delete;
    OwnedDescriptor &operator=(const OwnedDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// What the lock file says, read whole: the line the running copy wrote, or
// none while it has not written all of it yet.
std::optional<QByteArray> announcedLine(int fd, bool &tooLong) {
    QByteArray content(kMaxAnnouncementBytes + 1, Qt::Uninitialized);
    ssize_t got = -1;
    do {
        got = ::pread(fd, content.data(), size_t(content.size()), 0);
    } while (got < 0 && errno == EINTR);
    tooLong = false;
    if (got <= 0) {
        return std::nullopt;
    }
    content.truncate(qsizetype(got));
    const qsizetype end = content.indexOf('\n');
    if (end < 0) {
        tooLong = content.size() > kMaxAnnouncementBytes;
        return std::nullopt;
    }
    return content.left(end);
}

} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr) {
        // Removed while the lock is still held, so no new copy's socket is.
        server_->close();
    }
    if (lock_ >= 0) {
        // Nothing listens at the path it names any more.
        (void)::ftruncate(lock_, 0);
        ::close(lock_);
    }
}

QString SingleInstance::lockPath(const QString &preferencesPath) {
    return settingsIdentity(preferencesPath) + QStringLiteral(".lock");
}

QString SingleInstance::socketPath(const QString &folder, const QString &preferencesPath) {
    const QByteArray digest =
        QCryptographicHash::hash(settingsIdentity(preferencesPath).toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder + QStringLiteral("/instance-") + QString::fromLatin1(digest.left(16));
}

SingleInstance::Outcome SingleInstance::claim(const QString &preferencesPath,
                                              const std::optional<QString> &socketFolder,
                                              std::chrono::milliseconds deadline) {
    const QString lockName = lockPath(preferencesPath);
    const int fd = ::open(QFile::encodeName(lockName).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        reason_ = QStringLiteral("%1: %2").arg(lockName, errorText(errno));
        qWarning().noquote()
            << QStringLiteral("Could not take a lock against a second copy (%1); running without one").arg(reason_);
        return Outcome::unavailable;
    }
    // The running copy may hold the lock and not listen yet, or may be
    // ending: look again until the deadline, taking the lock once it is free.
    const QDeadlineTimer until(deadline);
    reason_ = QStringLiteral("it did not say where it listens");
    for (;;) {
        int locked = -1;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked == 0) {
            lock_ = fd;
            reason_.clear();
            // What an earlier copy named is no one's now.
            (void)::ftruncate(lock_, 0);
            if (socketFolder) {
                listen(socketPath(*socketFolder, preferencesPath));
            }
            announce(server_ != nullptr && server_->isListening() ? server_->fullServerName() : QString());
            return Outcome::running;
        }
        if (errno != EWOULDBLOCK) {
            // A file system that keeps no locks guards nothing.
            reason_ = QStringLiteral("%1: %2").arg(lockName, errorText(errno));
            ::close(fd);
            qWarning().noquote()
                << QStringLiteral("Could not take a lock against a second copy (%1); running without one").arg(reason_);
            return Outcome::unavailable;
        }
        const Reach reach = reachRunningCopy(fd);
        if (reach != Reach::retry || until.hasExpired()) {
            ::close(fd);
            return reach == Reach::handedOver ? Outcome::handedOver : Outcome::heldElsewhere;
        }
        QThread::msleep(kRetryIntervalMs);
    }
}

// The lock file lies in the settings folder, where more than this
// application writes: the path in it is only a claim. The request goes there
// only when it is a socket of this user's in a folder no one else may enter,
// reached through that very folder, so no link planted at any step leads it
// somewhere else.
SingleInstance::Reach SingleInstance::reachRunningCopy(int fd) {
    bool tooLong = false;
    const std::optional<QByteArray> line = announcedLine(fd, tooLong);
    if (!line) {
        if (tooLong) {
            reason_ = QStringLiteral("its lock file names no socket");
            return Reach::refused;
        }
        return Reach::retry;
    }
    if (line->isEmpty()) {
        reason_ = QStringLiteral("it listens for no other launch");
        return Reach::refused;
    }
    const QString shown = QString::fromLocal8Bit(*line);
    const qsizetype slash = line->lastIndexOf('/');
    if (!line->startsWith('/') || line->contains('\0') || slash == line->size() - 1) {
        reason_ = QStringLiteral("its lock file names no socket (%1)").arg(shown);
        return Reach::refused;
    }
    const QByteArray folder = slash == 0 ? QByteArray("/") : line->left(slash);
    const QByteArray name = line->mid(slash + 1);
    const QString notPrivate = QStringLiteral("%1 is not a socket of yours in a private folder").arg(shown);

    const OwnedDescriptor directory(::open(folder.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory.get() < 0) {
        if (errno == ENOENT) {
            // The folder of a copy that has not made it yet, or of one that
            // is ending.
            reason_ = QStringLiteral("it did not answer at %1").arg(shown);
            return Reach::retry;
        }
        reason_ = notPrivate;
        return Reach::refused;
    }
    struct stat status {};
    if (::fstat(directory.get(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 077) != 0) {
        reason_ = notPrivate;
        return Reach::refused;
    }
    if (::fstatat(directory.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            reason_ = QStringLiteral("it did not answer at %1").arg(shown);
            return Reach::retry;
        }
        reason_ = notPrivate;
        return Reach::refused;
    }
    if (!S_ISSOCK(status.st_mode) || status.st_uid != ::geteuid()) {
        reason_ = notPrivate;
        return Reach::refused;
    }

    // Through the folder already opened: what the path's folders lead to
    // now does not matter, and inside it only this user can change a thing.
    QLocalSocket socket;
    socket.connectToServer(QStringLiteral("/proc/self/fd/%1/").arg(directory.get()) + QString::fromLocal8Bit(name));
    constexpr int kSocketWaitMs = 1000;
    if (socket.waitForConnected(kSocketWaitMs)) {
        socket.write(kShowRequest);
        if (socket.waitForBytesWritten(kSocketWaitMs)) {
            socket.disconnectFromServer();
            return Reach::handedOver;
        }
    }
    reason_ = QStringLiteral("it did not answer at %1").arg(shown);
    return Reach::retry;
}

void SingleInstance::listen(const QString &path) {
    // A socket left by a copy that died: the lock is ours, so it is no one's.
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        qWarning().noquote() << QStringLiteral("Could not listen at %1 (%2); a second launch will not reach this one")
                                    .arg(path, server_->errorString());
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::takeRequest);
}

void SingleInstance::announce(const QString &address) {
    // An empty line says that this copy listens nowhere: a later launch
    // need not wait for it.
    const QByteArray line = QFile::encodeName(address) + '\n';
    ssize_t written = -1;
    do {
        written = ::pwrite(lock_, line.constData(), size_t(line.size()), 0);
    } while (written < 0 && errno == EINTR);
    if (written != ssize_t(line.size())) {
        qWarning().noquote() << QStringLiteral("Could not say where this copy listens (%1)").arg(errorText(errno));
    }
}

void SingleInstance::takeRequest() {
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A launch says what it wants at once; whatever connects and keeps
        // still would otherwise hold its connection for good.
        QTimer::singleShot(kRequestDeadline, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // Whatever never ends its line within a few bytes is not a launch.
                if (socket->bytesAvailable() > kMaxRequestBytes) {
                    socket->abort();
                }
                return;
            }
            const QByteArray line = socket->readLine(kMaxRequestBytes);
            socket->disconnectFromServer();
            if (line == kShowRequest) {
                emit launchedAgain();
            }
        });
    }
}

} // namespace korvane
