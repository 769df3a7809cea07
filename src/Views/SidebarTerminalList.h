#pragma once

#include "Models/Motion.h"
#include "Views/SidebarTabDrag.h"
#include "Views/Theme.h"
#include "Views/Themed.h"

#include <QHash>
#include <QLabel>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace korvane {

class CoalescedRefresh;
class SessionStore;
class SidebarActionRow;
class SidebarSplitGroup;
class StageHub;
class TabRowView;
class TerminalViewModel;

// The sidebar's list of terminal sessions, in the hub's order: the sessions
// shown in the stage's panes grouped at the top, a row for every other
// session, then "New Terminal" and, when there is history, "Recent
// Sessions". A row dragged up or down reorders the hub's sessions and glides
// into its new slot; released over a pane of the stage it shows its session
// there. A session id dropped on a row as text takes that session out of
// its pane and moves it before the row.
//
// The list follows the hub's change notices, folded into one refresh per
// event-loop turn at most every few frames, and rebuilds nothing when what
// it shows did not change; a busy terminal printing output costs it nothing.
class SidebarTerminalList : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kSpacing = 3;
    // How far a row must be dragged before it lifts off.
    static constexpr qreal kDragThreshold = 6;
    // How long a dropped row keeps its raised look after it began to settle.
    static constexpr int kSettleRaisedMs = 500;

    SidebarTerminalList(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);
    ~SidebarTerminalList() override;

    void setTheme(const Theme &theme) override;

    // Sessions in the panes of the split, in pane order (empty when single).
    QList<TerminalViewModel *> splitSessions() const;
    // Every other session, in the hub's order.
    QList<TerminalViewModel *> ungroupedSessions() const;

    // The rows on screen, for the sidebar and its tests.
    QList<TabRowView *> rows() const;
    TabRowView *rowFor(const QUuid &sessionID) const;
    // Where each row of the list rests, top to bottom: the split group's
    // header and members, the sessions' rows in their slots (not where a
    // drag has moved them) and the action rows below.
    QList<QRect> restingRows() const;
    SidebarSplitGroup *splitGroup() const { return splitGroup_; }
    SidebarActionRow *newTerminalRow() const { return newTerminalRow_; }
    SidebarActionRow *recentSessionsRow() const { return recentSessionsRow_; }
    const SidebarTabDrag &drag() const { return drag_; }
    // The picture of the dragged row that follows the pointer once it has
    // left the list (the list clips its own rows); none before the first drag.
    QLabel *dragImage() const { return dragImage_; }
    std::optional<QString> hoveredID() const { return hoveredID_; }

    // The hub as the stage's menus and picker see it.
    StageHub &stageHub() const { return *stageHub_; }

    // Brings the list in step with the hub now rather than on the next turn.
    void refreshNow();

    QSize sizeHint() const override;
    // All of its height, and no width of its own: the rows take the width
    // they are given and shorten their titles, so a scroll bar beside the
    // list narrows them rather than cutting their ends.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    struct RowPlacement {
        TabRowView *row = nullptr;
        QPointF shown;  // offset drawn now
        QPointF target; // offset it glides to
        QVariantAnimation *glide = nullptr;
    };

    void sync();
    void syncRows(const QList<TerminalViewModel *> &ungrouped);
    TabRowView *makeRow(TerminalViewModel &session);
    void relayout();
    void placeRow(const RowPlacement &placement, int index);
    int rowsTop() const;
    static bool isShown(const QWidget *part);
    // Moves every row towards where the drag state puts it.
    void updateOffsets(const Motion &others);
    void moveRow(RowPlacement &placement, QPointF target, const Motion &motion);
    void updateRaised();

    void beginGesture(TabRowView *row, QPointF globalPosition);
    void continueGesture(QPointF globalPosition);
    void endGesture(QPointF globalPosition);
    void startSettle(const QUuid &sessionID);
    // Shows the dragged row under the pointer outside the list, and tells by
    // the cursor whether a pane would take it there.
    void followPointerOutside(QPointF globalPosition);
    void endPointerFollow();

    std::optional<QUuid> rowSessionAt(QPoint point) const;
    void setHoveredID(const std::optional<QString> &id);
    void applyTheme();

    SessionStore &store_;
    StageHub *stageHub_;
    Theme theme_;
    SidebarTabDrag drag_;
    QList<QUuid> ungroupedIDs_;
    QHash<QUuid, RowPlacement> placements_;
    SidebarSplitGroup *splitGroup_;
    SidebarActionRow *newTerminalRow_;
    SidebarActionRow *recentSessionsRow_;
    std::optional<QString> hoveredID_;
    CoalescedRefresh *hubChanges_;
    int contentHeight_ = 0;

    // The press on a row that may become a drag.
    struct Gesture {
        QUuid sessionID;
        QPointF pressGlobal;
        QPointF pressInRow; // where the row was grabbed, in its own coordinates
        bool dragging = false;
    };
    std::optional<Gesture> gesture_;
    QPointer<QLabel> dragImage_;
    QPointer<TabRowView> cursorRow_;
};

} // namespace korvane
