/*
 * Forks a program onto a pseudo-terminal of 80 columns by 24 rows and talks to it through the
 * master descriptor. That descriptor is non-blocking, so writing and reading wait in poll, each
 * call under its own deadline. start() hands the descriptor and the process id to the object,
 * whose destructor kills and reaps the child. Output goes straight to the caller's callback and is
 * not kept here.
 */
#include "support/PtyProcess.h"

#include <QDeadlineTimer>

#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace korvane::testing {

namespace {

std::vector<QByteArray> toBytes(const QStringList &texts) {
    std::vector<QByteArray> bytes;
    bytes.reserve(std::size_t(texts.size()));
    for (const QString &text : texts) {
        bytes.push_back(text.toUtf8());
    }
    return bytes;
}

// The result points into the byte arrays' own buffers, so `bytes` must outlive it and stay
// unchanged until the exec. The closing null marks the end of the list for execve.
std::vector<char *> pointers(std::vector<QByteArray> &bytes) {
    std::vector<char *> result;
    for (QByteArray &item : bytes) {
        result.push_back(item.data());
    }
    result.push_back(nullptr);
    return result;
}

} // namespace

std::unique_ptr<PtyProcess> PtyProcess::start(const QString &program, const QStringList &arguments,
                                              const QStringList &environment, const QString &workingDirectory) {
    // Everything the child needs is prepared before the fork.
    std::vector<QByteArray> argBytes = toBytes(QStringList{program} + arguments);
    std::vector<QByteArray> envBytes = toBytes(environment);
    std::vector<char *> argv = pointers(argBytes);
    std::vector<char *> envp = pointers(envBytes);
    const QByteArray programPath = program.toUtf8();
    const QByteArray directory = workingDirectory.toUtf8();

    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    int masterFd = -1;
    const pid_t pid = ::forkpty(&masterFd, nullptr, nullptr, &size);
    if (pid < 0) {
        return nullptr;
    }
    // The child leaves with 126 when the directory cannot be entered and 127 when the exec fails.
    // start() returns an object all the same, so a wrong path shows only as a terminal that
    // closes.
    if (pid == 0) {
        if (::chdir(directory.constData()) != 0) {
            ::_exit(126);
        }
        ::execve(programPath.constData(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::fcntl(masterFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(masterFd, F_SETFL, ::fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<PtyProcess>(new PtyProcess(masterFd, pid));
}

PtyProcess::~PtyProcess() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(masterFd_);
}

bool PtyProcess::write(QByteArrayView bytes) {
    qsizetype done = 0;
    // One deadline covers the whole write, and it counts only while the terminal takes nothing. On
    // false, part of the bytes may already have been sent.
    QDeadlineTimer deadline(10000);
    while (done < bytes.size()) {
        const ssize_t n = ::write(masterFd_, bytes.data() + done, std::size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR) && !deadline.hasExpired()) {
            pollfd fd{masterFd_, POLLOUT, 0};
            ::poll(&fd, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

bool PtyProcess::readUntil(const std::function<void(QByteArrayView)> &onChunk, const std::function<bool()> &done,
                           int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    char buffer[4096];
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        pollfd fd{masterFd_, POLLIN, 0};
        // Waits 200 ms at most, so that done() is asked again even while the child is silent.
        const int ready = ::poll(&fd, 1, int(std::min<qint64>(deadline.remainingTime(), 200)));
        if (ready <= 0) {
            continue;
        }
        const ssize_t n = ::read(masterFd_, buffer, sizeof buffer);
        if (n > 0) {
            onChunk(QByteArrayView(buffer, n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            // Linux reports a closed slave side as the error EIO, so a failed read ends here as
            // well as an end of file.
            return done(); // the child closed the terminal
        }
    }
    return true;
}

} // namespace korvane::testing
