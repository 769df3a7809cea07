#pragma once

#include "Services/CLIProvider.h"
#include "Services/ProcessHandle.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace korvane {

// Finds the agent command-line tools of the catalogue on disk and makes each
// executable identify itself before it is taken; also holds the process-tree
// utilities that every owner of a child process uses.
class CLIManager {
public:
    // How an executable is asked who it is: "--version" or "--help".
    enum class IdentityProbe { Version, Help };

    using ExecutableTest = std::function<bool(const QString &path)>;
    using Probe = std::function<std::optional<QString>(const QString &path, IdentityProbe kind)>;

    // How long each asked process may take; tests shorten them. The quick
    // detection holds the window's start, so it waits briefly; the thorough
    // one runs in the background and waits as long as a real tool takes to
    // load before it can answer (a Node program of tens of megabytes takes
    // three to five seconds on a quiet machine and tens on a busy one).
    struct Timing {
        std::chrono::milliseconds probeTimeout{3000};
        std::chrono::milliseconds loginShellTimeout{4000};
        std::chrono::milliseconds thoroughProbeTimeout{60000};
    };

    CLIManager() = default;
    explicit CLIManager(Timing timing) : timing_(timing) {}

    // Every catalogued tool, in catalogue order, looked for at its candidate
    // paths, then in each directory of the application's own search path
    // (then at its configuration markers). Blocks the caller while
    // the identity probes run, each bounded by its deadline.
    QList<CLIDetection> detectAll() const;

    // The same, and for a tool not found that way also asks the
    // user's login shell where it is. Runs in the background and returns at
    // once; `completion` is called once, on the main thread, with the list.
    void detectAllThorough(std::function<void(QList<CLIDetection>)> completion) const;

    // The first path of the provider, among its candidate paths and then the
    // application's search path, that identifies itself.
    std::optional<QString> resolvePathFast(const CLIProvider &provider) const;

    // `path` when it is an executable file whose probe output identifies it
    // as `provider`; nothing otherwise. No process starts for a path that
    // fails `isExecutable`.
    static std::optional<QString> verifiedPath(const std::optional<QString> &path, const CLIProvider &provider,
                                               const ExecutableTest &isExecutable, const Probe &probe);

    // The last line of a login shell's answer that is an absolute path
    // without blanks; nothing when no line is.
    static std::optional<QString> parseWhichOutput(const QString &output);

    // How the user's login shell is asked where a tool is: the shell named
    // by `shellVariable` (the SHELL environment variable) when that is an
    // executable file, else /bin/zsh when it is one, else /bin/sh; run with
    // "-lic" and a `command -v` of the tool's binary quoted as that shell
    // reads quotes; nothing for a shell whose quoting is not known.
    struct ShellCommand {
        QString program;
        QStringList arguments;
        bool operator==(const ShellCommand &) const = default;
    };
    static std::optional<ShellCommand> loginShellCommand(const CLIProvider &provider, const QString &shellVariable,
                                                         const ExecutableTest &isExecutable);
    // The user's login shell as every command run through it picks it: the
    // shell named by `shellVariable` when that is an executable file, else
    // /bin/zsh when it is one, else /bin/sh.
    static QString loginShellProgram(const QString &shellVariable, const ExecutableTest &isExecutable);

    // Terminates a child and everything it started: SIGTERM to every
    // descendant (deepest first), then to the child; `grace` later, SIGKILL to
    // whatever of that is still alive. A descendant that ignores SIGTERM is
    // killed even when the child itself ended in time. Returns once the first
    // pass is done; the escalation runs on a background thread. A handle
    // that is empty or names no process does nothing.
    static void killTree(const std::shared_ptr<ProcessHandle> &child,
                         std::chrono::milliseconds grace = std::chrono::seconds(1));

    // Sends a signal to every descendant of a process, deepest first, at
    // most 20 levels down; callers pass depth 0. A process that is already
    // gone is no error.
    static void killDescendants(pid_t pid, int signalNumber, int depth = 0);

private:
    static CLIDetection detect(const CLIProvider &provider, bool askLoginShell, Timing timing);
    static std::optional<QString> firstIdentifiedCandidate(const CLIProvider &provider, Timing timing);
    static std::optional<QString> loginShellWhich(const CLIProvider &provider, Timing timing);
    static std::optional<QString> probeExecutable(const QString &path, IdentityProbe kind,
                                                  std::chrono::milliseconds timeout);
    // Runs the executable itself, bounded by the probe deadline.
    static Probe processProbe(Timing timing);

    Timing timing_;
};

} // namespace korvane
