#include "support/PrivateXvfb.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace korvane::test {

namespace {

// Reads what Xvfb writes to the display descriptor: the number and a line
// feed, once it accepts connections. Empty on failure or after `deadline`.
QByteArray readDisplayNumber(int fd, QDeadlineTimer deadline) {
    QByteArray number;
    while (!number.endsWith('\n')) {
        pollfd ready{fd, POLLIN, 0};
        const int waited = ::poll(&ready, 1, int(std::max<qint64>(0, deadline.remainingTime())));
        if (waited < 0 && errno == EINTR) {
            continue;
        }
        if (waited <= 0) {
            return {};
        }
        char buffer[32];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return {};
        }
        number.append(buffer, got);
    }
    return number.trimmed();
}

} // namespace

PrivateXvfb::PrivateXvfb(QSize screen) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return;
    }
    // Only a copy of the write end is inherited by Xvfb; every other
    // descriptor of ours is closed on exec.
    const int childFd = ::fcntl(pipe[1], F_DUPFD, 10);
    ::close(pipe[1]);
    if (childFd < 0) {
        ::close(pipe[0]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const QByteArray geometry =
        QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height()) + QByteArray("x24");
    const QByteArray fdText = QByteArray::number(childFd);
    const char *argv[] = {"Xvfb", "-displayfd", fdText.constData(), "-screen", "0", geometry.constData(), "-nolisten",
                          "tcp",  nullptr};
    const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(childFd);
    if (spawned != 0) {
        pid_ = 0;
        ::close(pipe[0]);
        return;
    }
    const QByteArray number = readDisplayNumber(pipe[0], QDeadlineTimer(20000));
    ::close(pipe[0]);
    bool isNumber = false;
    number.toInt(&isNumber);
    if (isNumber) {
        display_ = u':' + QString::fromLatin1(number);
    }
}

PrivateXvfb::~PrivateXvfb() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace korvane::test
