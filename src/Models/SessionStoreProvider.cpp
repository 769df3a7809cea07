// The hub's choice of agent tool: storing and applying the selected tool,
// refreshing the detections, the setup request that asks the user for a
// tool, and which installed tool serves a planned project's workstream.
#include "Models/SessionStore.h"

#include "Models/AgentToolChoice.h"
#include "Models/BuiltScreens.h"
#include "Services/ClaudeRunner.h"
#include "Services/Preferences.h"
#include "Services/VazazManager.h"

#include <QPointer>

#include <utility>

namespace korvane {

void SessionStore::setProvider(const CLIProvider &provider) {
    assign(provider_, provider, &SessionStore::providerChanged);
    // The observer runs for every assignment once the hub is built, also
    // when the same tool is chosen again.
    if (!isReady_) {
        return;
    }
    defaults_.setString(QString::fromLatin1(kProvider), provider_.id);
    refreshDetection();
    applyProviderToSessions();
}

void SessionStore::setDetections(const QList<CLIDetection> &detections) {
    // A detection that could not decide on a tool does not undo a tool found
    // before: the automatic start, a planned project and a remote start go on
    // with the best answer known.
    assign(detections_, AgentToolChoice::bestKnown(detections_, detections), &SessionStore::detectionsChanged);
}

void SessionStore::detectAgentsNow() {
    setDetections(cliManager_.detectAll());
}

void SessionStore::applyProviderToSessions() {
    const AgentToolChoice::RunnerTool tool = AgentToolChoice::runnerTool(detections_, provider_);
    for (TerminalViewModel *session : std::as_const(sessions_)) {
        session->configureBrain(provider_, tool.path, tool.identity);
    }
    vazaz_->engine().setClaude(std::make_shared<ClaudeRunner>(provider_, tool.path, tool.identity));
    if (spare_ != nullptr) {
        spare_->configureBrain(provider_, tool.path, tool.identity);
    }
}

void SessionStore::refreshDetectionThenReport(std::function<void(const QList<CLIDetection> &)> completion) {
    detectThenApply(true, std::move(completion));
}

void SessionStore::refreshDetection() {
    refreshDetectionThenReport([](const QList<CLIDetection> &) {});
}

void SessionStore::recheckAgents() {
    detectThenApply(false, [](const QList<CLIDetection> &) {});
}

void SessionStore::detectThenApply(bool reconfigure, std::function<void(const QList<CLIDetection> &)> completion) {
    // Thorough passes overlap (a launch's pass is often still asking the
    // login shell when the user changes something) and can end in any order:
    // only the newest one may write, or an older pass would bring back a tool
    // that is gone.
    const quint64 pass = ++detectionPass_;
    detectAgentsNow();
    if (reconfigure) {
        applyProviderToSessions();
    }
    const QPointer<SessionStore> self(this);
    cliManager_.detectAllThorough(
        [self, pass, reconfigure, completion = std::move(completion)](const QList<CLIDetection> &found) {
            if (!self) {
                completion({});
                return;
            }
            if (pass != self->detectionPass_) {
                completion(self->detections_);
                return;
            }
            const QList<CLIDetection> before = self->detections_;
            self->setDetections(found);
            if (self->detections_ != before && reconfigure) {
                self->applyProviderToSessions();
            }
            completion(self->detections_);
            if (self) {
                self->askAgainWhereUnanswered(0);
            }
        });
}

QList<CLIProvider> SessionStore::installedProviders() const {
    return AgentToolChoice::installedProviders(detections_);
}

QList<CLIProvider> SessionStore::missingProviders() const {
    return AgentToolChoice::missingProviders(detections_);
}

bool SessionStore::activeProviderInstalled() const {
    return AgentToolChoice::isInstalled(detections_, provider_);
}

std::optional<CLIProvider> SessionStore::installedProvider(WorkstreamKind kind) const {
    return AgentToolChoice::installedProvider(kind, detections_, provider_);
}

void SessionStore::setCliPickerVisible(bool visible) {
    if (visible && !BuiltScreens::contains(AppScreen::agentToolPicker)) {
        return;
    }
    assign(cliPickerVisible_, visible, &SessionStore::cliPickerVisibleChanged);
}

void SessionStore::setAgentSetup(const std::optional<AgentSetup> &setup) {
    assign(agentSetup_, setup, &SessionStore::agentSetupChanged);
}

void SessionStore::requestAgentSetup(const QString &reason, std::function<void()> resume) {
    ++agentSetupToken_;
    // A newer request replaces an older one and its resume action.
    agentSetupResume_ = std::move(resume);
    setAgentSetup(AgentSetup{reason, agentSetupToken_});
}

void SessionStore::dismissAgentSetup() {
    agentSetupResume_ = nullptr;
    setAgentSetup(std::nullopt);
}

void SessionStore::useAgentFromSetup(const CLIProvider &provider) {
    setProvider(provider);
    setAgentSetup(std::nullopt);
    if (std::function<void()> resume = std::exchange(agentSetupResume_, nullptr)) {
        resume();
    }
}

} // namespace korvane
