#pragma once

#include "Models/AgentSighting.h"
#include "Services/ProcFS.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

namespace korvane {

// What one look at the processes under a session's shell found. Only a
// process of the terminal's foreground group counts: an agent left running in
// the background reads nothing typed there and draws nothing on the screen,
// while the program in front of it would take what is typed for the agent.
struct AgentProbeResult {
    // A Claude Code process holds the terminal's foreground.
    bool claudeRunning = false;
    // Some agent tool (claude, codex, gemini) holds the terminal's foreground.
    bool agentRunning = false;
    // Claude Code's conversation and working directory, as far as known.
    std::optional<QString> sessionId;
    std::optional<QString> cwd;
    // Which agent tool holds the foreground: its catalogue id, when told.
    QString toolID;

    bool operator==(const AgentProbeResult &) const = default;
};

// Looks for the agent running under a session's shell. The look reads /proc
// and the transcript folder, so it runs on a worker thread; its result comes
// back on the owner's thread. One look at a time: asking again while one is
// unanswered does not start another (a slow process table never piles up
// work), and the answer of a look whose owner is gone is dropped.
class AgentProbe {
public:
    using Delivery = std::function<void(const AgentProbeResult &)>;

    // `owner` lives on the main thread; `deliver` runs there, and only while
    // the owner exists.
    AgentProbe(QObject *owner, Delivery deliver);

    // Starts one look under `shellPID`, with transcripts under
    // `transcriptRoot`; false when a look is still unanswered.
    bool start(pid_t shellPID, const QString &transcriptRoot);
    bool inFlight() const { return inFlight_; }

    // Whether a look now would find what the last one did: the last look
    // under this shell found no agent, and the shell still sits at its prompt
    // (its own group holds the terminal), running the program it ran then, so
    // nothing it started can have appeared since. `terminalForeground` is the
    // terminal's foreground group, as its pty says it: with the shell's group
    // and program three system calls, where reading /proc would open a file.
    bool shellQuietSinceLastLook(pid_t shellPID, pid_t terminalForeground) const;

    // Whether a look now would find what the last one did: it found an agent
    // in the foreground, which is still there, as it was (see AgentSighting).
    // A handful of system calls, on the caller's thread.
    bool agentUnchangedSinceLastLook(pid_t terminalForeground) const {
        return sighting_ && sighting_->stillHolds(terminalForeground);
    }

    // Whether the last look's answer is about the terminal as it is now: the
    // look read the terminal's foreground group, that group still holds it
    // and, where the look found the shell at its prompt, the shell still runs
    // the program it ran then. False before the first look, and after one
    // that could not read the shell's groups: what runs there is then
    // unknown.
    bool answersFor(pid_t shellPID, pid_t terminalForeground) const;

    // Whether another process group has taken the terminal since the last
    // look read it: its answer may then be out of date (the agent it found
    // has exited, and what draws the screen now is something else). False
    // before the first look.
    bool foregroundMovedSinceLastLook(pid_t terminalForeground) const {
        return lookedForeground_ && *lookedForeground_ != terminalForeground;
    }

    // What one look found, and what it saw of the agent to vouch for it.
    struct Look {
        AgentProbeResult result;
        std::optional<AgentSighting> sighting;
    };
    // The look itself, blocking; any thread. `terminalForeground` is the
    // terminal's foreground process group; none (0) finds no agent.
    static Look inspect(pid_t shellPID, pid_t terminalForeground, const QString &transcriptRoot);

private:
    // `groups` and `shellProgram`: the shell's, read before the look.
    void noteLook(pid_t shellPID, const std::optional<procfs::TerminalGroups> &groups,
                  const std::optional<QString> &shellProgram, const Look &look);

    QPointer<QObject> owner_;
    Delivery deliver_;
    bool inFlight_ = false;
    pid_t quietShell_ = 0; // 0: the last look leaves nothing to skip on
    procfs::TerminalGroups quietGroups_;
    QString quietProgram_;
    std::optional<pid_t> lookedForeground_;
    std::optional<AgentSighting> sighting_;
};

} // namespace korvane
