// The records of the hub's pending flows, which full-window screens show
// while they are set.
#include "Models/SessionStore.h"

namespace korvane {

void SessionStore::setToolingSetup(const std::optional<ToolingSetup> &setup) {
    assign(toolingSetup_, setup, &SessionStore::toolingSetupChanged);
}

void SessionStore::setSelfTestVisible(bool visible) {
    assign(selfTestVisible_, visible, &SessionStore::selfTestVisibleChanged);
}

} // namespace korvane
