#pragma once

#include "Views/TerminalStageLayout.h"

#include <QPointF>
#include <QSizeF>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace korvane {

// A session dropped onto a pane of the stage's split.
struct PaneDrop {
    enum class Effect {
        // The session was in no other pane: it takes this one, and the
        // session shown there leaves the grid (it keeps running).
        assign,
        // The session was shown in another pane: the two panes trade.
        swap,
    };

    QUuid sessionID;
    int paneIndex = 0;
    Effect effect = Effect::assign;

    bool operator==(const PaneDrop &) const = default;
};

// The stage takes sessions dropped anywhere on it and puts them in the pane
// under the pointer.
struct StageDrop {
    // What a drop of `items` at `location` (stage coordinates) on a stage of
    // `stageSize` does. Refused (none) in the single layout, without a
    // session id as the first item, or off every pane (a gap, the padding,
    // past the grid). A well-formed id of no open session is taken but
    // changes nothing: `accepted` is true with no drop.
    struct Resolution {
        bool accepted = false;
        std::optional<PaneDrop> drop;

        bool operator==(const Resolution &) const = default;
    };
    static Resolution resolve(const QStringList &items, QPointF location, QSizeF stageSize,
                              const TerminalStageLayout &layout);

    // Resolves the drop and hands a change to the hub's pane assignment
    // (which swaps or assigns and makes the session active). Returns whether
    // the drop was accepted.
    static bool perform(const QStringList &items, QPointF location, QSizeF stageSize, const TerminalStageLayout &layout,
                        const std::function<void(const QUuid &sessionID, int paneIndex)> &assignSessionToPane);
};

} // namespace korvane
