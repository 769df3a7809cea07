#pragma once

#include <QList>
#include <QPointF>
#include <QUuid>

#include <optional>

namespace korvane {

// How the hub's session list should change after a row was dropped: move the
// session before another one, or (no `beforeID`) to the end of the list.
struct TabMove {
    QUuid sessionID;
    std::optional<QUuid> beforeID;

    bool operator==(const TabMove &) const = default;
};

// The drag of one session row up or down the sidebar's terminal list: which
// slot the row would land in, how far the other rows make way, and the
// glide of a dropped row into its slot. Rows are one stride apart, so a
// drag snaps to a new slot once it has covered half a stride.
//
// Indices and counts refer to the ungrouped rows (the sessions not shown in a
// pane), in the hub's order; the sidebar passes their ids.
class SidebarTabDrag {
public:
    static constexpr double kTabRowStride = 37.0;

    // The index the dragged row takes when released `dy` points (positive
    // downwards) from where it started at `from`, among `count` rows: always
    // within 0 … count − 1, and 0 for an empty list.
    static int dragDestination(int from, double dy, int count);

    // The move that puts `sessionID`, released `dy` points from its row, into
    // its destination slot among `ungrouped`, as if it had been taken out and
    // inserted there; none when it is not in the list or stays where it is.
    static std::optional<TabMove> reorderMove(const QList<QUuid> &ungrouped, const QUuid &sessionID, double dy);

    // The row being dragged follows the pointer; a dropped row settles.
    std::optional<QUuid> draggingTabID() const { return m_draggingTabID; }
    QPointF dragTranslation() const { return m_dragTranslation; }
    std::optional<QUuid> settlingTabID() const { return m_settlingTabID; }
    QPointF settleOffset() const { return m_settleOffset; }

    // Index of the dragged row among `ungrouped`; none while nothing is
    // dragged or the dragged session is not among them.
    std::optional<int> dragFromIndex(const QList<QUuid> &ungrouped) const;
    // How far the row at `index` is drawn off its slot to make way for the
    // dragged row: one stride up for the rows it passed downwards, one down
    // for those it passed upwards, 0 for the rest and for the dragged row.
    double tabShift(int index, const QList<QUuid> &ungrouped) const;
    // Where the row of `sessionID` at `index` is drawn, relative to its slot.
    QPointF rowOffset(const QUuid &sessionID, int index, const QList<QUuid> &ungrouped) const;
    bool isRaised(const QUuid &sessionID) const { return m_draggingTabID == sessionID || m_settlingTabID == sessionID; }

    // Every movement of the gesture on the row of `sessionID`.
    void dragChanged(const QUuid &sessionID, QPointF translation);
    // The gesture ended over a pane (the hub shows the session there), or on a
    // row that is no longer in the list: the drag ends with no settle.
    void dragCancelled();
    // The gesture ended over the list. Returns the reorder for the hub (none
    // when the row lands where it started). The row then settles: it is
    // drawn where the pointer released it, measured from its new slot, until
    // `settleStarted` glides it home.
    std::optional<TabMove> dragEnded(const QUuid &sessionID, QPointF translation, const QList<QUuid> &ungrouped);
    // The glide home has begun (the caller animates the offset to zero).
    void settleStarted() { m_settleOffset = {}; }
    // The raised look of a settled row ends; a newer drop of another row
    // keeps its own.
    void settleFinished(const QUuid &sessionID);

private:
    std::optional<QUuid> m_draggingTabID;
    QPointF m_dragTranslation;
    std::optional<QUuid> m_settlingTabID;
    QPointF m_settleOffset;
};

} // namespace korvane
