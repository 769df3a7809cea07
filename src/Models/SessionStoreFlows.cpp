// The records of the hub's pending flows, which full-window screens show
// while they are set.
#include "Models/SessionStore.h"

namespace korvane {

void SessionStore::setToolingSetup(const std::optional<ToolingSetup> &setup) {
    if (toolingSetup_ != setup) {
        toolingSetup_ = setup;
        emit toolingSetupChanged();
        emit changed();
    }
}

void SessionStore::setSelfTest(const SelfTest &selfTest) {
    if (selfTest_ != selfTest) {
        selfTest_ = selfTest;
        emit selfTestChanged();
        emit changed();
    }
}

void SessionStore::setProjectClarify(const std::optional<ProjectClarify> &clarify) {
    if (projectClarify_ != clarify) {
        projectClarify_ = clarify;
        emit projectClarifyChanged();
        emit changed();
    }
}

void SessionStore::setProjectPrep(const std::optional<ProjectPrep> &prep) {
    if (projectPrep_ != prep) {
        projectPrep_ = prep;
        emit projectPrepChanged();
        emit changed();
    }
}

} // namespace korvane
