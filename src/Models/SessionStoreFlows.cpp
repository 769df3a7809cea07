// The records of the hub's pending flows, which full-window screens show
// while they are set.
#include "Models/SessionStore.h"

namespace korvane {

void SessionStore::setToolingSetup(const std::optional<ToolingSetup> &setup) {
    assign(toolingSetup_, setup, &SessionStore::toolingSetupChanged);
}

void SessionStore::setSelfTest(const SelfTest &selfTest) {
    assign(selfTest_, selfTest, &SessionStore::selfTestChanged);
}

void SessionStore::setProjectClarify(const std::optional<ProjectClarify> &clarify) {
    assign(projectClarify_, clarify, &SessionStore::projectClarifyChanged);
}

void SessionStore::setProjectPrep(const std::optional<ProjectPrep> &prep) {
    assign(projectPrep_, prep, &SessionStore::projectPrepChanged);
}

void SessionStore::setSelfTestVisible(bool visible) {
    assign(selfTestVisible_, visible, &SessionStore::selfTestVisibleChanged);
}

} // namespace korvane
