#include "Services/CLIManager.h"
#include "Services/ProcessRunner.h"

#include "Services/ProcFS.h"
#include "support/ProcessWaits.h"
#include "support/ProcessWatch.h"

#include <gtest/gtest.h>

#include <QFile>

#include <csignal>
#include <future>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using korvane::CLIManager;
using korvane::ProcessHandle;
using korvane::ProcessRequest;
using korvane::ProcessResult;
using korvane::ProcessRunner;
using korvane::test::processGone;
using korvane::testing::waitFor;
using korvane::testing::waitUntilEnded;
using namespace std::chrono_literals;

namespace {

// Runs a shell script on a worker thread and hands back its handle once it
// started.
struct RunningScript {
    std::shared_ptr<ProcessHandle> handle;
    std::future<ProcessResult> result;
};

RunningScript runScript(const QString &script) {
    auto started = std::make_shared<std::promise<std::shared_ptr<ProcessHandle>>>();
    ProcessRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", script};
    request.timeout = 60s;
    request.outputDrain = 100ms;
    RunningScript running;
    running.result = std::async(std::launch::async, [request, started] {
        return ProcessRunner::run(request, nullptr,
                                  [&](const std::shared_ptr<ProcessHandle> &handle) { started->set_value(handle); });
    });
    running.handle = started->get_future().get();
    return running;
}

} // namespace

TEST(CLIManager, KillTreeEndsDescendantsThatLeftTheGroupAndIgnoreTerm) {
    // The grandchild runs in a session of its own (a group kill misses it)
    // and ignores SIGTERM; the child itself ends on SIGTERM at once.
    RunningScript running = runScript("setsid sh -c 'trap \"\" TERM; exec sleep 100' & echo $! > /dev/null; wait");
    const pid_t child = running.handle->pid();
    pid_t grandchild = 0;
    ASSERT_TRUE(waitFor([&] {
        const QList<pid_t> children = korvane::procfs::childrenOf(child);
        if (children.isEmpty()) {
            return false;
        }
        const auto command = korvane::procfs::commandLine(children.first());
        if (!command || command->value(0) != "sleep") {
            return false;
        }
        grandchild = children.first();
        return true;
    }));

    CLIManager::killTree(running.handle, 200ms);
    ASSERT_EQ(running.result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(running.result.get().outcome, ProcessResult::Outcome::Signalled);
    EXPECT_TRUE(waitUntilEnded(grandchild));
}

namespace {

// A signal mask of /proc/PID/status ("SigPnd", "ShdPnd", "SigIgn", ...);
// nothing when the process is gone.
std::optional<quint64> signalMask(pid_t pid, const QByteArray &field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().toULongLong(nullptr, 16);
        }
    }
    return std::nullopt;
}

bool inMask(std::optional<quint64> mask, int signalNumber) {
    return mask && (*mask & (quint64(1) << (signalNumber - 1)));
}

bool termPendingIn(pid_t pid) {
    // Pending signals, the process's own and its thread group's.
    const auto own = signalMask(pid, "SigPnd");
    const auto group = signalMask(pid, "ShdPnd");
    return !own || !group || inMask(own, SIGTERM) || inMask(group, SIGTERM);
}

} // namespace

// Only the escalation can end this child: it ignores SIGTERM and never ends
// by itself (the script becomes a long sleep, which keeps the ignored
// disposition across exec), with a sleep of its own below it that ignores
// SIGTERM too. Both are in that state before the SIGTERM goes out.
TEST(CLIManager, KillTreeEscalatesWhenTheChildIgnoresTerm) {
    RunningScript running = runScript("trap '' TERM; sleep 100 & exec sleep 200");
    const pid_t child = running.handle->pid();
    pid_t grandchild = 0;
    ASSERT_TRUE(waitFor([&] {
        const auto command = korvane::procfs::commandLine(child);
        const QList<pid_t> children = korvane::procfs::childrenOf(child);
        if (!command || command->value(0) != "sleep" || children.size() != 1) {
            return false;
        }
        grandchild = children.first();
        const auto below = korvane::procfs::commandLine(grandchild);
        return below && below->value(0) == "sleep" && inMask(signalMask(child, "SigIgn"), SIGTERM) &&
               inMask(signalMask(grandchild, "SigIgn"), SIGTERM);
    }));

    CLIManager::killTree(running.handle, 200ms);
    ASSERT_EQ(running.result.wait_for(10s), std::future_status::ready);
    const ProcessResult result = running.result.get();
    EXPECT_EQ(result.outcome, ProcessResult::Outcome::Signalled);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_TRUE(waitUntilEnded(grandchild));
}

// A handle that names no process, and pid 0, must signal nobody: to kill(2)
// pid 0 means "my whole process group" and -1 "every process I may signal".
// A process of its own group, holding SIGTERM blocked, makes the calls
// beside a child of its own; any SIGTERM sent to either stays pending there.
TEST(CLIManager, KillTreeWithoutAProcessSignalsNobody) {
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        ::setpgid(0, 0);
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &term, nullptr);
        const pid_t bystander = ::fork();
        if (bystander == 0) {
            for (;;) {
                ::pause();
            }
        }
        CLIManager::killTree(nullptr);
        CLIManager::killTree(std::make_shared<ProcessHandle>(0));
        CLIManager::killTree(std::make_shared<ProcessHandle>(-1));
        CLIManager::killDescendants(0, SIGTERM);
        CLIManager::killDescendants(-1, SIGTERM);
        const bool signalled = termPendingIn(::getpid()) || termPendingIn(bystander);
        ::kill(bystander, SIGKILL);
        ::_exit(signalled ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(caller, &status, 0), caller);
    ASSERT_TRUE(WIFEXITED(status)) << "the calling process was ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a SIGTERM reached the caller's group";
}
