#include "Services/CLIManager.h"

#include "Services/ProcFS.h"

#include <QList>

#include <csignal>
#include <thread>

namespace korvane {

namespace {

constexpr int kMaximumDepth = 20;

// A process as it was when we signalled it: with its start time, a pid that
// has since been reused by another process is never signalled again.
struct SignalledProcess {
    pid_t pid = 0;
    quint64 startTicks = 0;
};

void signalDescendants(pid_t pid, int signalNumber, int depth, QList<SignalledProcess> *signalled) {
    if (depth >= kMaximumDepth) {
        return;
    }
    for (pid_t child : procfs::childrenOf(pid)) {
        signalDescendants(child, signalNumber, depth + 1, signalled);
        if (child <= 0) {
            continue;
        }
        const auto started = procfs::startTicks(child);
        ::kill(child, signalNumber);
        if (signalled && started) {
            signalled->append({child, *started});
        }
    }
}

} // namespace

void CLIManager::killDescendants(pid_t pid, int signalNumber, int depth) {
    signalDescendants(pid, signalNumber, depth, nullptr);
}

void CLIManager::killTree(const std::shared_ptr<ProcessHandle> &child, std::chrono::milliseconds grace) {
    if (!child || child->pid() < 1) {
        return;
    }
    const pid_t pid = child->pid();
    QList<SignalledProcess> firstPass;
    signalDescendants(pid, SIGTERM, 0, &firstPass);
    child->signal(SIGTERM);

    std::thread([child, pid, grace, firstPass] {
        std::this_thread::sleep_for(grace);
        if (!child->hasExited()) {
            killDescendants(pid, SIGKILL);
            child->signal(SIGKILL);
        }
        // Descendants seen in the first pass that outlived SIGTERM are killed
        // even when the child itself ended: an orphan ignoring SIGTERM must
        // not keep running.
        for (const SignalledProcess &process : firstPass) {
            if (procfs::startTicks(process.pid) == process.startTicks) {
                ::kill(process.pid, SIGKILL);
            }
        }
    }).detach();
}

} // namespace korvane
