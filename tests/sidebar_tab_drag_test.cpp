#include "Views/SidebarTabDrag.h"
#include "support/PaneIDs.h"

#include <gtest/gtest.h>

#include <ostream>

using korvane::SidebarTabDrag;
using korvane::TabMove;

namespace {

using korvane::test::panes::A;
using korvane::test::panes::B;
using korvane::test::panes::C;
using korvane::test::panes::D;
using korvane::test::panes::E;
const QList<QUuid> kRows{A, B, C, D, E};

} // namespace

namespace korvane {
inline void PrintTo(const TabMove &move, std::ostream *out) {
    const qsizetype before = move.beforeID ? kRows.indexOf(*move.beforeID) : -1;
    *out << "move row " << kRows.indexOf(move.sessionID) << (move.beforeID ? " before row " : " to the end");
    if (move.beforeID) {
        *out << before;
    }
}
} // namespace korvane

TEST(SidebarTabDrag, DestinationSnapsAtHalfAStrideAndStaysInTheList) {
    const struct {
        int from;
        double dy;
        int count;
        int to;
    } cases[] = {
        {2, 0, 5, 2},     {2, 18.4, 5, 2}, {2, 18.5, 5, 3},  {2, -18.4, 5, 2},
        {2, -18.5, 5, 1}, {1, 55.5, 5, 3}, {1, -55.5, 5, 0},                 // two up from row 1 stops at the top
        {3, 500, 5, 4},   {0, -500, 5, 0}, {0, 100, 1, 0},   {0, 100, 0, 0}, // an empty list gives 0
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SidebarTabDrag::dragDestination(c.from, c.dy, c.count), c.to)
            << "from " << c.from << " by " << c.dy << " among " << c.count;
    }
}

TEST(SidebarTabDrag, ReorderPutsTheRowWhereItWasReleased) {
    const struct {
        QUuid dragged;
        double dy;
        std::optional<TabMove> move;
    } cases[] = {
        {A, 37, TabMove{A, C}}, // one down: before the row that was two below
        {B, 74, TabMove{B, E}},
        {D, -200, TabMove{D, A}},          // past the top
        {C, 74, TabMove{C, std::nullopt}}, // to the last slot: the end of the hub's whole list
        {E, 500, std::nullopt},            // already last
        {C, 18.4, std::nullopt},           // less than half a stride: no change
        {QUuid::createUuid(), 74, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SidebarTabDrag::reorderMove(kRows, c.dragged, c.dy), c.move)
            << "row " << kRows.indexOf(c.dragged) << " by " << c.dy;
    }
}

TEST(SidebarTabDrag, RowsTheDraggedRowPassesMakeWayByOneStride) {
    const struct {
        QUuid dragged;
        double dy;
        double shifts[5];
    } cases[] = {
        {B, 74, {0, 0, -37, -37, 0}}, // two places down: the two rows below its start move up
        {D, -74, {0, 37, 37, 0, 0}},  // two places up: the two rows above move down
        {C, 10, {0, 0, 0, 0, 0}},     // not yet a slot away
        {E, 300, {0, 0, 0, 0, 0}},    // already last
    };
    for (const auto &c : cases) {
        SidebarTabDrag drag;
        drag.dragChanged(c.dragged, QPointF(12, c.dy));
        for (int i = 0; i < kRows.size(); ++i) {
            EXPECT_EQ(drag.tabShift(i, kRows), c.shifts[i]) << "row " << i << " while dragging by " << c.dy;
        }
        // The dragged row itself follows the pointer both ways.
        EXPECT_EQ(drag.rowOffset(c.dragged, int(kRows.indexOf(c.dragged)), kRows), QPointF(12, c.dy));
        EXPECT_TRUE(drag.isRaised(c.dragged));
    }
}

TEST(SidebarTabDrag, NothingShiftsWhileTheDraggedSessionIsNotAmongTheRows) {
    SidebarTabDrag drag;
    const QUuid inPane = QUuid::createUuid();
    drag.dragChanged(inPane, QPointF(0, 74));
    EXPECT_EQ(drag.dragFromIndex(kRows), std::nullopt);
    for (int i = 0; i < kRows.size(); ++i) {
        EXPECT_EQ(drag.rowOffset(kRows[i], i, kRows), QPointF(0, 0));
    }
}

TEST(SidebarTabDrag, DroppedRowSettlesFromWhereThePointerLeftIt) {
    const struct {
        QUuid dragged;
        QPointF release;
        QPointF settleOffset;
        std::optional<TabMove> move;
    } cases[] = {
        {B, {6, 50}, {6, 13}, TabMove{B, D}},    // one slot down, released 13 points under it
        {D, {-4, -60}, {-4, 14}, TabMove{D, B}}, // two up: −60 + 74
        {C, {3, 10}, {3, 10}, std::nullopt},     // same slot: glides back from where it was let go
        {E, {0, 200}, {0, 200}, std::nullopt},   // last row dragged further down
    };
    for (const auto &c : cases) {
        SidebarTabDrag drag;
        drag.dragChanged(c.dragged, c.release);
        EXPECT_EQ(drag.dragEnded(c.dragged, c.release, kRows), c.move);
        EXPECT_EQ(drag.draggingTabID(), std::nullopt);
        EXPECT_EQ(drag.settlingTabID(), c.dragged);
        EXPECT_EQ(drag.rowOffset(c.dragged, 0, kRows), c.settleOffset);
        // Every other row is back in its slot at once.
        for (int i = 0; i < kRows.size(); ++i) {
            if (kRows[i] != c.dragged) {
                EXPECT_EQ(drag.rowOffset(kRows[i], i, kRows), QPointF(0, 0));
            }
        }
        drag.settleStarted();
        EXPECT_EQ(drag.rowOffset(c.dragged, 0, kRows), QPointF(0, 0));
        EXPECT_TRUE(drag.isRaised(c.dragged));
        drag.settleFinished(c.dragged);
        EXPECT_FALSE(drag.isRaised(c.dragged));
    }
}

TEST(SidebarTabDrag, LateSettleEndOfAnEarlierDropLeavesTheNewerOneRaised) {
    SidebarTabDrag drag;
    drag.dragEnded(A, QPointF(0, 37), kRows);
    drag.dragChanged(C, QPointF(0, 5));
    EXPECT_TRUE(drag.isRaised(A)); // still settling while another row is dragged
    drag.dragEnded(C, QPointF(0, 5), kRows);
    drag.settleFinished(A);
    EXPECT_EQ(drag.settlingTabID(), C);
}

TEST(SidebarTabDrag, DropOverAPaneOrOfAVanishedRowEndsWithoutSettling) {
    SidebarTabDrag overPane;
    overPane.dragChanged(B, QPointF(300, 20));
    overPane.dragCancelled();
    EXPECT_EQ(overPane.draggingTabID(), std::nullopt);
    EXPECT_EQ(overPane.settlingTabID(), std::nullopt);
    EXPECT_EQ(overPane.dragTranslation(), QPointF(0, 0));

    SidebarTabDrag vanished;
    const QUuid closed = QUuid::createUuid();
    vanished.dragChanged(closed, QPointF(0, 80));
    EXPECT_EQ(vanished.dragEnded(closed, QPointF(0, 80), kRows), std::nullopt);
    EXPECT_EQ(vanished.draggingTabID(), std::nullopt);
    EXPECT_EQ(vanished.settlingTabID(), std::nullopt);
}
