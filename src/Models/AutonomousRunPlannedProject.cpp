// The start of a planned project: the agent tool its model calls use, the
// clarifying questions and going on from them, and cancelling the project
// from either card.
#include "Models/AgentToolChoice.h"
#include "Models/AutonomousRun.h"

#include "Services/ClaudeRunner.h"
#include "Services/GoalEngine.h"

#include <QPointer>

namespace korvane {

void AutonomousRun::beginPlannedProject(const QString &brief, bool skipClarification) {
    // One planned project at a time.
    if (projectPrep_ || projectClarify_) {
        return;
    }
    if (host_->installedProviders().isEmpty()) {
        host_->detectAgentsNow();
    }
    const QList<CLIProvider> installed = host_->installedProviders();
    if (installed.isEmpty()) {
        // Once a tool is chosen the project starts over, questions included.
        host_->requestAgentSetup(QString::fromUtf8(kProjectNeedsAgentReason),
                                 [self = QPointer<AutonomousRun>(this), brief] {
                                     if (self) {
                                         self->beginPlannedProject(brief, false);
                                     }
                                 });
        return;
    }
    host_->setScreenShown(AutonomousRunHost::Screen::home, false);
    CLIProvider tool = installed.first();
    for (const CLIProvider &candidate : installed) {
        if (candidate.id == host_->provider().id) {
            tool = candidate;
            break;
        }
    }
    // A fresh runner: a cancel of an earlier project no longer applies.
    const AgentToolChoice::RunnerTool found = AgentToolChoice::runnerTool(host_->detections(), tool);
    engine_->setClaude(std::make_shared<ClaudeRunner>(tool, found.path, found.identity));
    // A task of an earlier project still waiting on its reply drops it.
    const quint64 generation = ++planningGeneration_;

    if (skipClarification) {
        runPlannedProjectPrep(brief, QString());
        return;
    }
    ProjectClarify asking;
    asking.brief = brief;
    asking.thinking = true;
    setProjectClarify(asking);
    engine_->clarifyingQuestions(brief).then(
        this, [this, brief, generation](const std::optional<QList<ClarifyingQuestion>> &reply) {
            if (planningGeneration_ != generation || !projectClarify_) {
                return;
            }
            const QList<ClarifyingQuestion> questions = reply.value_or(QList<ClarifyingQuestion>());
            if (questions.isEmpty()) {
                setProjectClarify(std::nullopt);
                runPlannedProjectPrep(brief, QString());
                return;
            }
            ProjectClarify answering = *projectClarify_;
            answering.questions = questions;
            answering.thinking = false;
            setProjectClarify(answering);
        });
}

void AutonomousRun::continueFromClarify() {
    // While the questions are being written there is nothing to answer.
    if (!projectClarify_ || projectClarify_->thinking) {
        return;
    }
    const QString brief = projectClarify_->brief;
    const QString answers = projectClarify_->answersSummary();
    setProjectClarify(std::nullopt);
    emit projectPreparationRequested(brief, answers);
    runPlannedProjectPrep(brief, answers);
}

void AutonomousRun::cancelPlannedProject() {
    // The runner refuses new calls until a new project replaces it.
    engine_->claude()->cancelAll();
    ++planningGeneration_;
    setProjectClarify(std::nullopt);
    setProjectPrep(std::nullopt);
    host_->setScreenShown(AutonomousRunHost::Screen::home, true);
}

} // namespace korvane
