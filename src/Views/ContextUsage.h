#pragma once

#include "Views/Theme.h"

#include <QString>

namespace korvane {

// What the context bar under a card's header shows for the share of the
// agent's context window in use. The percentage comes from the agent's screen
// as parsed and is not validated, so every reading here copes with values
// below 0 and above 100.
struct ContextUsage {
    int percent = 0;

    // The gauge never shrinks to nothing: a stub this wide marks an empty
    // window and the start of the grow-in.
    static constexpr double kMinimumFillWidth = 3.0;

    // Green up to 59 %, orange from 60 % to 84 %, red from 85 %.
    ThemeColor tint() const;
    // percent / 100, held to 0 … 1.
    double fraction() const;
    // Width of the gauge's fill in a track `trackWidth` wide. Before the bar
    // has appeared the fill is the stub, so it grows in from there.
    double fillWidth(double trackWidth, bool appeared) const;

    // "42%".
    QString label() const;
    QString toolTip() const;
    QString accessibleName() const;

    bool operator==(const ContextUsage &) const = default;
};

} // namespace korvane
