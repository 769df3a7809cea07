#include "Models/AgentProbe.h"

#include "Services/ClaudeTranscriptReader.h"

#include <QCoreApplication>
#include <QThreadPool>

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
    QThreadPool::globalInstance()->start([owner, self, shellPID, transcriptRoot] {
        AgentProbeResult result = inspect(shellPID, transcriptRoot);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [owner, self, result = std::move(result)] {
                if (!owner) {
                    return;
                }
                self->inFlight_ = false;
                self->deliver_(result);
            },
            Qt::QueuedConnection);
    });
    return true;
}

AgentProbeResult AgentProbe::inspect(pid_t shellPID, const QString &transcriptRoot) {
    AgentProbeResult result;
    if (const auto running = ClaudeTranscriptReader::runningClaudeSession(shellPID, transcriptRoot)) {
        result.claudeRunning = true;
        result.agentRunning = true;
        result.sessionId = running->id;
        result.cwd = running->cwd;
        return result;
    }
    result.agentRunning =
        ClaudeTranscriptReader::descendantPID(shellPID, ClaudeTranscriptReader::agentBinaryNames).has_value();
    return result;
}

} // namespace korvane
