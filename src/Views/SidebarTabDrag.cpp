/*
 * Works out where a dragged row lands and how far each row is drawn from its slot, without
 * touching a widget. A gesture calls dragChanged for its movements and ends in dragCancelled or
 * dragEnded; after a drop, settleStarted and settleFinished close the settle. The dragged and the
 * settling row are kept apart, so a new drag can begin while an earlier row still settles.
 */
#include "Views/SidebarTabDrag.h"

#include <algorithm>
#include <cmath>

namespace korvane {

int SidebarTabDrag::dragDestination(int from, double dy, int count) {
    // std::round takes halves away from zero: 18.5 points is one slot down,
    // −18.5 one up.
    const int steps = static_cast<int>(std::round(dy / kTabRowStride));
    // The lower bound is applied last: for an empty list count − 1 is −1, and the result is still
    // 0.
    return std::max(std::min(from + steps, count - 1), 0);
}

std::optional<TabMove> SidebarTabDrag::reorderMove(const QList<QUuid> &ungrouped, const QUuid &sessionID, double dy) {
    const qsizetype from = ungrouped.indexOf(sessionID);
    if (from < 0) {
        return std::nullopt;
    }
    const int to = dragDestination(static_cast<int>(from), dy, static_cast<int>(ungrouped.size()));
    if (to == from) {
        return std::nullopt;
    }
    // With A, B, C, D and A dropped 74 down, the slot is 2. Without A the list is B, C, D, whose
    // item 2 is D, so A goes before D and ends up third.
    QList<QUuid> others = ungrouped;
    others.removeAt(from);
    // Past the last ungrouped row the session goes to the very end of the
    // hub's list, after the sessions shown in panes too.
    if (to < others.size()) {
        return TabMove{sessionID, others[to]};
    }
    return TabMove{sessionID, std::nullopt};
}

std::optional<int> SidebarTabDrag::dragFromIndex(const QList<QUuid> &ungrouped) const {
    if (!m_draggingTabID) {
        return std::nullopt;
    }
    const qsizetype index = ungrouped.indexOf(*m_draggingTabID);
    if (index < 0) {
        return std::nullopt;
    }
    return static_cast<int>(index);
}

double SidebarTabDrag::tabShift(int index, const QList<QUuid> &ungrouped) const {
    const std::optional<int> from = dragFromIndex(ungrouped);
    if (!from) {
        return 0;
    }
    // With row 1 dragged 80 down among five, the destination is 3, so rows 2 and 3 move up by 37
    // and the others stay.
    const int to = dragDestination(*from, m_dragTranslation.y(), static_cast<int>(ungrouped.size()));
    if (*from == to || index == *from) {
        return 0;
    }
    if (*from < to) {
        return (index > *from && index <= to) ? -kTabRowStride : 0;
    }
    return (index >= to && index < *from) ? kTabRowStride : 0;
}

QPointF SidebarTabDrag::rowOffset(const QUuid &sessionID, int index, const QList<QUuid> &ungrouped) const {
    // Checked before the settling row, so a row picked up again during its settle follows the
    // pointer.
    if (m_draggingTabID == sessionID) {
        return m_dragTranslation;
    }
    if (m_settlingTabID == sessionID) {
        return m_settleOffset;
    }
    return {0, tabShift(index, ungrouped)};
}

void SidebarTabDrag::dragChanged(const QUuid &sessionID, QPointF translation) {
    m_draggingTabID = sessionID;
    m_dragTranslation = translation;
}

void SidebarTabDrag::dragCancelled() {
    m_draggingTabID.reset();
    m_dragTranslation = {};
}

std::optional<TabMove> SidebarTabDrag::dragEnded(const QUuid &sessionID, QPointF translation,
                                                 const QList<QUuid> &ungrouped) {
    const qsizetype from = ungrouped.indexOf(sessionID);
    if (from < 0) {
        dragCancelled();
        return std::nullopt;
    }
    const int to = dragDestination(static_cast<int>(from), translation.y(), static_cast<int>(ungrouped.size()));
    // Measured from the new slot, the released row stays under the pointer.
    m_settlingTabID = sessionID;
    // A row from slot 0 released 80 down takes slot 2, which lies 74 lower, so an offset of 6
    // remains.
    m_settleOffset = {translation.x(), translation.y() - kTabRowStride * (to - from)};
    // Clears only the drag. The settle just stored stays, and reorderMove works from its
    // arguments.
    dragCancelled();
    return reorderMove(ungrouped, sessionID, translation.y());
}

void SidebarTabDrag::settleFinished(const QUuid &sessionID) {
    if (m_settlingTabID == sessionID) {
        m_settlingTabID.reset();
    }
}

} // namespace korvane
