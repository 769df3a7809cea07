/*
 * Shows the store's sessions as a column: the split group, one TabRowView per session outside the
 * panes, then two action rows. sync reads the store afresh and brings the widgets in line; it runs
 * on the store's signals through hubChanges_ and directly after the list's own drops. The rows are
 * in no layout: placeRow derives each position from the row's index and its current offset. Mouse
 * events on the rows arrive in eventFilter and pass through beginGesture, continueGesture and
 * endGesture, where drag_ decides the slots and updateOffsets moves the rows. placements_ finds a
 * row by session id and ungroupedIDs_ holds the order, and syncRows keeps the two on the same ids.
 */
#include "Views/SidebarTerminalList.h"

#include "Models/BuiltScreens.h"
#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Services/KeyMap.h"
#include "Views/CoalescedRefresh.h"
#include "Views/MotionAnimation.h"
#include "Views/RunningWorkQuestion.h"
#include "Views/SessionDragPayload.h"
#include "Views/SessionStoreStageHub.h"
#include "Views/SidebarActionRow.h"
#include "Views/SidebarSplitGroup.h"
#include "Views/TabRowView.h"
#include "Views/TerminalContextMenu.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

namespace korvane {

namespace {

constexpr qreal kStride = SidebarTabDrag::kTabRowStride;
constexpr qreal kLiftScale = 1.03;

// Rows the pointer passes make way on a quick spring; a dropped row glides
// home on a slightly softer one.
Motion makeWayMotion() {
    return Motion::spring(0.28, 0.82);
}
Motion settleMotion() {
    return Motion::spring(0.3, 0.82);
}

QList<QUuid> idsOf(const QList<TerminalViewModel *> &sessions) {
    QList<QUuid> ids;
    ids.reserve(sessions.size());
    for (const TerminalViewModel *session : sessions) {
        ids.append(session->id());
    }
    return ids;
}

} // namespace

SidebarTerminalList::SidebarTerminalList(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), stageHub_(new SessionStoreStageHub(store, this)), theme_(theme),
      splitGroup_(new SidebarSplitGroup(theme, this)),
      newTerminalRow_(
          new SidebarActionRow(QStringLiteral("tab.new"), QStringLiteral("plus"), tr("New Terminal"), theme, this)),
      recentSessionsRow_(new SidebarActionRow(QStringLiteral("tab.recent"), QStringLiteral("clock.arrow.circlepath"),
                                              tr("Recent Sessions"), theme, this)),
      hubChanges_(new CoalescedRefresh([this] { sync(); }, this)) {
    setAcceptDrops(true);
    // Hidden explicitly, because isShown asks for just that. sync shows the group once a pane
    // holds a session.
    splitGroup_->hide();

    newTerminalRow_->setToolTip(tr("New terminal (%1)").arg(KeyMap::shortcutText(AppCommand::newTerminal)));
    recentSessionsRow_->setToolTip(tr("Find and relaunch a past session"));
    connect(newTerminalRow_, &SidebarActionRow::clicked, this, [this] { store_.newSession(); });
    connect(recentSessionsRow_, &SidebarActionRow::clicked, this, [this] { store_.setSessionHistoryVisible(true); });
    for (SidebarActionRow *row : {newTerminalRow_, recentSessionsRow_}) {
        // A row clears the highlight only while it is still the hovered one, so a late leave from
        // one row can't undo the other row's enter.
        connect(row, &SidebarActionRow::hoverChanged, this, [this, row](bool inside) {
            if (inside) {
                setHoveredID(row->hoverID());
            } else if (hoveredID_ == row->hoverID()) {
                setHoveredID(std::nullopt);
            }
        });
    }
    connect(splitGroup_, &SidebarSplitGroup::memberSelected, this, [this](const QUuid &id) { store_.pick(id); });
    connect(splitGroup_, &SidebarSplitGroup::exitSplitRequested, this,
            [this] { store_.setSplitLayout(SplitLayout::single); });

    // Each row follows its own session; the list follows which sessions
    // there are, which is active, which are grouped in the split, and the
    // count of past sessions.
    for (auto signal : {&SessionStore::sessionsChanged, &SessionStore::activeIDChanged, &SessionStore::splitChanged,
                        &SessionStore::sessionHistoryChanged}) {
        connect(&store_, signal, hubChanges_, &CoalescedRefresh::request);
    }
    // Fills the list at once, so it has its rows and its height before the store first signals a
    // change.
    sync();
}

SidebarTerminalList::~SidebarTerminalList() {
    delete dragImage_; // it lives in the window, which may outlast the list
}

void SidebarTerminalList::setTheme(const Theme &theme) {
    if (!(theme == theme_)) {
        theme_ = theme;
        applyTheme();
    }
}

// Reaches only the rows that exist now. Later ones take theme_ in makeRow, which is why setTheme
// stores the theme first.
void SidebarTerminalList::applyTheme() {
    splitGroup_->setTheme(theme_);
    newTerminalRow_->setTheme(theme_);
    recentSessionsRow_->setTheme(theme_);
    for (const RowPlacement &placement : std::as_const(placements_)) {
        placement.row->setTheme(theme_);
    }
}

// The result follows the order of the panes, not that of the store, and the group numbers its rows
// by it. It is empty in the single layout, which hides the group.
QList<TerminalViewModel *> SidebarTerminalList::splitSessions() const {
    const SplitState split = store_.split();
    QList<TerminalViewModel *> members;
    if (split.layout == SplitLayout::single) {
        return members;
    }
    const QList<TerminalViewModel *> &sessions = store_.sessions();
    for (const QUuid &id : split.paneSessionIDs) {
        // Empty panes and panes of closed sessions are skipped.
        const auto found = std::find_if(sessions.cbegin(), sessions.cend(),
                                        [&id](const TerminalViewModel *session) { return session->id() == id; });
        if (found != sessions.cend()) {
            members.append(*found);
        }
    }
    return members;
}

// The counterpart of splitSessions, in the store's order. In the single layout the pane ids are
// ignored and every session gets a row, even one a pane still names.
QList<TerminalViewModel *> SidebarTerminalList::ungroupedSessions() const {
    const SplitState split = store_.split();
    const QList<TerminalViewModel *> &sessions = store_.sessions();
    if (split.layout == SplitLayout::single) {
        return sessions;
    }
    QList<TerminalViewModel *> rest;
    for (TerminalViewModel *session : sessions) {
        if (!split.paneSessionIDs.contains(session->id())) {
            rest.append(session);
        }
    }
    return rest;
}

QList<TabRowView *> SidebarTerminalList::rows() const {
    QList<TabRowView *> rows;
    for (const QUuid &id : ungroupedIDs_) {
        rows.append(placements_.value(id).row);
    }
    return rows;
}

// An id without a placement yields the row of a default RowPlacement, which followPointerOutside
// checks for null.
TabRowView *SidebarTerminalList::rowFor(const QUuid &sessionID) const {
    return placements_.value(sessionID).row;
}

void SidebarTerminalList::refreshNow() {
    sync();
}

// The order matters: the group's visibility and members decide where the rows begin, and syncRows
// decides how many there are, so relayout has to come last.
void SidebarTerminalList::sync() {
    const QList<TerminalViewModel *> grouped = splitSessions();
    const QList<TerminalViewModel *> ungrouped = ungroupedSessions();
    const QUuid activeID = store_.activeID();

    const bool showGroup = !grouped.isEmpty();
    splitGroup_->setVisible(showGroup);
    // An empty group is only hidden and keeps its former members. Code that measures the list must
    // therefore ask isShown and not memberCount.
    if (showGroup) {
        splitGroup_->setMembers(grouped, activeID);
    }
    syncRows(ungrouped);
    for (const RowPlacement &placement : std::as_const(placements_)) {
        placement.row->setSelected(placement.row->sessionID() == activeID);
    }
    const qsizetype history = store_.sessionHistory().size();
    recentSessionsRow_->setVisible(history > 0 && BuiltScreens::contains(AppScreen::recentSessions));
    recentSessionsRow_->setBadge(history > 0 ? std::optional<int>(int(history)) : std::nullopt);
    relayout();
}

// Rows of sessions that stay are kept, with their offsets and running glides. When only the order
// changed, nothing is made or removed here: the new ungroupedIDs_ is stored and the relayout in
// sync moves the rows.
void SidebarTerminalList::syncRows(const QList<TerminalViewModel *> &ungrouped) {
    const QList<QUuid> ids = idsOf(ungrouped);
    if (ids == ungroupedIDs_) {
        return;
    }
    for (auto it = placements_.begin(); it != placements_.end();) {
        if (!ids.contains(it.key())) {
            if (gesture_ && gesture_->sessionID == it.key()) {
                // The dragged session has left the list in the middle of its drag, so the gesture,
                // the drag and the image at the pointer end before the row goes.
                gesture_.reset();
                drag_.dragCancelled();
                endPointerFollow();
            }
            it->row->removeEventFilter(this);
            it->row->hide();
            // Not deleted on the spot, because this can run while the row is still handling an
            // event: a release over a pane goes from eventFilter through endGesture into sync,
            // which removes that very row.
            it->row->deleteLater();
            it = placements_.erase(it);
        } else {
            ++it;
        }
    }
    for (TerminalViewModel *session : ungrouped) {
        if (!placements_.contains(session->id())) {
            RowPlacement placement;
            placement.row = makeRow(*session);
            placements_.insert(session->id(), placement);
        }
    }
    ungroupedIDs_ = ids;
    // A new child widget is stacked above its siblings, so a row that is lifted or settling has to
    // be raised again.
    updateRaised();
}

// The connections capture the session's id and not a reference to the session, so they still work
// when it closes before the row is gone.
TabRowView *SidebarTerminalList::makeRow(TerminalViewModel &session) {
    auto *row = new TabRowView(session, theme_, this);
    const QUuid id = session.id();
    row->setCanClose(true);
    row->installEventFilter(this);
    connect(row, &TabRowView::selectRequested, this, [this, id] { store_.pick(id); });
    connect(row, &TabRowView::closeRequested, this, [this, id, held = QPointer<TerminalViewModel>(&session)] {
        if (!held) {
            return;
        }
        SessionStore *hub = &store_;
        // The callback holds the store and the id, not the list or the row, so it needs neither of
        // them when the answer comes.
        RunningWorkQuestion::confirmClose(window(), *held, [hub, id] { hub->closeSession(id); });
    });
    // A right click opens the session's menu; its "Rename" starts the same
    // in-place rename as a double click on the title.
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &QWidget::customContextMenuRequested, this, [this, id, row](const QPoint &pos) {
        TerminalContextMenu::Options options;
        options.canClose = row->canClose();
        // The row can be removed while the menu is open; the guard then turns Rename into nothing.
        options.onRename = [guard = QPointer<TabRowView>(row)] {
            if (guard) {
                guard->beginRename();
            }
        };
        TerminalContextMenu::popup(*stageHub_, id, options, row->mapToGlobal(pos), row);
    });
    // A child added to a parent that is already visible stays hidden until it is shown.
    row->show();
    return row;
}

// Whether a part of the list is shown, asked of the part itself: while the
// sidebar is collapsed nothing in it is visible, and a layout made then must
// still leave room for every part that comes back with it.
bool SidebarTerminalList::isShown(const QWidget *part) {
    return !part->isHidden();
}

// The places the rows have at rest: ungrouped rows are computed from their index, since their
// geometry may hold a drag offset. The third one lies 74 below rowsTop().
QList<QRect> SidebarTerminalList::restingRows() const {
    QList<QRect> rows;
    if (isShown(splitGroup_)) {
        // The header is reached as the exit button's parent. Its geometry, like that of the member
        // rows, is relative to the group and has to be moved into the list's coordinates.
        const QWidget *header = splitGroup_->exitButton()->parentWidget();
        rows.append(header->geometry().translated(splitGroup_->pos()));
        for (int i = 0; i < splitGroup_->memberCount(); ++i) {
            rows.append(splitGroup_->memberRow(i)->geometry().translated(splitGroup_->pos()));
        }
    }
    for (int i = 0; i < ungroupedIDs_.size(); ++i) {
        rows.append(QRect(0, rowsTop() + int(i * kStride), width(), TabRowView::kHeight));
    }
    for (const SidebarActionRow *row : {newTerminalRow_, recentSessionsRow_}) {
        if (isShown(row)) {
            rows.append(row->geometry());
        }
    }
    return rows;
}

// Uses the group's size hint and not its present height, which relayout may not have set yet.
// relayout reckons with the same sum, and the two must agree or the rows would drift from the
// action rows below them.
int SidebarTerminalList::rowsTop() const {
    return isShown(splitGroup_) ? splitGroup_->sizeHint().height() + kSpacing : 0;
}

void SidebarTerminalList::relayout() {
    int y = 0;
    if (isShown(splitGroup_)) {
        const int height = splitGroup_->sizeHint().height();
        splitGroup_->setGeometry(0, 0, width(), height);
        y = height + kSpacing;
    }
    for (int i = 0; i < ungroupedIDs_.size(); ++i) {
        // placeRow adds the row's current offset, so a resize during a drag or a glide doesn't
        // throw the rows back into their slots.
        placeRow(placements_[ungroupedIDs_[i]], i);
    }
    // Offsets don't count towards the height: three ungrouped rows take 111 wherever they are
    // drawn at the moment.
    y += int(ungroupedIDs_.size() * kStride);
    newTerminalRow_->setGeometry(0, y, width(), SidebarActionRow::kHeight);
    y += SidebarActionRow::kHeight;
    if (isShown(recentSessionsRow_)) {
        y += kSpacing;
        recentSessionsRow_->setGeometry(0, y, width(), SidebarActionRow::kHeight);
        y += SidebarActionRow::kHeight;
    }
    // Only a new height is announced to the parent's layout. resizeEvent calls this method too,
    // and announcing every pass would ask for another layout each time.
    if (y != contentHeight_) {
        contentHeight_ = y;
        updateGeometry();
    }
}

void SidebarTerminalList::placeRow(const RowPlacement &placement, int index) {
    QRectF frame(0, rowsTop() + index * kStride, width(), TabRowView::kHeight);
    frame.translate(placement.shown);
    // A lifted row grows a little about its centre.
    if (drag_.draggingTabID() == placement.row->sessionID()) {
        const QPointF centre = frame.center();
        // At a list width of 200 the lifted row is 206 wide, 3 over on each side. The growth ends
        // with the drag, so a settling row has its normal size.
        frame.setSize(frame.size() * kLiftScale);
        frame.moveCenter(centre);
    }
    placement.row->setGeometry(frame.toRect());
}

QSize SidebarTerminalList::sizeHint() const {
    return {200, contentHeight_};
}

void SidebarTerminalList::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Takes each row's target from drag_ and sends it there. `others` applies to all rows but the
// lifted one, and an immediate motion puts everything in place within this call.
void SidebarTerminalList::updateOffsets(const Motion &others) {
    for (int i = 0; i < ungroupedIDs_.size(); ++i) {
        const QUuid &id = ungroupedIDs_[i];
        RowPlacement &placement = placements_[id];
        const QPointF target = drag_.rowOffset(id, i, ungroupedIDs_);
        // The lifted row follows the pointer exactly.
        const bool lifted = drag_.draggingTabID() == id;
        moveRow(placement, target, lifted ? Motion::immediate() : others);
    }
    updateRaised();
}

// Sends one row to an offset from its slot. `target` is where it is heading and `shown` where it
// is drawn now; only `shown` enters the geometry.
void SidebarTerminalList::moveRow(RowPlacement &placement, QPointF target, const Motion &motion) {
    // Every pointer movement comes through here with mostly unchanged targets. Restarting the
    // spring each time would hold the row back, so a glide already on its way there runs on. An
    // immediate motion passes this check and ends the glide.
    if (placement.glide && placement.glide->state() == QAbstractAnimation::Running && placement.target == target &&
        motion.isAnimated()) {
        return;
    }
    placement.target = target;
    if (placement.glide) {
        // Stopped before `shown` is set, or the glide's next value would overwrite it.
        placement.glide->stop();
    }
    const int index = int(ungroupedIDs_.indexOf(placement.row->sessionID()));
    if (!motion.isAnimated() || placement.shown == target) {
        placement.shown = target;
        placeRow(placement, index);
        return;
    }
    if (!placement.glide) {
        // The row owns its glide, and later moves use it again.
        placement.glide = new QVariantAnimation(placement.row);
        const QUuid id = placement.row->sessionID();
        connect(placement.glide, &QVariantAnimation::valueChanged, this, [this, id](const QVariant &value) {
            // Looked up by id at each step, since the placement may have been erased while the row
            // still waits for its deletion.
            const auto it = placements_.find(id);
            if (it == placements_.end()) {
                return;
            }
            it->shown = value.toPointF();
            placeRow(*it, int(ungroupedIDs_.indexOf(id)));
        });
    }
    // Starts from the offset drawn now, so a row redirected halfway turns round without a jump.
    runMotion(*placement.glide, placement.shown, target, motion);
}

void SidebarTerminalList::updateRaised() {
    for (const QUuid &id : std::as_const(ungroupedIDs_)) {
        TabRowView *row = placements_.value(id).row;
        const bool raised = drag_.isRaised(id);
        if (raised) {
            row->raise();
            // This runs on every pointer movement, so the shadow is made only once for each time
            // the row is raised.
            if (!row->graphicsEffect()) {
                auto *shadow = new QGraphicsDropShadowEffect(row);
                shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.28f));
                shadow->setBlurRadius(9);
                shadow->setOffset(0, 4);
                row->setGraphicsEffect(shadow);
            }
        } else if (row->graphicsEffect()) {
            // The widget owns its effect, and setting null deletes it.
            row->setGraphicsEffect(nullptr);
        }
    }
}

// --- the drag of a row ---

bool SidebarTerminalList::eventFilter(QObject *watched, QEvent *event) {
    auto *row = qobject_cast<TabRowView *>(watched);
    // A row already taken out of placements_ can still receive events until it is deleted; those
    // are not for the drag.
    if (!row || !placements_.contains(row->sessionID())) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // While the title is being edited, the mouse belongs to the text and starts no drag. The
        // press goes on to the row in either case, so a plain click still works.
        if (mouse->button() == Qt::LeftButton && !row->isEditing()) {
            beginGesture(row, mouse->globalPosition());
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (gesture_ && (mouse->buttons() & Qt::LeftButton)) {
            continueGesture(mouse->globalPosition());
            if (gesture_ && gesture_->dragging) {
                // Once the drag has begun, the row no longer sees the movements.
                return true;
            }
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (gesture_ && mouse->button() == Qt::LeftButton) {
            // Read first, because endGesture clears gesture_.
            const bool dragged = gesture_->dragging;
            endGesture(mouse->globalPosition());
            // A drag is not a click: the row is not selected by it.
            if (dragged) {
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Remembers the press in two systems: the global point measures the movement, and the point within
// the row places the drag image under the pointer.
void SidebarTerminalList::beginGesture(TabRowView *row, QPointF globalPosition) {
    gesture_ = Gesture{row->sessionID(), globalPosition, row->mapFromGlobal(globalPosition), false};
}

void SidebarTerminalList::continueGesture(QPointF globalPosition) {
    // Measured in global coordinates, because the row moves along with the pointer and a position
    // within it would hardly change.
    const QPointF translation = globalPosition - gesture_->pressGlobal;
    if (!gesture_->dragging) {
        if (std::hypot(translation.x(), translation.y()) < kDragThreshold) {
            return;
        }
        // Stays set for the rest of the gesture, so coming back near the start doesn't turn the
        // drag into a click again.
        gesture_->dragging = true;
    }
    drag_.dragChanged(gesture_->sessionID, translation);
    updateOffsets(makeWayMotion());
    followPointerOutside(globalPosition);
}

// A child widget is clipped to the list, so beyond its edge a picture of the row, held by the
// window, takes over. Back inside the list the picture is hidden and the row itself is seen again.
// Needs gesture_ to be set.
void SidebarTerminalList::followPointerOutside(QPointF globalPosition) {
    QWidget *top = window();
    TabRowView *row = rowFor(gesture_->sessionID);
    if (top == this || row == nullptr || rect().contains(mapFromGlobal(globalPosition).toPoint())) {
        endPointerFollow();
        return;
    }
    if (!dragImage_) {
        dragImage_ = new QLabel(top);
        dragImage_->setObjectName(QStringLiteral("sidebarRowDragImage"));
        dragImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else if (dragImage_->parentWidget() != top) {
        // setParent hides a widget, so the next step takes a new picture of the row.
        dragImage_->setParent(top);
    }
    if (!dragImage_->isVisible()) {
        // Grabbed once each time the pointer leaves the list, not at every movement.
        dragImage_->setPixmap(row->grab());
        dragImage_->adjustSize();
    }
    const QPointF inWindow = top->mapFromGlobal(globalPosition);
    // Keeps the pressed spot under the pointer: with the pointer at 300, 200 and a press at 40, 10
    // in the row, the picture goes to 260, 190.
    dragImage_->move((inWindow - gesture_->pressInRow).toPoint());
    dragImage_->show();
    dragImage_->raise();
    // The implicit grab keeps the pointer on the row, so its cursor is the
    // one shown wherever the pointer goes.
    const bool overPane = store_.paneIndexAtGlobalPoint(inWindow).has_value();
    row->setCursor(overPane ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
    cursorRow_ = row;
}

// Can be called at any time, also when nothing is followed; each part is undone only if it is
// there.
void SidebarTerminalList::endPointerFollow() {
    if (dragImage_) {
        dragImage_->hide();
    }
    if (cursorRow_) {
        cursorRow_->unsetCursor();
        cursorRow_.clear();
    }
}

void SidebarTerminalList::endGesture(QPointF globalPosition) {
    // Copied and cleared before anything else, so that a sync further down which removes this row
    // doesn't take the gesture for one still going on.
    const Gesture gesture = *gesture_;
    gesture_.reset();
    endPointerFollow();
    if (!gesture.dragging) {
        return;
    }
    const QPointF translation = globalPosition - gesture.pressGlobal;
    // Released over a pane of the stage: the session is shown there and the
    // list does not reorder. The hub finds no pane in the single layout.
    if (const std::optional<int> pane = store_.paneIndexAtGlobalPoint(window()->mapFromGlobal(globalPosition))) {
        // With the drag cleared, the rows that had made way return to their slots before the pane
        // takes the session and sync closes the gap.
        drag_.dragCancelled();
        updateOffsets(Motion::immediate());
        store_.assignSessionToPane(gesture.sessionID, *pane);
        sync();
        return;
    }
    // The order the user saw during the drag, from which the destination is worked out. With A, B,
    // C and A released 80 down, the slot is 2, so A moves to the end and is left with an offset of
    // 6.
    const QList<QUuid> before = ungroupedIDs_;
    const std::optional<TabMove> move = drag_.dragEnded(gesture.sessionID, translation, before);
    if (move) {
        if (move->beforeID) {
            store_.moveSession(move->sessionID, *move->beforeID);
        } else {
            store_.moveSessionToEnd(move->sessionID);
        }
    }
    // The row takes its new slot at once, drawn where it was let go; every
    // other row is back in its slot in the same frame.
    sync();
    // sync has just laid out the new order with the offsets of the drag. This replaces them before
    // anything is painted: 0 for the rows in their slots and the settle offset for the dropped
    // one.
    updateOffsets(Motion::immediate());
    // Also true when the row lands back in its own slot: no move is made, but it still has to
    // glide home. If the session had left the list, dragEnded starts no settle.
    if (drag_.settlingTabID() == gesture.sessionID) {
        startSettle(gesture.sessionID);
    }
}

void SidebarTerminalList::startSettle(const QUuid &sessionID) {
    // Waits for the event loop, so the row's place at the release is set before the glide starts
    // from it.
    QTimer::singleShot(0, this, [this, sessionID] {
        // Another row may have been dropped in the meantime, and the settle is then that row's.
        if (drag_.settlingTabID() != sessionID) {
            return;
        }
        // Sets the stored offset to zero, the target given to moveRow below. A later updateOffsets
        // with an animated motion then asks for the same target and lets the glide run on.
        drag_.settleStarted();
        if (placements_.contains(sessionID)) {
            moveRow(placements_[sessionID], QPointF(), settleMotion());
        }
        // The shadow and the place on top outlast the start of the glide by this time.
        // settleFinished leaves a newer drop's settle alone.
        QTimer::singleShot(kSettleRaisedMs, this, [this, sessionID] {
            drag_.settleFinished(sessionID);
            updateRaised();
        });
    });
}

// --- a session dropped on a row ---

std::optional<QUuid> SidebarTerminalList::rowSessionAt(QPoint point) const {
    // Tests the rows where they are drawn now, offsets included.
    for (const QUuid &id : ungroupedIDs_) {
        if (placements_.value(id).row->geometry().contains(point)) {
            return id;
        }
    }
    return std::nullopt;
}

void SidebarTerminalList::dragEnterEvent(QDragEnterEvent *event) {
    // Takes any text at first, because Qt sends no move events after a refused enter.
    // dragMoveEvent then narrows it to the rows, and dropEvent checks that the text names a
    // session.
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    }
}

void SidebarTerminalList::dragMoveEvent(QDragMoveEvent *event) {
    if (event->mimeData()->hasText() && rowSessionAt(event->position().toPoint())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void SidebarTerminalList::dropEvent(QDropEvent *event) {
    const std::optional<QUuid> target = rowSessionAt(event->position().toPoint());
    const std::optional<QUuid> dropped = SessionDragPayload::sessionID(QStringList{event->mimeData()->text()});
    if (!target || !dropped) {
        event->ignore();
        return;
    }
    // Out of its pane if it had one, then before the row it was dropped on.
    store_.unassignPaneSession(*dropped);
    store_.moveSession(*dropped, *target);
    event->acceptProposedAction();
    sync();
}

// Sets both rows each time, so at most the one with this id is highlighted. Without an id the
// comparison fails for both and the highlight goes.
void SidebarTerminalList::setHoveredID(const std::optional<QString> &id) {
    hoveredID_ = id;
    for (SidebarActionRow *row : {newTerminalRow_, recentSessionsRow_}) {
        row->setHighlighted(hoveredID_ == row->hoverID());
    }
}

} // namespace korvane
