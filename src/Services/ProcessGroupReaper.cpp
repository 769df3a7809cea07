#include "Services/ProcessGroupReaper.h"

#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace korvane::ProcessGroupReaper {

namespace {

// One message on the pipe: "+" or "-" and the group, written at once (far
// below the size a pipe writes atomically).
struct Message {
    char operation;
    pid_t group;
};

constexpr int kMaxGroups = 4096;

// The helper's list. Allocated before the fork, so the helper only reads
// and writes memory it already has.
pid_t watched[kMaxGroups];

// Everything below runs in the forked helper: async-signal-safe calls only.
[[noreturn]] void runHelper(int input) {
    // A session of its own: the terminal's signals for our group (Ctrl-C)
    // are not meant for it.
    ::setsid();
    ::syscall(SYS_close_range, 0u, unsigned(input - 1), 0u);
    ::syscall(SYS_close_range, unsigned(input + 1), unsigned(INT_MAX), 0u);
    int count = 0;
    for (;;) {
        Message message{};
        ssize_t got = 0;
        while (got < ssize_t(sizeof message)) {
            const ssize_t n = ::read(input, reinterpret_cast<char *>(&message) + got, sizeof message - size_t(got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // We are gone (or the pipe broke): end what is left.
                for (int i = 0; i < count; ++i) {
                    ::kill(-watched[i], SIGKILL);
                }
                ::_exit(0);
            }
            got += n;
        }
        if (message.operation == '+' && count < kMaxGroups) {
            watched[count++] = message.group;
        } else if (message.operation == '-') {
            for (int i = 0; i < count; ++i) {
                if (watched[i] == message.group) {
                    watched[i] = watched[--count];
                    break;
                }
            }
        }
    }
}

QMutex lock;
int output = -1;
bool started = false;

// The write end of the helper's pipe; -1 when there is no helper.
int helperPipe() {
    if (started) {
        return output;
    }
    started = true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t helper = ::fork();
    if (helper == 0) {
        runHelper(fds[0]);
    }
    ::close(fds[0]);
    if (helper < 0) {
        ::close(fds[1]);
        return -1;
    }
    output = fds[1];
    return output;
}

void send(char operation, pid_t group) {
    if (group <= 0) {
        return;
    }
    QMutexLocker locker(&lock);
    const int fd = helperPipe();
    if (fd < 0) {
        return;
    }
    const Message message{operation, group};
    // Blocking; the helper reads at once. A helper that died makes this an
    // EPIPE, which SIGPIPE must not turn into our end.
    sigset_t pipeOnly, previous;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    ssize_t written = 0;
    do {
        written = ::write(fd, &message, sizeof message);
    } while (written < 0 && errno == EINTR);
    if (written < 0 && errno == EPIPE) {
        const timespec zero{0, 0};
        sigtimedwait(&pipeOnly, nullptr, &zero);
        ::close(output);
        output = -1;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace

void watch(pid_t group) {
    send('+', group);
}

void forget(pid_t group) {
    send('-', group);
}

} // namespace korvane::ProcessGroupReaper
