#include "Services/CLIManager.h"
#include "Services/ProcessRunner.h"

#include "Services/ProcFS.h"
#include "support/ProcessWaits.h"
#include "support/ProcessWatch.h"

#include <gtest/gtest.h>

#include <future>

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

TEST(CLIManager, KillTreeEscalatesWhenTheChildIgnoresTerm) {
    RunningScript running = runScript("trap '' TERM; sleep 100 & wait; wait; wait");
    const pid_t child = running.handle->pid();
    ASSERT_TRUE(waitFor([&] { return !korvane::procfs::childrenOf(child).isEmpty(); }));
    const pid_t grandchild = korvane::procfs::childrenOf(child).first();

    CLIManager::killTree(running.handle, 200ms);
    ASSERT_EQ(running.result.wait_for(10s), std::future_status::ready);
    const ProcessResult result = running.result.get();
    EXPECT_EQ(result.outcome, ProcessResult::Outcome::Signalled);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_TRUE(waitUntilEnded(grandchild));
}

TEST(CLIManager, KillTreeWithoutAProcessDoesNothing) {
    CLIManager::killTree(nullptr);
    CLIManager::killTree(std::make_shared<ProcessHandle>(0));
    CLIManager::killDescendants(0, SIGTERM);
    SUCCEED();
}
