/*
 * Drives a sidebar list with mouse, key and drop events and checks that the hub's sessions and the
 * list's widgets agree afterwards. The fixture starts a hub with four sessions, selects the first
 * and shows the list in a small window. User actions go in through widgets or the window, and
 * their effect on the hub is mostly read at once. Rows and the split group are mostly read through
 * `waitUntil`, because the list may catch up with the hub only once events have run. Tests name
 * sessions by their starting index, which stays the same when the hub reorders them.
 */
#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Services/Preferences.h"
#include "Views/SessionDragPayload.h"
#include "Views/SidebarActionRow.h"
#include "Views/SidebarSplitGroup.h"
#include "Views/SidebarTerminalList.h"
#include "Views/TabRowView.h"
#include "Views/WindowShortcuts.h"
#include "support/HubHome.h"
#include "support/PretendBuiltScreens.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

// Each test gets a fresh hub and window. Helpers that take a row number mean the current place in
// the list, while `id` takes the starting index, so the two part ways after the first reorder.
class SidebarTerminalListTest : public ::testing::Test {
protected:
    void SetUp() override {
        hub = home.launch();
        // Tops up whatever the launch opened, so the tests can rely on indices 0 to 3.
        while (hub->sessions().size() < 4) {
            hub->newSession();
        }
        sessions = hub->sessions();
        // Tests count on session 0 being the active one: it is the row expected to be selected at
        // first, and the session that a split layout puts in pane 0.
        hub->select(sessions[0]->id());
        window.resize(260, 400);
        list = new SidebarTerminalList(*hub, Theme(ColorScheme::dark), &window);
        list->setGeometry(10, 10, 200, 380);
        window.show();
        // The native window must exist before a drag, since `pressAndDrag` sends its events to
        // `windowHandle()`. A fatal failure here also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, korvane::test::scaledDeadline(5000)));
    }

    QList<QUuid> hubOrder() const {
        QList<QUuid> ids;
        for (const TerminalViewModel *session : hub->sessions()) {
            ids.append(session->id());
        }
        return ids;
    }
    // Sessions shown in the split group have no row here, so this equals `hubOrder()` only while
    // the group is empty.
    QList<QUuid> rowOrder() const {
        QList<QUuid> ids;
        for (const TabRowView *row : list->rows()) {
            ids.append(row->sessionID());
        }
        return ids;
    }
    QUuid id(int index) const { return sessions[index]->id(); }

    // A press on a row and a drag by `dy` in steps, as a hand would; returns
    // where the pointer is.
    QPoint pressAndDrag(int row, qreal dy) {
        // Events go to the window, not to the row. Qt finds the widget under the press and keeps
        // sending it the moves until the release, even when the pointer leaves the list.
        QWindow *handle = window.windowHandle();
        const QPoint start = list->rows()[row]->mapTo(&window, QPoint(40, TabRowView::kHeight / 2));
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, start);
        const int steps = 8;
        for (int i = 1; i <= steps; ++i) {
            // Each step is measured from the start, so rounding never adds up: a drag by 84 visits
            // 10, 21, 31, 42, 52, 63, 73 and 84.
            QTest::mouseMove(handle, start + QPoint(0, int(dy * i / steps)));
        }
        return start + QPoint(0, int(dy));
    }
    void dragRow(int row, qreal dy) {
        const QPoint end = pressAndDrag(row, dy);
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, end);
    }
    // With a stride of 37 the slots start at 0, 37, 74 and 111. This matches a row's `y()` only
    // while no split group pushes the rows down.
    int slotTop(int index) const { return int(index * SidebarTabDrag::kTabRowStride); }

    // Members are destroyed in reverse order, so the window takes the list down before the hub it
    // refers to, and the hub goes before its home. Keep this order when adding members.
    korvane::test::HubHome home;
    std::unique_ptr<SessionStore> hub;
    // A copy of the hub's list taken in `SetUp`, holding pointers it doesn't own. It is not
    // updated when sessions are moved, closed or added.
    QList<TerminalViewModel *> sessions;
    QWidget window;
    // Owned by `window`, its parent, so nothing here deletes it.
    SidebarTerminalList *list = nullptr;
};

} // namespace

TEST_F(SidebarTerminalListTest, ShowsTheHubsSessionsInOrderWithTheSplitGroupOnTop) {
    EXPECT_EQ(rowOrder(), hubOrder());
    EXPECT_FALSE(list->splitGroup()->isVisible());
    EXPECT_TRUE(list->rowFor(id(0))->isSelected());

    // The session active when the layout is chosen takes pane 0, so selecting 2 first is what
    // makes it member 0 below.
    hub->select(id(2));
    hub->chooseSplitLayout(SplitLayout::halfHorizontal);
    hub->assignSessionToPane(id(0), 1);
    ASSERT_TRUE(waitUntil([&] { return list->splitGroup()->memberCount() == 2; }));
    EXPECT_TRUE(list->splitGroup()->isVisible());
    EXPECT_EQ(list->splitGroup()->headerText(), "2 Terminals");
    EXPECT_EQ(list->splitGroup()->memberID(0), id(2));
    EXPECT_EQ(list->splitGroup()->memberID(1), id(0));
    EXPECT_TRUE(list->splitGroup()->isActiveInSplit());
    EXPECT_EQ(rowOrder(), (QList<QUuid>{id(1), id(3)}));
    // The group sits above every row of its own.
    EXPECT_LT(list->splitGroup()->geometry().bottom(), list->rows()[0]->geometry().top());

    // An empty pane leaves no trace; one member still reads "Terminals".
    hub->unassignPaneSession(id(2));
    ASSERT_TRUE(waitUntil([&] { return list->splitGroup()->memberCount() == 1; }));
    EXPECT_EQ(list->splitGroup()->headerText(), "1 Terminals");
    // The session taken out of its pane returns to its place in the hub's order, between 1 and 3,
    // not to the end. Session 0 is still in the group and so has no row.
    EXPECT_EQ(rowOrder(), (QList<QUuid>{id(1), id(2), id(3)}));

    hub->unassignPaneSession(id(0));
    ASSERT_TRUE(waitUntil([&] { return !list->splitGroup()->isVisible(); }));
    EXPECT_EQ(rowOrder(), hubOrder());

    // The group's exit button goes back to one pane.
    hub->assignSessionToPane(id(3), 0);
    // No layout is chosen again: with both panes emptied, assigning one session is enough to bring
    // the group back.
    ASSERT_TRUE(waitUntil([&] { return list->splitGroup()->isVisible(); }));
    QTest::mouseClick(list->splitGroup()->exitButton(), Qt::LeftButton);
    EXPECT_EQ(hub->split().layout, SplitLayout::single);
    ASSERT_TRUE(waitUntil([&] { return !list->splitGroup()->isVisible(); }));
    EXPECT_EQ(rowOrder(), hubOrder());
}

TEST_F(SidebarTerminalListTest, SelectCloseAndNewGoThroughTheHub) {
    // Row 2 is clicked because row 0 is already active, and a click there would prove nothing.
    QTest::mouseClick(list->rowFor(id(2)), Qt::LeftButton, Qt::NoModifier, QPoint(60, 17));
    EXPECT_EQ(hub->activeID(), id(2));
    ASSERT_TRUE(waitUntil([&] { return list->rowFor(id(2))->isSelected() && !list->rowFor(id(0))->isSelected(); }));

    TabRowView *row = list->rowFor(id(1));
    // The close button is expected to show while the pointer is over the row, so an enter event is
    // sent by hand before clicking it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(row, &enter);
    ASSERT_TRUE(row->closeButton()->isVisible());
    // The id is copied before the click, since `id(1)` reads it from the session that is about to
    // be closed.
    const QUuid closed = id(1);
    QTest::mouseClick(row->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(hubOrder().contains(closed));
    ASSERT_TRUE(waitUntil([&] { return list->rowFor(closed) == nullptr; }));
    EXPECT_EQ(rowOrder(), hubOrder());

    QTest::mouseClick(list->newTerminalRow(), Qt::LeftButton);
    // Three sessions were left after the close, so one new one makes four again.
    EXPECT_EQ(hub->sessions().size(), 4);
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 4; }));
    EXPECT_TRUE(list->rows().last()->isSelected());
}

TEST_F(SidebarTerminalListTest, RenameInARowCommitsOnceIntoTheSession) {
    TabRowView *row = list->rowFor(id(1));
    QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, row->titleGeometry().center());
    ASSERT_TRUE(row->isEditing());
    QSignalSpy titles(sessions[1], &TerminalViewModel::titleChanged);
    row->nameField()->setText(QStringLiteral("db migrations"));
    QTest::keyClick(row->nameField(), Qt::Key_Return);
    // Return has already committed the name. Losing focus is a second chance to commit, and the
    // spy must still count one title change after pending events have run.
    row->nameField()->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(sessions[1]->displayTitle(), "db migrations");
    EXPECT_EQ(titles.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return row->shownTitle() == "db migrations"; }));
}

// While the name field is open it keeps the keyboard: Tab does not hand the
// rest of the name to the terminal, and Escape cancels the rename even with
// an overlay's flag up.
TEST_F(SidebarTerminalListTest, RenameFieldKeepsTabAndEscape) {
    korvane::test::PretendBuiltScreens screens;
    EscapeHandler escape(
        &window, [&] { return hub->anyOverlayVisible(); }, [&] { hub->dismissTopOverlay(); });
    // Stands in for the terminal: another widget that takes the keyboard, where Tab could move the
    // focus and later keys would land.
    auto *terminal = new QLineEdit(&window);
    terminal->setGeometry(220, 10, 30, 20);
    terminal->show();
    window.activateWindow();
    // A widget has keyboard focus only in an active window, so without this the `hasFocus` check
    // below could fail for reasons unrelated to renaming.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, korvane::test::scaledDeadline(5000)));

    TabRowView *row = list->rowFor(id(1));
    const QString before = sessions[1]->displayTitle();
    row->beginRename();
    ASSERT_TRUE(row->nameField()->hasFocus());
    QTest::keyClicks(row->nameField(), "db");
    QTest::keyClick(row->nameField(), Qt::Key_Tab);
    QTest::keyClick(row->nameField(), Qt::Key_Backtab, Qt::ShiftModifier);
    // Typed into whichever widget has the focus now. If Tab or Backtab had moved it, the "x" would
    // be missing from the field and "dbx" would not match.
    QTest::keyClicks(QApplication::focusWidget(), "x");
    EXPECT_TRUE(row->isEditing());
    EXPECT_EQ(row->nameField()->text(), "dbx");
    EXPECT_EQ(terminal->text(), "");

    // With the overlay's flag up, the handler and the name field both have a use for Escape. One
    // press must end the rename and leave the switcher open.
    hub->setSwitcherVisible(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(row->isEditing());
    EXPECT_EQ(sessions[1]->displayTitle(), before);
    EXPECT_TRUE(hub->switcherVisible()) << "the Escape was the field's";
}

TEST_F(SidebarTerminalListTest, DraggingARowReordersTheHubAndTheRowSettles) {
    // Two strides and a bit down: while it is held, the two rows it passed
    // make way upwards and the last stays.
    const QPoint end = pressAndDrag(0, 2 * 37 + 10);
    // The drag covers 84 points, or about 2.27 strides, which snaps to two places down: from slot
    // 0 to slot 2.
    EXPECT_EQ(list->drag().draggingTabID(), id(0));
    ASSERT_TRUE(
        waitUntil([&] { return list->rowFor(id(1))->y() == slotTop(0) && list->rowFor(id(2))->y() == slotTop(1); }));
    EXPECT_EQ(list->rowFor(id(3))->y(), slotTop(3));
    // While the row is held only widgets move. The hub's order changes on release.
    EXPECT_EQ(hubOrder(), (QList<QUuid>{id(0), id(1), id(2), id(3)}));
    // Let go, it lands in the third slot.
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, end);
    EXPECT_EQ(hubOrder(), (QList<QUuid>{id(1), id(2), id(0), id(3)}));
    EXPECT_EQ(rowOrder(), hubOrder());
    // The drag was not a click.
    EXPECT_EQ(hub->activeID(), id(0));
    EXPECT_EQ(list->drag().settlingTabID(), id(0));
    // The dropped row stays marked as settling until its glide ends, so its final position is read
    // only after that mark is cleared.
    ASSERT_TRUE(waitUntil([&] { return !list->drag().settlingTabID(); }));
    // Settled in its new slot, level with its neighbours.
    ASSERT_TRUE(waitUntil([&] { return list->rowFor(id(0))->y() == slotTop(2); }));

    // Past the last row: to the end of the hub's whole list.
    dragRow(1, 500);
    // Row 1 holds session 2 by now, so the order 1, 2, 0, 3 becomes 1, 0, 3, 2.
    EXPECT_EQ(hubOrder(), (QList<QUuid>{id(1), id(0), id(3), id(2)}));

    // Less than half a stride changes nothing.
    dragRow(2, 15);
    // Half a stride is 18.5, so a drag by 15 snaps back to the slot it started from.
    EXPECT_EQ(hubOrder(), (QList<QUuid>{id(1), id(0), id(3), id(2)}));
}

TEST_F(SidebarTerminalListTest, RecentSessionsRowAppearsWithHistoryAndOpensIt) {
    korvane::test::PretendBuiltScreens screens;
    // Waiting can't prove that a row stays away, so the list is refreshed at once and then
    // checked.
    list->refreshNow();
    EXPECT_FALSE(list->recentSessionsRow()->isVisible());
    sessions[1]->setTitle(QStringLiteral("api server"));
    hub->recordSession(*sessions[1]);
    ASSERT_TRUE(waitUntil([&] { return list->recentSessionsRow()->isVisible(); }));
    EXPECT_EQ(list->recentSessionsRow()->badge(), 1);
    QTest::mouseClick(list->recentSessionsRow(), Qt::LeftButton);
    EXPECT_TRUE(hub->sessionHistoryVisible());
}

// What changes while the sidebar is collapsed is laid out all the same, so
// nothing lies on top of another row when it shows again.
TEST_F(SidebarTerminalListTest, PartsLaidOutWhileHiddenKeepTheirPlaces) {
    korvane::test::PretendBuiltScreens screens;
    window.hide();
    sessions[1]->setTitle(QStringLiteral("api server"));
    hub->recordSession(*sessions[1]);
    hub->chooseSplitLayout(SplitLayout::halfHorizontal);
    hub->assignSessionToPane(id(0), 1);
    // Refreshes while the window is still hidden. Qt then reports `isVisible()` as false for every
    // child, so the layout can't use it to decide which parts need room.
    list->refreshNow();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, korvane::test::scaledDeadline(5000)));
    QApplication::processEvents();

    // Gathered in their expected order from top to bottom, so comparing each part with the one
    // before it is enough to find an overlap.
    QList<QWidget *> parts{list->splitGroup()};
    for (TabRowView *row : list->rows()) {
        parts.append(row);
    }
    parts << list->newTerminalRow() << list->recentSessionsRow();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        ASSERT_TRUE(parts[i]->isVisible()) << i;
        if (i > 0) {
            EXPECT_LE(parts[i - 1]->geometry().bottom(), parts[i]->geometry().top()) << "part " << i;
        }
    }
}

TEST_F(SidebarTerminalListTest, RowReleasedOverAPaneShowsItsSessionThere) {
    hub->chooseSplitLayout(SplitLayout::halfHorizontal);
    hub->assignSessionToPane(id(1), 1);
    // The stage's panes lie right of the sidebar, in window coordinates.
    hub->setPaneGlobalFrames({{0, QRectF(220, 0, 20, 400)}, {1, QRectF(240, 0, 20, 400)}});
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 2; }));
    const QList<QUuid> before = hubOrder();
    // Sessions 0 and 1 fill the panes, so the rows are 2 and 3, and session 3 is the last row.
    const int row = int(rowOrder().indexOf(id(3)));
    const QPoint end = pressAndDrag(row, 20);
    EXPECT_TRUE(list->dragImage() == nullptr || !list->dragImage()->isVisible()) << "inside the list the row moves";

    // Past the list's edge the row's picture follows the pointer, grabbed
    // where it was pressed; the cursor says whether a pane takes it.
    QTest::mouseMove(window.windowHandle(), QPoint(215, end.y()));
    // At x 215 the pointer is past the list's edge at 210 but short of pane 0, which starts at
    // 220, so no pane takes the row. At 225 it is inside pane 0.
    ASSERT_NE(list->dragImage(), nullptr);
    EXPECT_TRUE(list->dragImage()->isVisible());
    // `pressAndDrag` presses 40 points in and half a row down, so the picture's corner lies that
    // far from the pointer.
    EXPECT_EQ(list->dragImage()->geometry().topLeft(), QPoint(215 - 40, end.y() - TabRowView::kHeight / 2));
    EXPECT_EQ(list->rowFor(id(3))->cursor().shape(), Qt::ForbiddenCursor);
    QTest::mouseMove(window.windowHandle(), QPoint(225, end.y()));
    EXPECT_TRUE(list->dragImage()->geometry().contains(QPoint(225, end.y())));
    EXPECT_EQ(list->rowFor(id(3))->cursor().shape(), Qt::DragMoveCursor);

    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(225, end.y()));
    EXPECT_FALSE(list->dragImage()->isVisible());
    // Session 3 replaces session 0 in pane 0, and pane 1 keeps its own. The hub's order is
    // untouched, because a drop on a pane is not a reorder.
    EXPECT_EQ(hub->split().paneSessionIDs, (QList<QUuid>{id(3), id(1)}));
    EXPECT_EQ(hub->activeID(), id(3));
    EXPECT_EQ(hubOrder(), before);
    // Nothing glides back to a slot, since the row is leaving the list.
    EXPECT_FALSE(list->drag().settlingTabID());
    ASSERT_TRUE(waitUntil([&] { return list->splitGroup()->memberID(0) == id(3); }));
    EXPECT_EQ(rowOrder(), (QList<QUuid>{id(0), id(2)}));
}

TEST_F(SidebarTerminalListTest, SessionIdDroppedOnARowMovesBeforeIt) {
    const auto dropOn = [&](TabRowView *row, const QString &text) {
        QMimeData mime;
        mime.setText(text);
        // This point is relative to the row's parent but is sent as a position in the list, so it
        // hits the row only while the two share an origin.
        const QPoint at = row->geometry().center();
        // The way a drag arrives: it enters the list, moves over the row, drops.
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &move);
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &drop);
        // `sendEvent` delivers before it returns, so the mime data on the stack outlives all three
        // events and the drop's answer can be read here.
        return drop.isAccepted();
    };
    EXPECT_FALSE(dropOn(list->rowFor(id(1)), QStringLiteral("not a session")));
    EXPECT_EQ(hubOrder(), (QList<QUuid>{id(0), id(1), id(2), id(3)}));

    EXPECT_TRUE(dropOn(list->rowFor(id(1)), SessionDragPayload::text(id(3))));
    // Session 3 leaves the end and lands just before session 1, so 0, 1, 2, 3 becomes 0, 3, 1, 2.
    EXPECT_EQ(hubOrder(), (QList<QUuid>{id(0), id(3), id(1), id(2)}));

    // A session dropped from a pane leaves its pane for the list.
    hub->chooseSplitLayout(SplitLayout::halfHorizontal);
    hub->assignSessionToPane(id(2), 1);
    // Waits until the list has been laid out without session 2, because the next drop aims at the
    // place where row 1 is then.
    ASSERT_TRUE(waitUntil([&] { return list->rowFor(id(2)) == nullptr; }));
    EXPECT_TRUE(dropOn(list->rowFor(id(1)), SessionDragPayload::text(id(2))));
    EXPECT_FALSE(hub->split().paneSessionIDs.contains(id(2)));
    EXPECT_EQ(hubOrder(), (QList<QUuid>{id(0), id(3), id(2), id(1)}));
    ASSERT_TRUE(waitUntil([&] { return list->rowFor(id(2)) != nullptr; }));
}

TEST_F(SidebarTerminalListTest, RightClickOpensTheSessionMenuWhoseRenameEditsTheRow) {
    TabRowView *row = list->rowFor(id(2));
    const QPoint at = row->titleGeometry().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, row->mapToGlobal(at));
    QApplication::sendEvent(row, &event);
    QMenu *menu = nullptr;
    // The menu is found as the application's active popup, which may open only after the event has
    // been handled.
    ASSERT_TRUE(waitUntil([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    QAction *rename = nullptr;
    for (QAction *action : menu->actions()) {
        // Matched by its visible label, so changing that text breaks this test.
        if (action->text() == QStringLiteral("Rename")) {
            rename = action;
        }
    }
    ASSERT_NE(rename, nullptr);
    // Triggered before the menu closes, as the action was taken from the menu and may not outlive
    // it.
    rename->trigger();
    menu->close();
    EXPECT_TRUE(waitUntil([&] { return row->isEditing(); }));
    EXPECT_EQ(hub->activeID(), id(0)) << "opening the menu selects nothing";
}
