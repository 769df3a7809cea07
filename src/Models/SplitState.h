#pragma once

#include "Models/SplitLayout.h"

#include <QList>
#include <QUuid>

#include <utility>

namespace korvane {

// Which sessions the stage shows side by side. Sessions stay alive whatever
// the split says; the split only picks the ones that get a pane.
struct SplitState {
    SplitLayout layout = SplitLayout::single;
    // One slot per pane in reading order (row by row): a session id or the
    // empty-pane marker. Empty in the single layout. A slot may name a
    // session that has since closed; readers treat it like an empty pane.
    QList<QUuid> paneSessionIDs;
    int customRows = 2;
    int customCols = 2;

    bool operator==(const SplitState &) const = default;

    // The all-zero id that marks an empty pane; no session ever has it.
    static QUuid emptyPane() { return QUuid(); }

    // Panes the layout has: 1, 2, 2, 4, or rows × columns for the custom
    // grid (the grid setters clamp, this does not).
    int paneCount() const;

    // Rows and columns of the grid the layout draws: 1×1, 1×2, 2×1, 2×2, or
    // the custom grid's, each at least 1.
    std::pair<int, int> gridDims() const;

    // The layout that draws a grid of rows × columns: one of the fixed
    // layouts when it has that shape, else the custom grid.
    static SplitLayout layoutForGrid(int rows, int cols);

    // The slots with every occurrence of `sessionID` turned into an empty
    // pane.
    static QList<QUuid> unassigning(const QUuid &sessionID, const QList<QUuid> &paneSlots);

    // The slots grown with empty panes, or shrunk, to exactly `count`
    // entries (none for a negative count). Shrinking gives up empty panes
    // from the back first and only then the last sessions, so the sessions
    // in the front panes survive.
    static QList<QUuid> resizedSlots(const QList<QUuid> &paneSlots, int count);
};

} // namespace korvane
