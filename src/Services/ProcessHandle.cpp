#include "Services/ProcessHandle.h"

#include <QMutexLocker>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace korvane {

ProcessHandle::ProcessHandle(pid_t pid) : pid_(pid) {}

bool ProcessHandle::hasExited() const {
    QMutexLocker lock(&mutex_);
    if (status_ || pid_ <= 0) {
        return true;
    }
    siginfo_t info{};
    // WNOWAIT looks without reaping, so the pid stays ours.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        return errno == ECHILD;
    }
    return info.si_pid != 0;
}

bool ProcessHandle::signal(int signalNumber) const {
    QMutexLocker lock(&mutex_);
    if (status_ || pid_ <= 0) {
        return false;
    }
    return ::kill(pid_, signalNumber) == 0;
}

bool ProcessHandle::signalGroup(int signalNumber) const {
    QMutexLocker lock(&mutex_);
    if (status_ || pid_ <= 0) {
        return false;
    }
    return ::kill(-pid_, signalNumber) == 0;
}

std::optional<int> ProcessHandle::reap(bool block) {
    if (block && pid_ > 0) {
        // Wait for the end without the lock and without reaping, so other
        // threads can still signal the child meanwhile.
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
    }
    QMutexLocker lock(&mutex_);
    if (status_ || pid_ <= 0) {
        return status_;
    }
    int status = 0;
    for (;;) {
        const pid_t result = ::waitpid(pid_, &status, WNOHANG);
        if (result == pid_) {
            status_ = status;
            return status_;
        }
        if (result == 0) {
            return std::nullopt;
        }
        if (errno != EINTR) {
            // Someone else reaped it; its status is lost.
            status_ = -1;
            return status_;
        }
    }
}

} // namespace korvane
