/*
 * Looks for an agent under a shell on a worker thread and remembers what it saw, so that cheaper
 * checks can later tell whether that answer still stands. start() runs inspect() in the
 * background, then posts back to the application's thread, where noteLook() stores the findings
 * before the result is delivered. The remembered fields have no lock, so the checks that read them
 * belong on that same thread.
 */
#include "Models/AgentProbe.h"

#include "Services/BackgroundWork.h"
#include "Services/CLIProvider.h"
#include "Services/ClaudeTranscriptReader.h"

#include <QCoreApplication>

#include <unistd.h>

namespace korvane {

AgentProbe::AgentProbe(QObject *owner, Delivery deliver) : owner_(owner), deliver_(std::move(deliver)) {}

bool AgentProbe::start(pid_t shellPID, const QString &transcriptRoot) {
    // Also refuses when the owner is already gone.
    if (inFlight_ || !owner_) {
        return false;
    }
    inFlight_ = true;
    QPointer<QObject> owner = owner_;
    // The probe object lives inside its owner: reached only after the
    // guard says the owner is still there.
    AgentProbe *self = this;
    BackgroundWork::start([owner, self, shellPID, transcriptRoot] {
        // Read first: a command started during the look changes the
        // foreground after this, so the next quiet check sees it.
        const std::optional<procfs::TerminalGroups> groups = procfs::terminalGroups(shellPID);
        // Read before the look as well: if the shell replaces itself meanwhile, the old program is
        // remembered and the later comparison fails, which leads to a new look.
        const std::optional<QString> shellProgram = procfs::executable(shellPID);
        // Unreadable groups become 0, for which inspect() returns an empty result at once.
        Look found = inspect(shellPID, groups ? groups->foreground : 0, transcriptRoot);
        // Posted to the application object, because the owner may be destroyed while the worker
        // runs and may only be tested on its own thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [owner, self, shellPID, groups, shellProgram, found = std::move(found)] {
                if (!owner) {
                    return;
                }
                // Cleared before delivery, so the callback may start the next look itself.
                self->inFlight_ = false;
                self->noteLook(shellPID, groups, shellProgram, found);
                self->deliver_(found.result);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void AgentProbe::noteLook(pid_t shellPID, const std::optional<procfs::TerminalGroups> &groups,
                          const std::optional<QString> &shellProgram, const Look &look) {
    const AgentProbeResult &result = look.result;
    // Unreadable groups are kept as 0 rather than as no value: answersFor() then returns false, as
    // it does before the first look.
    lookedForeground_ = groups ? groups->foreground : 0;
    sighting_ = look.sighting;
    const bool atPrompt = groups && groups->group == groups->foreground;
    if (result.agentRunning || !atPrompt || !shellProgram) {
        // The other quiet fields keep their old values, which count only while quietShell_ is set.
        quietShell_ = 0;
        return;
    }
    quietShell_ = shellPID;
    quietGroups_ = *groups;
    quietProgram_ = *shellProgram;
}

bool AgentProbe::shellQuietSinceLastLook(pid_t shellPID, pid_t terminalForeground) const {
    // A shell that replaced itself with another program (`exec claude`)
    // keeps its group and the terminal: only the program it runs tells.
    return shellPID > 0 && shellPID == quietShell_ && terminalForeground == quietGroups_.foreground &&
           ::getpgid(shellPID) == quietGroups_.group && procfs::executable(shellPID) == quietProgram_;
}

bool AgentProbe::answersFor(pid_t shellPID, pid_t terminalForeground) const {
    if (!lookedForeground_ || *lookedForeground_ <= 0 || *lookedForeground_ != terminalForeground) {
        return false;
    }
    // After a look that found an agent quietShell_ is 0, so the matching foreground group alone
    // decides.
    return shellPID != quietShell_ || procfs::executable(shellPID) == quietProgram_;
}

AgentProbe::Look AgentProbe::inspect(pid_t shellPID, pid_t terminalForeground, const QString &transcriptRoot) {
    Look found;
    if (terminalForeground <= 0) {
        return found;
    }
    if (const std::optional<pid_t> claude =
            ClaudeTranscriptReader::descendantPID(shellPID, {QStringLiteral("claude")}, terminalForeground)) {
        const ClaudeTranscriptReader::RunningSession session =
            ClaudeTranscriptReader::sessionOfClaude(*claude, transcriptRoot);
        // Filled by position, so it depends on the field order of AgentProbeResult.
        found.result = {true, true, session.id, session.cwd, QStringLiteral("claude")};
        found.sighting = AgentSighting::note(*claude, terminalForeground, session, transcriptRoot);
        return found;
    }
    if (const std::optional<pid_t> agent = ClaudeTranscriptReader::descendantPID(
            shellPID, ClaudeTranscriptReader::agentBinaryNames, terminalForeground)) {
        found.result.agentRunning = true;
        const std::optional<QString> name =
            ClaudeTranscriptReader::commandNameOf(*agent, ClaudeTranscriptReader::agentBinaryNames);
        // A name outside the catalogue leaves the tool id empty, though an agent is still reported
        // as running.
        const CLIProvider *tool = name ? CLIProvider::byProcessName(*name) : nullptr;
        found.result.toolID = tool != nullptr ? tool->id : QString();
        found.sighting = AgentSighting::note(*agent, terminalForeground, std::nullopt, transcriptRoot);
    }
    return found;
}

} // namespace korvane
