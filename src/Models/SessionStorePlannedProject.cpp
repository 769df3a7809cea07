// The hub's side of the planned-project cards: going on from the questions,
// and cancelling the project from either card.
#include "Models/SessionStore.h"
#include "Services/ClaudeRunner.h"

namespace korvane {

void SessionStore::continueFromClarify() {
    if (!projectClarify_) {
        return;
    }
    const QString brief = projectClarify_->brief;
    const QString answers = projectClarify_->answersSummary();
    setProjectClarify(std::nullopt);
    emit projectPreparationRequested(brief, answers);
}

void SessionStore::cancelPlannedProject() {
    // The runner refuses new calls until a new project clears its mark.
    afkEngine_->claude()->cancelAll();
    ++planningGeneration_;
    setProjectClarify(std::nullopt);
    setProjectPrep(std::nullopt);
    setHomeVisible(true);
}

} // namespace korvane
