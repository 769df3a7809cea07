/*
 * Shifts the stage's pane rectangles into window coordinates and hands them out only when they
 * differ from the set already held.
 */
#include "Views/PaneFramePublishing.h"

namespace korvane {

PaneFrames PaneFramePublishing::globalFrames(SplitLayout layout, QPointF stageOrigin, const PaneRects &rects) {
    PaneFrames frames;
    if (layout == SplitLayout::single) {
        return frames;
    }
    for (qsizetype i = 0; i < rects.paneRects.size(); ++i) {
        frames.insert(static_cast<int>(i), rects.paneRects[i].translated(stageOrigin));
    }
    return frames;
}

std::optional<PaneFrames> PaneFramePublishing::framesToPublish(const PaneFrames &published, SplitLayout layout,
                                                               QPointF stageOrigin, const PaneRects &rects) {
    PaneFrames frames = globalFrames(layout, stageOrigin, rects);
    // A switch to the single layout gives an empty map, which differs from a filled one and is
    // therefore returned, clearing the old frames.
    if (frames == published) {
        return std::nullopt;
    }
    return frames;
}

} // namespace korvane
