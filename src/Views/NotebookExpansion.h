#pragma once

#include <QList>
#include <QSet>

namespace korvane {

// Which notebook cells show their whole output. Keyed by cell id, never by
// position, so a cell keeps its state while newer cells arrive; new cells are
// collapsed unless everything is expanded.
struct NotebookExpansion {
    QSet<int> expanded;
    bool expandAll = false;

    bool isExpanded(int cellID) const { return expandAll || expanded.contains(cellID); }
    // One cell's row was clicked. Under "expand all" that cell closes and
    // every other current cell stays open, one by one from now on.
    void toggle(int cellID, const QList<int> &currentCellIDs);
    void collapseAll();
    void expandEverything();

    bool operator==(const NotebookExpansion &) const = default;
};

} // namespace korvane
