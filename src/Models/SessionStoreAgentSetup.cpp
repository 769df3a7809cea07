// What the agent-tool setup screen asks of the hub: the tool it picks by
// itself after a re-check.
#include "Models/SessionStore.h"

#include "Models/AgentToolChoice.h"

#include <algorithm>

namespace korvane {

std::optional<CLIProvider> SessionStore::providerAfterSetupRefresh(const QList<CLIDetection> &detections,
                                                                   const CLIProvider &preferred) {
    const QList<CLIProvider> installed = AgentToolChoice::installedProviders(detections);
    if (installed.isEmpty()) {
        return std::nullopt;
    }
    if (std::find(installed.cbegin(), installed.cend(), preferred) != installed.cend()) {
        return preferred;
    }
    return installed.first();
}

} // namespace korvane
