#pragma once

#include "Services/AgentToolPlaces.h"
#include "Services/CLIProvider.h"
#include "Services/ProcessHandle.h"

#include <QDeadlineTimer>

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace korvane {

// Finds the agent command-line tools of the catalogue on disk and takes an
// executable only once it is known to be the tool: it is the launcher of the
// tool's installed package, it answered so before (kept with the file's
// identity), or it identifies itself when asked now. Also holds the
// process-tree utilities that every owner of a child process uses.
class CLIManager {
public:
    using IdentityProbe = CLIProvider::IdentityProbe;

    using ExecutableTest = std::function<bool(const QString &path)>;
    using Probe = std::function<std::optional<QString>(const QString &path, IdentityProbe kind)>;

    // How long asked processes may take; tests change them. The quick
    // detection runs where the caller waits (the window's start, a click), so
    // all its probes together wait at most `probeTimeout`, and a tool that
    // has not answered by then is "not known yet"; the thorough one runs in
    // the background and waits as long as a real tool takes to load before
    // it can answer (a Node program of tens of megabytes takes three to five
    // seconds on a quiet machine and tens on a busy one).
    struct Timing {
        std::chrono::milliseconds probeTimeout{1000};
        std::chrono::milliseconds loginShellTimeout{4000};
        std::chrono::milliseconds thoroughProbeTimeout{60000};
    };

    CLIManager() = default;
    explicit CLIManager(Timing timing) : timing_(timing) {}

    const Timing &timing() const { return timing_; }

    // Every catalogued tool, in catalogue order, looked for in each
    // directory of the application's own search path, then at its candidate
    // paths (then at its configuration markers); the first file of the
    // tool's name that is the tool, or that has not answered yet, decides.
    // Blocks the caller at most while the probes of its short budget run: a
    // tool known by its package or by an earlier answer costs no process.
    QList<CLIDetection> detectAll() const;

    // The same, except that every executable not known by its package is
    // asked anew, with the long deadline, and for a tool not found that way
    // the user's login shell is asked where it is. A probe that runs out of
    // time leaves the answer kept from before standing. Runs in the
    // background and returns at once; `completion` is called once, on the
    // main thread, with the list.
    void detectAllThorough(std::function<void(QList<CLIDetection>)> completion) const;

    // Whether `path` is the tool: known so by its package or an earlier
    // answer, or saying so within `longest` when asked now. Blocks the
    // caller meanwhile.
    bool confirmsIdentity(const QString &path, const CLIProvider &provider, std::chrono::milliseconds longest) const;

    // The first path of the provider, among the application's search path
    // and then its candidate paths, that is known to be the tool, as the
    // quick detection knows it.
    std::optional<QString> resolvePathFast(const CLIProvider &provider) const;

    // `path` when it is an executable file whose probe output identifies it
    // as `provider` (the probes of its catalogue entry, in order); nothing
    // otherwise. No process starts for a path that fails `isExecutable`.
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
    // One detection's rules: where it looks, and how long it may wait.
    struct Pass {
        Timing timing;
        AgentToolPlaces places;
        bool thorough = false;
        // What the quick pass's probes may still spend, all together.
        QDeadlineTimer budget;
    };
    // What is known of one executable.
    enum class Identity { Tool, Other, NotKnownYet };
    struct ProbeAnswer {
        std::optional<QString> output;
        bool timedOut = false;
    };

    Pass quickPass() const;
    static CLIDetection detect(const CLIProvider &provider, Pass &pass);
    static Identity identityAt(const QString &path, const CLIProvider &provider, Pass &pass);
    static Identity askedIdentity(const CLIProvider &provider,
                                  const std::function<ProbeAnswer(IdentityProbe kind)> &ask);
    static std::optional<QString> loginShellWhich(const CLIProvider &provider, const Pass &pass);
    static ProbeAnswer probeExecutable(const QString &path, IdentityProbe kind, std::chrono::milliseconds timeout);

    Timing timing_;
};

} // namespace korvane
