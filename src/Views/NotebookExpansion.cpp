/*
 * Tracks the open cells as a set of ids, or as a flag that overrides the set; both bulk calls
 * empty the set.
 */
#include "Views/NotebookExpansion.h"

namespace korvane {

void NotebookExpansion::toggle(int cellID, const QList<int> &currentCellIDs) {
    if (expandAll) {
        expandAll = false;
        // With cells 1, 2 and 3 all open, toggling 2 leaves 1 and 3 in the set.
        expanded = QSet<int>(currentCellIDs.begin(), currentCellIDs.end());
        expanded.remove(cellID);
        return;
    }
    if (!expanded.remove(cellID)) {
        expanded.insert(cellID);
    }
}

void NotebookExpansion::collapseAll() {
    expandAll = false;
    expanded.clear();
}

void NotebookExpansion::expandEverything() {
    expandAll = true;
    expanded.clear();
}

} // namespace korvane
