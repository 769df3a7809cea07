#pragma once

#include "Models/SplitLayout.h"
#include "Views/TerminalStageLayout.h"

#include <QMap>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace korvane {

// Each pane's rectangle in window coordinates, by pane index: what the hub
// holds so a sidebar row dragged over the stage can find the pane under the
// pointer. Empty in the single layout.
using PaneFrames = QMap<int, QRectF>;

struct PaneFramePublishing {
    // The pane rectangles of a stage whose top-left corner is at
    // `stageOrigin` in the window.
    static PaneFrames globalFrames(SplitLayout layout, QPointF stageOrigin, const PaneRects &rects);

    // The frames to write to the hub after a layout pass, or none when it
    // already holds them. Any change of a pane's rectangle counts, also one
    // that comes from a session turning into or out of a device mirror, so a
    // drop from the sidebar never lands in a stale pane; an unchanged layout
    // writes nothing and wakes no observer.
    static std::optional<PaneFrames> framesToPublish(const PaneFrames &published, SplitLayout layout,
                                                     QPointF stageOrigin, const PaneRects &rects);
};

} // namespace korvane
