#include "Models/AgentProbe.h"

#include "Services/BackgroundWork.h"
#include "Services/ClaudeTranscriptReader.h"

#include <QCoreApplication>

#include <unistd.h>

namespace korvane {

AgentProbe::AgentProbe(QObject *owner, Delivery deliver) : owner_(owner), deliver_(std::move(deliver)) {}

bool AgentProbe::start(pid_t shellPID, const QString &transcriptRoot) {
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
        AgentProbeResult result = inspect(shellPID, groups ? groups->foreground : 0, transcriptRoot);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [owner, self, shellPID, groups, result = std::move(result)] {
                if (!owner) {
                    return;
                }
                self->inFlight_ = false;
                self->noteLook(shellPID, groups, result);
                self->deliver_(result);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void AgentProbe::noteLook(pid_t shellPID, const std::optional<procfs::TerminalGroups> &groups,
                          const AgentProbeResult &result) {
    lookedForeground_ = groups ? groups->foreground : 0;
    const bool atPrompt = groups && groups->group == groups->foreground;
    if (result.agentRunning || !atPrompt) {
        quietShell_ = 0;
        return;
    }
    quietShell_ = shellPID;
    quietGroups_ = *groups;
}

bool AgentProbe::shellQuietSinceLastLook(pid_t shellPID, pid_t terminalForeground) const {
    return shellPID > 0 && shellPID == quietShell_ && terminalForeground == quietGroups_.foreground &&
           ::getpgid(shellPID) == quietGroups_.group;
}

AgentProbeResult AgentProbe::inspect(pid_t shellPID, pid_t terminalForeground, const QString &transcriptRoot) {
    AgentProbeResult result;
    if (terminalForeground <= 0) {
        return result;
    }
    if (const auto running =
            ClaudeTranscriptReader::runningClaudeSession(shellPID, transcriptRoot, terminalForeground)) {
        result.claudeRunning = true;
        result.agentRunning = true;
        result.sessionId = running->id;
        result.cwd = running->cwd;
        return result;
    }
    result.agentRunning =
        ClaudeTranscriptReader::descendantPID(shellPID, ClaudeTranscriptReader::agentBinaryNames, terminalForeground)
            .has_value();
    return result;
}

} // namespace korvane
