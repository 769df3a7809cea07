/*
 * Turns a drag over the split stage into a pane assignment. resolve decides without changing
 * anything, and perform runs the same decision before calling back.
 */
#include "Views/PaneDrop.h"

#include "Views/SessionDragPayload.h"

namespace korvane {

StageDrop::Resolution StageDrop::resolve(const QStringList &items, QPointF location, QSizeF stageSize,
                                         const TerminalStageLayout &layout) {
    const SplitState &split = layout.split();
    if (split.layout == SplitLayout::single) {
        return {};
    }
    const std::optional<QUuid> sessionID = SessionDragPayload::sessionID(items);
    if (!sessionID) {
        return {};
    }
    const std::optional<int> pane = layout.paneRects(stageSize).paneIndex(location);
    if (!pane) {
        return {};
    }
    // A session that is no longer live is accepted without a drop, so perform returns true but
    // assigns nothing.
    if (!layout.isLiveSession(*sessionID)) {
        return {true, std::nullopt};
    }
    // indexOf gives -1 for a session in no pane. One shown in pane 0 and dropped on 1 swaps;
    // dropped on 0, it is a plain assign.
    const qsizetype shownIn = split.paneSessionIDs.indexOf(*sessionID);
    const PaneDrop::Effect effect =
        (shownIn >= 0 && shownIn != *pane) ? PaneDrop::Effect::swap : PaneDrop::Effect::assign;
    return {true, PaneDrop{*sessionID, *pane, effect}};
}

bool StageDrop::perform(const QStringList &items, QPointF location, QSizeF stageSize, const TerminalStageLayout &layout,
                        const std::function<void(const QUuid &, int)> &assignSessionToPane) {
    const Resolution resolution = resolve(items, location, stageSize, layout);
    if (resolution.drop) {
        assignSessionToPane(resolution.drop->sessionID, resolution.drop->paneIndex);
    }
    return resolution.accepted;
}

} // namespace korvane
