// The start of a planned project: the agent tool its model calls use, the
// clarifying questions and going on from them, and cancelling the project
// from either card.
#include "Models/AutonomousRun.h"

#include "Models/SessionStore.h"
#include "Services/ClaudeRunner.h"

#include <QPointer>

namespace korvane {

void AutonomousRun::beginPlannedProject(const QString &brief, bool skipClarification) {
    // One planned project at a time.
    if (hub_.projectPrep() || hub_.projectClarify()) {
        return;
    }
    if (hub_.installedProviders().isEmpty()) {
        hub_.detectAgentsNow();
    }
    const QList<CLIProvider> installed = hub_.installedProviders();
    if (installed.isEmpty()) {
        // Once a tool is chosen the project starts over, questions included.
        hub_.requestAgentSetup(QString::fromUtf8(kProjectNeedsAgentReason),
                               [self = QPointer<AutonomousRun>(this), brief] {
                                   if (self) {
                                       self->beginPlannedProject(brief, false);
                                   }
                               });
        return;
    }
    hub_.setHomeVisible(false);
    CLIProvider tool = installed.first();
    for (const CLIProvider &candidate : installed) {
        if (candidate.id == hub_.provider().id) {
            tool = candidate;
            break;
        }
    }
    // A fresh runner: a cancel of an earlier project no longer applies.
    engine_->setClaude(std::make_shared<ClaudeRunner>(tool, hub_.detectedPath(hub_.detections(), tool)));
    // A task of an earlier project still waiting on its reply drops it.
    const quint64 generation = ++planningGeneration_;

    if (skipClarification) {
        runPlannedProjectPrep(brief, QString());
        return;
    }
    ProjectClarify asking;
    asking.brief = brief;
    asking.thinking = true;
    hub_.setProjectClarify(asking);
    engine_->clarifyingQuestions(brief).then(
        this, [this, brief, generation](const std::optional<QList<ClarifyingQuestion>> &reply) {
            if (planningGeneration_ != generation || !hub_.projectClarify()) {
                return;
            }
            const QList<ClarifyingQuestion> questions = reply.value_or(QList<ClarifyingQuestion>());
            if (questions.isEmpty()) {
                hub_.setProjectClarify(std::nullopt);
                runPlannedProjectPrep(brief, QString());
                return;
            }
            ProjectClarify answering = *hub_.projectClarify();
            answering.questions = questions;
            answering.thinking = false;
            hub_.setProjectClarify(answering);
        });
}

void AutonomousRun::continueFromClarify() {
    // While the questions are being written there is nothing to answer.
    if (!hub_.projectClarify() || hub_.projectClarify()->thinking) {
        return;
    }
    const QString brief = hub_.projectClarify()->brief;
    const QString answers = hub_.projectClarify()->answersSummary();
    hub_.setProjectClarify(std::nullopt);
    emit hub_.projectPreparationRequested(brief, answers);
    runPlannedProjectPrep(brief, answers);
}

void AutonomousRun::cancelPlannedProject() {
    // The runner refuses new calls until a new project replaces it.
    engine_->claude()->cancelAll();
    ++planningGeneration_;
    hub_.setProjectClarify(std::nullopt);
    hub_.setProjectPrep(std::nullopt);
    hub_.setHomeVisible(true);
}

} // namespace korvane
