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

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace korvane {

namespace {

// The one request a later launch makes; the application opens nothing from
// its command line, so there is nothing more to hand over.
constexpr char kShowRequest[] = "show\n";
constexpr int kMaxRequestBytes = 64;

// The settings file as the same file, however it was named: a link to the
// folder or a relative path gives the one lock.
QString settingsIdentity(const QString &preferencesPath) {
    const QFileInfo file(preferencesPath);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? file.absolutePath() : folder) + u'/' + file.fileName();
}

} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr) {
        // Removed while the lock is still held, so no new copy's socket is.
        server_->close();
    }
    if (lock_ >= 0) {
        ::close(lock_);
    }
}

QString SingleInstance::socketPath(const QString &folder, const QString &preferencesPath) {
    const QByteArray digest =
        QCryptographicHash::hash(settingsIdentity(preferencesPath).toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder + QStringLiteral("/instance-") + QString::fromLatin1(digest.left(16));
}

SingleInstance::Outcome SingleInstance::claim(const QStringList &folders, const QString &preferencesPath,
                                              std::chrono::milliseconds deadline) {
    for (const QString &folder : folders) {
        const QString path = socketPath(folder, preferencesPath);
        const QByteArray lockName = QFile::encodeName(path + QStringLiteral(".lock"));
        const int fd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            unavailableReason_ = QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
            continue;
        }
        int locked = -1;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked == 0) {
            lock_ = fd;
            listen(path);
            return Outcome::running;
        }
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return handOver(path, deadline);
        }
        // A file system that keeps no locks guards nothing.
        unavailableReason_ = QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(error)));
    }
    qWarning().noquote() << QStringLiteral("Could not take a lock against a second copy (%1); running without one")
                                .arg(unavailableReason_);
    return Outcome::unavailable;
}

SingleInstance::Outcome SingleInstance::handOver(const QString &path, std::chrono::milliseconds deadline) {
    // The running copy may hold the lock and not listen yet: try until the
    // deadline.
    const QDeadlineTimer until(deadline);
    while (!until.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(int(std::max<qint64>(1, until.remainingTime())))) {
            socket.write(kShowRequest);
            if (socket.waitForBytesWritten(int(std::max<qint64>(1, until.remainingTime())))) {
                socket.disconnectFromServer();
                return Outcome::handedOver;
            }
        }
        QThread::msleep(50);
    }
    return Outcome::notAnswered;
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
