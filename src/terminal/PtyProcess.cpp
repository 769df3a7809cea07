#include "terminal/PtyProcess.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace korvane {

namespace {

// Read per wake-up, then handed on as one chunk (the kernel gives a pty's
// output a few KiB per read, and each chunk costs the taps and the engine a
// fixed amount), then the event loop breathes.
constexpr qsizetype kReadSize = 65536;

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

int exitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// Everything below runs in the forked child, where only async-signal-safe
// calls are allowed: all memory was prepared before the fork.
[[noreturn]] void execChild(const char *program, char *const argv[], char *const envp[], const char *directory,
                            const char *failure, size_t failureLength) {
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) {
            ::signal(sig, SIG_DFL);
        }
    }
    struct termios modes {};
    if (::tcgetattr(STDIN_FILENO, &modes) == 0) {
        modes.c_iflag |= IUTF8; // so line editing erases whole UTF-8 characters
        ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
    if (directory[0] != '\0') {
        [[maybe_unused]] int ignored = ::chdir(directory);
    }
    ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
    ::execve(program, argv, envp);
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, failure, failureLength);
    ::_exit(127);
}

} // namespace

PtyProcess::PtyProcess(QObject *parent) : QObject(parent) {
    killTimer_ = new QTimer(this);
    killTimer_->setSingleShot(true);
    connect(killTimer_, &QTimer::timeout, this, [this] {
        if (isRunning()) {
            hangUpGroups(SIGKILL);
        }
    });
}

PtyProcess::~PtyProcess() {
    if (isRunning()) {
        hangUpGroups(SIGHUP);
        // Nobody is left to report to; reap in the background so no zombie
        // stays, killing what ignores the hang-up.
        std::thread([pid = pid_] {
            for (int i = 0; i < 30; ++i) {
                if (::waitpid(pid, nullptr, WNOHANG) != 0) {
                    return;
                }
                ::usleep(100 * 1000);
            }
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }).detach();
    }
    delete exitNotifier_; // before the descriptor it watches goes
    exitNotifier_ = nullptr;
    if (pidfd_ >= 0) {
        ::close(pidfd_);
    }
    closeMaster();
}

bool PtyProcess::start(const QString &program, const QStringList &arguments, const QStringList &environment,
                       const QString &workingDirectory, int rows, int cols) {
    if (isRunning()) {
        return false;
    }
    const QByteArray programBytes = program.toLocal8Bit();
    std::vector<QByteArray> storage;
    storage.reserve(arguments.size() + environment.size() + 1);
    std::vector<char *> argv;
    storage.push_back(programBytes);
    argv.push_back(storage.back().data());
    for (const QString &argument : arguments) {
        storage.push_back(argument.toLocal8Bit());
        argv.push_back(storage.back().data());
    }
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const QString &entry : environment) {
        storage.push_back(entry.toLocal8Bit());
        envp.push_back(storage.back().data());
    }
    envp.push_back(nullptr);
    const QByteArray directory = workingDirectory.toLocal8Bit();
    const QByteArray failure = "korvane: cannot run " + programBytes + "\r\n";

    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(std::max(rows, 1));
    size.ws_col = static_cast<unsigned short>(std::max(cols, 1));
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        execChild(programBytes.constData(), argv.data(), envp.data(), directory.constData(), failure.constData(),
                  static_cast<size_t>(failure.size()));
    }

    closeMaster();
    master_ = master;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    terminating_ = false;
    pending_.clear();

    readNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &PtyProcess::readAvailable);
    writeNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &PtyProcess::flushWrites);

    pidfd_ = openPidfd(pid);
    if (pidfd_ >= 0) {
        ::fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
        exitNotifier_ = new QSocketNotifier(pidfd_, QSocketNotifier::Read, this);
        connect(exitNotifier_, &QSocketNotifier::activated, this, &PtyProcess::childEnded);
    } else {
        exitPoll_ = new QTimer(this);
        connect(exitPoll_, &QTimer::timeout, this, &PtyProcess::childEnded);
        exitPoll_->start(50);
    }
    return true;
}

void PtyProcess::closeMaster() {
    delete readNotifier_;
    readNotifier_ = nullptr;
    delete writeNotifier_;
    writeNotifier_ = nullptr;
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

void PtyProcess::readAvailable() {
    if (master_ < 0) {
        return;
    }
    QByteArray chunk(kReadSize, Qt::Uninitialized);
    qsizetype filled = 0;
    bool ended = false;
    while (filled < kReadSize) {
        const ssize_t n = ::read(master_, chunk.data() + filled, static_cast<size_t>(kReadSize - filled));
        if (n > 0) {
            filled += n;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // EAGAIN: nothing more now. End of file or EIO: every holder of the
        // terminal's other side is gone.
        ended = !(n < 0 && errno == EAGAIN);
        break;
    }
    if (ended && readNotifier_) {
        readNotifier_->setEnabled(false);
    }
    if (filled > 0) {
        chunk.truncate(filled);
        emit dataRead(chunk);
    }
}

void PtyProcess::write(QByteArrayView bytes) {
    if (master_ < 0 || !isRunning() || bytes.isEmpty()) {
        return;
    }
    if (pending_.isEmpty()) {
        ssize_t n = ::write(master_, bytes.data(), static_cast<size_t>(bytes.size()));
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR) {
                return;
            }
            n = 0;
        }
        if (n == bytes.size()) {
            return;
        }
        bytes = bytes.sliced(n);
    }
    pending_.append(bytes);
    writeNotifier_->setEnabled(true);
}

void PtyProcess::flushWrites() {
    while (!pending_.isEmpty() && master_ >= 0) {
        const ssize_t n = ::write(master_, pending_.constData(), static_cast<size_t>(pending_.size()));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN) {
                pending_.clear();
            }
            break;
        }
        pending_.remove(0, n);
    }
    if (writeNotifier_) {
        writeNotifier_->setEnabled(!pending_.isEmpty());
    }
}

void PtyProcess::setWindowSize(int rows, int cols) {
    if (master_ < 0) {
        return;
    }
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(std::max(rows, 1));
    size.ws_col = static_cast<unsigned short>(std::max(cols, 1));
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtyProcess::hangUpGroups(int signal) {
    ::kill(-pid_, signal);
    ::kill(pid_, signal);
    const pid_t foreground = master_ >= 0 ? ::tcgetpgrp(master_) : -1;
    if (foreground > 0 && foreground != pid_) {
        ::kill(-foreground, signal);
    }
    if (signal != SIGKILL) {
        // Stopped jobs act on the hang-up only once they run again.
        ::kill(-pid_, SIGCONT);
        if (foreground > 0 && foreground != pid_) {
            ::kill(-foreground, SIGCONT);
        }
    }
}

void PtyProcess::terminate(std::chrono::milliseconds grace) {
    if (!isRunning()) {
        return;
    }
    terminating_ = true;
    hangUpGroups(SIGHUP);
    killTimer_->start(grace);
}

void PtyProcess::childEnded() {
    if (!isRunning()) {
        return;
    }
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != ECHILD) {
            return;
        }
    } else if (info.si_pid == 0) {
        return; // not yet
    }
    // What the process printed last is drawn before its exit is reported.
    for (int i = 0; i < 64 && readNotifier_ && readNotifier_->isEnabled(); ++i) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(master_, &set);
        struct timeval none {};
        if (::select(master_ + 1, &set, nullptr, nullptr, &none) <= 0) {
            break;
        }
        readAvailable();
    }
    if (terminating_) {
        // The unreaped leader still holds the group id, so this cannot hit
        // an unrelated group: end whatever ignored the hang-up.
        ::kill(-pid_, SIGKILL);
    }
    int status = 0;
    const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    const int code = reaped == pid_ ? exitCodeOf(status) : -1;

    // Called from their own signals: deleted once control is back in the loop.
    if (exitNotifier_) {
        exitNotifier_->setEnabled(false);
        exitNotifier_->deleteLater();
        exitNotifier_ = nullptr;
    }
    if (exitPoll_) {
        exitPoll_->stop();
        exitPoll_->deleteLater();
        exitPoll_ = nullptr;
    }
    if (pidfd_ >= 0) {
        ::close(pidfd_);
        pidfd_ = -1;
    }
    killTimer_->stop();
    pid_ = 0;
    terminating_ = false;
    pending_.clear();
    if (writeNotifier_) {
        writeNotifier_->setEnabled(false);
    }
    emit exited(code);
}

} // namespace korvane
