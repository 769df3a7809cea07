/*
 * Derives pane counts and grid shapes from a layout, and edits slot lists. The slot functions work
 * on a copy and return it, so the caller has to put the result back into its state.
 */
#include "Models/SplitState.h"

#include <algorithm>

namespace korvane {

int SplitState::paneCount() const {
    switch (layout) {
    case SplitLayout::single:
        return 1;
    case SplitLayout::halfHorizontal:
    case SplitLayout::halfVertical:
        return 2;
    case SplitLayout::quad:
        return 4;
    case SplitLayout::custom:
        // With 0 rows and 3 columns this gives 0 panes, while gridDims gives 1 × 3.
        return customRows * customCols;
    }
    return 1;
}

std::pair<int, int> SplitState::gridDims() const {
    switch (layout) {
    case SplitLayout::single:
        return {1, 1};
    case SplitLayout::halfHorizontal:
        return {1, 2};
    case SplitLayout::halfVertical:
        return {2, 1};
    case SplitLayout::quad:
        return {2, 2};
    case SplitLayout::custom:
        return {std::max(customRows, 1), std::max(customCols, 1)};
    }
    return {1, 1};
}

SplitLayout SplitState::layoutForGrid(int rows, int cols) {
    for (const SplitLayout fixed :
         {SplitLayout::single, SplitLayout::halfHorizontal, SplitLayout::halfVertical, SplitLayout::quad}) {
        // Asks gridDims itself, so the shapes are written down once. Rows come first: (1, 2) finds
        // halfHorizontal, (2, 1) halfVertical, and (1, 3) none.
        if (SplitState{fixed, {}, 1, 1}.gridDims() == std::pair(rows, cols)) {
            return fixed;
        }
    }
    return SplitLayout::custom;
}

QList<QUuid> SplitState::unassigning(const QUuid &sessionID, const QList<QUuid> &paneSlots) {
    QList<QUuid> result = paneSlots;
    for (QUuid &slot : result) {
        if (slot == sessionID) {
            slot = emptyPane();
        }
    }
    return result;
}

QList<QUuid> SplitState::resizedSlots(const QList<QUuid> &paneSlots, int count) {
    // Without this the shrinking loop would run on past an empty list, as a size of 0 is still
    // above a negative count.
    if (count < 0) {
        return {};
    }
    QList<QUuid> result = paneSlots;
    while (result.size() < count) {
        result.append(emptyPane());
    }
    while (result.size() > count) {
        const qsizetype lastEmpty = result.lastIndexOf(emptyPane());
        // From A, empty, B, empty down to 2, index 3 goes first, then index 1, leaving A, B; down
        // to 1, B goes too.
        result.removeAt(lastEmpty >= 0 ? lastEmpty : result.size() - 1);
    }
    return result;
}

} // namespace korvane
