// The start of a planned project: the agent tool its model calls use, the
// clarifying questions and going on from them, and cancelling the project
// from either card.
#include "Models/SessionStore.h"
#include "Services/ClaudeRunner.h"

#include <QPointer>

namespace korvane {

void SessionStore::beginPlannedProject(const QString &brief, bool skipClarification) {
    // One planned project at a time.
    if (projectPrep_ || projectClarify_) {
        return;
    }
    if (installedProviders().isEmpty()) {
        detectAgentsNow();
    }
    const QList<CLIProvider> installed = installedProviders();
    if (installed.isEmpty()) {
        // Once a tool is chosen the project starts over, questions included.
        requestAgentSetup(QString::fromUtf8(kProjectNeedsAgentReason), [hub = QPointer<SessionStore>(this), brief] {
            if (hub) {
                hub->beginPlannedProject(brief, false);
            }
        });
        return;
    }
    setHomeVisible(false);
    CLIProvider tool = installed.first();
    for (const CLIProvider &candidate : installed) {
        if (candidate.id == provider_.id) {
            tool = candidate;
            break;
        }
    }
    // A fresh runner: a cancel of an earlier project no longer applies.
    afkEngine_->setClaude(std::make_shared<ClaudeRunner>(tool, detectedPath(detections_, tool)));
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
    afkEngine_->clarifyingQuestions(brief).then(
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

void SessionStore::continueFromClarify() {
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

void SessionStore::cancelPlannedProject() {
    // The runner refuses new calls until a new project replaces it.
    afkEngine_->claude()->cancelAll();
    ++planningGeneration_;
    setProjectClarify(std::nullopt);
    setProjectPrep(std::nullopt);
    setHomeVisible(true);
}

} // namespace korvane
