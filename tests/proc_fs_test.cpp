/*
 * Compares what the procfs readers report with processes whose parent, arguments, folder and start
 * are known, because the test started them itself. The first test runs a shell with a sleep below
 * it through ProcessRunner, reads both while they live, then cancels the run and expects the
 * entries to be gone. The others feed the stat parser fixed text and hold a forked child's start
 * time against the wall clock.
 */
#include "Services/ProcFS.h"
#include "Services/ProcessRunner.h"

#include "support/ProcessWaits.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <future>
#include <sys/wait.h>
#include <unistd.h>

namespace procfs = korvane::procfs;
using korvane::ProcessHandle;
using korvane::ProcessRequest;
using korvane::ProcessRunner;
using namespace std::chrono_literals;

TEST(ProcFS, DescribesARunningChild) {
    QTemporaryDir folder;
    // The kernel reports a working directory with symbolic links resolved, so the expected path
    // must be resolved too.
    const QString canonicalFolder = QDir(folder.path()).canonicalPath();
    ProcessRequest request;
    request.program = "/bin/sh";
    // The background sleep and the wait keep the shell alive as a parent. The last argument
    // becomes the script's $0; its spaces show that arguments are not split at blanks.
    request.arguments = {"-c", "sleep 30 & wait", "name with space"};
    request.workingDirectory = folder.path();
    request.timeout = 30s;
    request.killGrace = 100ms;
    korvane::ProcessCancelToken cancel;
    std::promise<pid_t> started;
    // run() blocks until the child ends, so it gets its own thread and hands the pid out through
    // the promise. The future is declared after the objects the thread uses, so on an early return
    // its destructor waits for the run before they go.
    auto running = std::async(std::launch::async, [&] {
        return ProcessRunner::run(
            request, &cancel, [&](const std::shared_ptr<ProcessHandle> &handle) { started.set_value(handle->pid()); });
    });
    const pid_t child = started.get_future().get();
    // The grandchild counts once it runs sleep (not while it is still a
    // copy of the shell).
    pid_t grandchild = 0;
    ASSERT_TRUE(korvane::testing::waitFor([&] {
        const QList<pid_t> children = procfs::childrenOf(child);
        grandchild = children.isEmpty() ? 0 : children.first();
        return grandchild && procfs::commandLine(grandchild).value_or(QStringList()).value(0) == "sleep";
    }));

    EXPECT_EQ(procfs::parentOf(child), std::optional<pid_t>(::getpid()));
    EXPECT_EQ(procfs::parentOf(grandchild), std::optional<pid_t>(child));
    EXPECT_TRUE(procfs::childrenOf(::getpid()).contains(child));
    EXPECT_EQ(procfs::commandLine(child),
              std::optional<QStringList>(QStringList{"/bin/sh", "-c", "sleep 30 & wait", "name with space"}));
    EXPECT_EQ(procfs::commandLine(grandchild), std::optional<QStringList>(QStringList{"sleep", "30"}));
    EXPECT_EQ(procfs::workingDirectory(child), std::optional<QString>(canonicalFolder));
    // The shell leads a group numbered by its own pid and sleep inherits it, which makes two.
    EXPECT_EQ(procfs::processGroupMembers(child).size(), 2);

    const auto table = procfs::processTable();
    const auto entry = std::find_if(table.begin(), table.end(), [&](const auto &e) { return e.pid == grandchild; });
    ASSERT_NE(entry, table.end());
    EXPECT_EQ(entry->parent, child);
    EXPECT_EQ(entry->group, child);
    EXPECT_EQ(entry->commandName, "sleep");
    EXPECT_FALSE(entry->hasEnded());

    const auto startedAt = procfs::startEpochSeconds(child);
    ASSERT_TRUE(startedAt.has_value());
    EXPECT_LT(std::abs(*startedAt - QDateTime::currentSecsSinceEpoch()), 60);
    ASSERT_TRUE(procfs::startTicks(child).has_value());
    // Both may start within the same clock tick, so equal values are allowed.
    EXPECT_LE(*procfs::startTicks(child), *procfs::startTicks(grandchild));

    cancel.cancel();
    running.get();
    EXPECT_FALSE(procfs::commandLine(child).has_value());
    // A zombie would still have a start time, so an empty result means the child was reaped as
    // well.
    EXPECT_FALSE(procfs::startTicks(child).has_value());
    EXPECT_TRUE(procfs::childrenOf(child).isEmpty());
}

TEST(ProcFS, ReadsCommandNamesWithSpacesAndParentheses) {
    QString name;
    const QList<QByteArray> fields = procfs::statFieldsAfterName("42 (odd) name (x)) S 1 42 42 0", &name);
    // The name runs from the first opening to the last closing parenthesis; stopping at the first
    // closing one would give "odd" and shift the fields after it.
    EXPECT_EQ(name, "odd) name (x)");
    ASSERT_GE(fields.size(), 3);
    EXPECT_EQ(fields[0], "S");
    EXPECT_EQ(fields[1], "1");
    EXPECT_TRUE(procfs::statFieldsAfterName("garbage").isEmpty());
}

TEST(ProcFS, StartTimeIsPreciseEnoughToCompareWithFileDates) {
    // A boot time read in whole seconds, or one that has drifted from the
    // wall clock, puts the start up to seconds off.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const QDateTime after = QDateTime::currentDateTimeUtc();
    // Read before the kill, because the entry vanishes once the child is reaped.
    const std::optional<double> startedAt = procfs::startEpochSeconds(child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(startedAt.has_value());
    // The kernel counts the start in clock ticks (10 ms).
    EXPECT_GE(*startedAt, before.toMSecsSinceEpoch() / 1000.0 - 0.05);
    // The fork lies between the two clock readings, and 0.05 s leaves five ticks of slack at
    // either end.
    EXPECT_LE(*startedAt, after.toMSecsSinceEpoch() / 1000.0 + 0.05);
}
