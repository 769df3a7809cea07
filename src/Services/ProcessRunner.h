#pragma once

#include "Services/ProcessCancelToken.h"
#include "Services/ProcessHandle.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace korvane {

struct ProcessRequest {
    // A path (relative paths count from the working directory), or a bare
    // name looked up on the PATH of the child's environment.
    QString program;
    // The arguments after the program name.
    QStringList arguments;
    // "NAME=value" entries handed to the child as they are (a name may occur
    // twice); absent: the child inherits our environment.
    std::optional<QStringList> environment;
    // Empty: our own working directory.
    QString workingDirectory;
    // Absent: no deadline.
    std::optional<std::chrono::milliseconds> timeout;
    // Written to the child's standard input, which is then closed; with no
    // data the child reads end-of-file at once.
    QByteArray standardInput;
    // After a timeout or cancel, the child's process group gets SIGTERM and,
    // when anything of it still runs this much later, SIGKILL.
    std::chrono::milliseconds killGrace{1000};
    // Once the child has exited, how long its output pipes are still read
    // when a process it left behind keeps them open.
    std::chrono::milliseconds outputDrain{1000};
    // When, after the child exited, something it left in its process group
    // still holds the output pipes at the end of the drain, that group is
    // ended too (SIGTERM, then SIGKILL after killGrace): a finished run leaves
    // nothing of its own running behind it.
    bool endLeftoversAfterExit = false;
    // The child's standard error goes into the standard output pipe, so the
    // two streams arrive interleaved in the order they were written;
    // `standardError` of the result stays empty.
    bool mergeStandardError = false;
    // Absent: every byte of the output is kept. Otherwise only the last this
    // many bytes of each stream are kept while it is read, so a child that
    // prints without end costs a fixed amount of memory.
    std::optional<qsizetype> keptOutputBytes;
};

struct ProcessResult {
    enum class Outcome { Exited, Signalled, TimedOut, Cancelled, FailedToStart };
    Outcome outcome = Outcome::FailedToStart;
    // The exit status for Exited, else -1.
    int exitCode = -1;
    // The signal that ended the child for Signalled (and for a timed-out or
    // cancelled child that the signals ended), else 0.
    int signal = 0;
    QByteArray standardOutput;
    QByteArray standardError;
    // How many bytes fell off the front of each stream under
    // `keptOutputBytes`.
    qint64 droppedOutputBytes = 0;
    qint64 droppedErrorBytes = 0;
    // Why the child could not be started, or what stopped it; empty when it
    // ended on its own.
    QString failure;
    // 0 when the child never started.
    pid_t pid = 0;

    bool succeeded() const { return outcome == Outcome::Exited && exitCode == 0; }
};

// Runs child processes other than the interactive shell: arguments passed
// separately, never through a shell string; an explicit or inherited
// environment; the child in a process group of its own; standard output and
// error read concurrently as they fill; a deadline and cancellation that end
// the whole group.
class ProcessRunner {
public:
    // Blocks the calling thread until the child has ended and its output is
    // read (meant for worker threads). onStarted is called on this thread
    // right after the child started, with a handle other threads may use to
    // signal it until run() returns.
    static ProcessResult run(const ProcessRequest &request, const ProcessCancelToken *cancel = nullptr,
                             const std::function<void(const std::shared_ptr<ProcessHandle> &)> &onStarted = {});

    // For the application's exit, where nothing may wait on a child: ends
    // every run in progress on any thread (SIGTERM to its group, SIGKILL a
    // short grace later, its output no longer awaited) and has every later
    // run return Cancelled without starting. It cannot be undone.
    static void endAllRuns();

    // Starts a program that is to outlive the application (an emulator, a
    // relaunch helper) and is never waited for: in a session of its own,
    // with /dev/null for its standard streams and none of our other
    // descriptors. Only the program, its arguments, environment and working
    // directory of the request count. Why it could not be started, or
    // nothing once it has.
    static std::optional<QString> startDetached(const ProcessRequest &request);

    // Where a bare program name would be found on the given PATH value
    // (colon-separated); nullopt when no executable file has that name.
    static std::optional<QString> findExecutable(const QString &name, const QString &searchPath);

    // A regular file (after following links) that we may execute.
    static bool isExecutableFile(const QString &path);
};

} // namespace korvane
