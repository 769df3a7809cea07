#pragma once

#include <QString>

namespace korvane {

// A pending request to install or choose an agent tool; the setup screen is
// shown while the hub holds one.
struct AgentSetup {
    // One sentence telling the user why a tool is needed.
    QString reason;
    // The hub's request counter after it was increased for this request, so
    // two requests with the same text stay apart.
    int token = 0;

    bool operator==(const AgentSetup &) const = default;
};

} // namespace korvane
