#pragma once

#include <QString>

namespace korvane {

// An agent tool's report, on its screen, that a request to its model failed:
// an API error, a rate or usage limit, an overloaded service. Either the tool
// is still retrying the request, or it gave up and waits for its user.
struct AgentToolError {
    // The catalogue id of the tool that reports it ("claude").
    QString toolID;
    // The tool's own words on one line, without its glyph or its working
    // hint: "API Error: 529 Overloaded", "500 Internal server error ·
    // retrying in 18s · attempt 6/10".
    QString words;
    // The tool is retrying on its own; otherwise the turn has ended on the
    // error.
    bool retrying = false;

    friend bool operator==(const AgentToolError &, const AgentToolError &) = default;
};

} // namespace korvane
