#include "support/PrivateXvfb.h"
#include "support/WaitUntil.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvane::test {

namespace {

// The descriptor number Xvfb writes its display number to.
constexpr int kDisplayFd = 3;
constexpr int kStartTimeoutMs = 15000;
constexpr int kStopGraceMs = 3000;

// Reads the display number Xvfb writes once it accepts connections: digits
// and a line feed. Empty when the server died or did not answer in time.
QByteArray readDisplayNumber(int fd) {
    QByteArray number;
    QDeadlineTimer deadline(scaledDeadline(kStartTimeoutMs));
    while (!deadline.hasExpired()) {
        pollfd waitFor{fd, POLLIN, 0};
        const int ready = ::poll(&waitFor, 1, static_cast<int>(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        char chunk[32];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        number.append(chunk, got);
        if (number.contains('\n')) {
            return number.left(number.indexOf('\n')).trimmed();
        }
    }
    return {};
}

bool waitForExit(pid_t pid, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    do {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) {
            return true;
        }
        ::usleep(10000);
    } while (!deadline.hasExpired());
    return false;
}

} // namespace

PrivateXvfb::PrivateXvfb(QSize screen) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return;
    }
    // A copy above the low numbers, so that moving it to kDisplayFd in the
    // child never lands on itself (which would keep close-on-exec set).
    const int writeEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    ::close(ends[1]);
    if (writeEnd < 0) {
        ::close(ends[0]);
        return;
    }

    // Everything the child needs is prepared before fork: between fork and
    // exec only async-signal-safe calls are made.
    const QByteArray geometry =
        QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height()) + QByteArrayLiteral("x24");
    const QByteArray fdArgument = QByteArray::number(kDisplayFd);
    const char *const argv[] = {"Xvfb",      "-displayfd", fdArgument.constData(),
                                "-screen",   "0",          geometry.constData(),
                                "-nolisten", "tcp",        nullptr};
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::setpgid(0, 0);
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        if (::dup2(writeEnd, kDisplayFd) < 0) {
            ::_exit(127);
        }
        ::execvp("Xvfb", const_cast<char *const *>(argv));
        ::_exit(127);
    }
    ::close(writeEnd);
    if (pid < 0) {
        ::close(ends[0]);
        return;
    }
    pid_ = pid;
    const QByteArray number = readDisplayNumber(ends[0]);
    ::close(ends[0]);
    if (number.isEmpty()) {
        stop();
        return;
    }
    display_ = QLatin1Char(':') + QString::fromLatin1(number);
}

PrivateXvfb::~PrivateXvfb() {
    stop();
}

void PrivateXvfb::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    if (!waitForExit(pid_, kStopGraceMs)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    display_.clear();
}

} // namespace korvane::test
