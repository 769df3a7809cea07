// The hub's split panes and device panes: which sessions the stage shows side
// by side, in which grid, and the device mirror beside a terminal. Every
// session stays open whatever the split says.
#include "Models/SessionStore.h"

#include "Services/DeviceManager.h"

#include <algorithm>

namespace korvane {

namespace {

// Fixed curves, so the stage moves its cards the same way for the same
// kind of change.
Motion layoutMotion() {
    return Motion::easeOut(0.2);
}
Motion paneMotion() {
    return Motion::easeOut(0.18);
}
Motion growShrinkMotion() {
    return Motion::spring(0.3, 0.85);
}

} // namespace

// The motion is stored before the split, so whoever reacts to splitChanged already finds the
// motion that belongs to this change.
void SessionStore::setSplit(const SplitState &split, const Motion &motion) {
    splitMotion_ = motion;
    assign(split_, split, &SessionStore::splitChanged);
}

// The sides of the custom grid are kept; only the layout and the pane list are reset.
void SessionStore::resetSplit() {
    SplitState split = split_;
    split.layout = SplitLayout::single;
    split.paneSessionIDs.clear();
    setSplit(split, Motion::immediate());
}

void SessionStore::setPaneGlobalFrames(const QMap<int, QRectF> &frames) {
    assign(paneGlobalFrames_, frames, &SessionStore::paneGlobalFramesChanged);
}

// Takes the active session, then the others in list order, then opens new ones. With A active, B
// open and a count of 4, the result is A, B and two new sessions.
QList<QUuid> SessionStore::filledSplitPanes(int count) {
    QList<QUuid> ids{activeID_};
    const QUuid active = activeID_;
    for (const TerminalViewModel *session : std::as_const(sessions_)) {
        if (ids.size() >= count) {
            break;
        }
        if (session->id() != active) {
            ids.append(session->id());
        }
    }
    // Runs after the loop over the sessions has ended, because opening a session while walking
    // that list would change it underfoot.
    while (ids.size() < count) {
        // Each new session becomes the active one, as newSession() does.
        ids.append(newSession()->id());
    }
    // The list starts with one id, so a count of 0 needs this cut to give an empty result.
    return ids.mid(0, count);
}

// Opens no session: a count of 3 gives the active session and two empty panes.
QList<QUuid> SessionStore::composedBlankSlots(int count) const {
    if (count < 1) {
        return {};
    }
    QList<QUuid> panes{activeID_};
    while (panes.size() < count) {
        panes.append(SplitState::emptyPane());
    }
    return panes;
}

// The caller sets the layout on the copy first, since the pane count is read from it. The copy is
// written last, so it also prevails over a change made to the split while sessions were being
// opened.
void SessionStore::applyLayout(SplitState split, bool fill) {
    if (split.layout == SplitLayout::single) {
        split.paneSessionIDs.clear();
    } else {
        split.paneSessionIDs = fill ? filledSplitPanes(split.paneCount()) : composedBlankSlots(split.paneCount());
    }
    setSplit(split, layoutMotion());
}

// Fills every pane, opening new sessions if too few exist.
void SessionStore::setSplitLayout(SplitLayout layout) {
    SplitState split = split_;
    split.layout = layout;
    applyLayout(split, true);
}

// Shows the active session and leaves the other panes empty for the user to fill.
void SessionStore::chooseSplitLayout(SplitLayout layout) {
    SplitState split = split_;
    split.layout = layout;
    applyLayout(split, false);
}

// Changes only the stored sides, each held between 1 and the largest allowed. The pane list is
// untouched, so both callers apply the custom layout right afterwards.
void SessionStore::resizeCustomGrid(int rows, int cols) {
    SplitState split = split_;
    split.customRows = std::clamp(rows, 1, kMaxGridSide);
    split.customCols = std::clamp(cols, 1, kMaxGridSide);
    setSplit(split, Motion::immediate());
}

void SessionStore::setCustomGrid(int rows, int cols) {
    resizeCustomGrid(rows, cols);
    setSplitLayout(SplitLayout::custom);
}

void SessionStore::chooseCustomGrid(int rows, int cols) {
    resizeCustomGrid(rows, cols);
    chooseSplitLayout(SplitLayout::custom);
}

void SessionStore::addPane() {
    // A single layout keeps no pane list, so it counts as one pane here, and the active session
    // becomes the first entry of the new list.
    const bool single = split_.layout == SplitLayout::single;
    const int current = std::max(1, single ? 1 : split_.paneCount());
    if (current >= 4) {
        return;
    }
    SplitState split = split_;
    // The custom sides are set for the built-in layouts too, so they match the shape on the stage:
    // 1 by 2 for two panes, 2 by 2 for four.
    switch (current + 1) {
    case 2:
        split.layout = SplitLayout::halfHorizontal;
        split.customRows = 1;
        split.customCols = 2;
        break;
    case 3:
        split.layout = SplitLayout::custom;
        split.customRows = 1;
        split.customCols = 3;
        break;
    default:
        split.layout = SplitLayout::quad;
        split.customRows = 2;
        split.customCols = 2;
        break;
    }
    // The new pane is empty; the user fills it by dropping a session or
    // with its "New terminal" button.
    split.paneSessionIDs =
        SplitState::resizedSlots(single ? QList<QUuid>{activeID_} : split_.paneSessionIDs, current + 1);
    setSplit(split, growShrinkMotion());
}

// Tries the preferred ids in their order, then the hub's list. Nothing is returned only when no
// other session is open.
std::optional<QUuid> SessionStore::firstOpenSessionOtherThan(const QUuid &closed, const QList<QUuid> &preferred) const {
    // Neither the empty-pane marker nor the id of a session that has closed
    // may become active: the survivor is always a session that is open.
    for (const QUuid &slot : preferred) {
        if (slot != closed && sessionWithID(slot) != nullptr) {
            return slot;
        }
    }
    for (const TerminalViewModel *session : sessions_) {
        if (session->id() != closed) {
            return session->id();
        }
    }
    return std::nullopt;
}

// Closes a pane together with its session. Closing one of four panes leaves a row of three, the
// next close leaves two halves, and the one after that the single layout.
void SessionStore::closePaneFromSplit(const QUuid &id) {
    if (split_.layout == SplitLayout::single) {
        closeSession(id);
        return;
    }
    QList<QUuid> remaining = split_.paneSessionIDs;
    // Empty panes stay in the list and count as panes: closing B in A, B, empty leaves A beside an
    // empty pane.
    remaining.removeAll(id);

    SplitState split = split_;
    std::optional<QUuid> nextActive;
    if (remaining.size() <= 1) {
        split.layout = SplitLayout::single;
        split.paneSessionIDs.clear();
        // Chosen even if the closed pane was not the active one, because a single layout shows
        // just the active session and the pane that is left should be it.
        nextActive = firstOpenSessionOtherThan(id, remaining);
    } else {
        if (remaining.size() == 2) {
            split.layout = SplitLayout::halfHorizontal;
        } else {
            // A closed pane always collapses a larger grid into one row.
            split.layout = SplitLayout::custom;
            split.customRows = 1;
            split.customCols = int(remaining.size());
        }
        split.paneSessionIDs = remaining;
        // In a remaining grid the focus moves only if it was on the closed pane.
        if (activeID_ == id) {
            nextActive = firstOpenSessionOtherThan(id, remaining);
        }
    }
    setSplit(split, growShrinkMotion());
    // The focus moves before closeSession(), so the session being closed is no longer the active
    // one when another has been found.
    if (nextActive) {
        setActiveID(*nextActive);
    }
    // With one session left it stays open and only leaves the split.
    if (sessions_.size() >= 2) {
        closeSession(id);
    }
}

// Empties the pane without closing its session. An id that is not in the split leaves everything
// as it was, the stored motion included.
void SessionStore::unassignPaneSession(const QUuid &id) {
    if (split_.layout == SplitLayout::single || !split_.paneSessionIDs.contains(id)) {
        return;
    }
    SplitState split = split_;
    split.paneSessionIDs = SplitState::unassigning(id, split_.paneSessionIDs);
    setSplit(split, paneMotion());
}

void SessionStore::assignSessionToPane(const QUuid &id, int paneIndex) {
    if (sessionWithID(id) == nullptr || paneIndex < 0) {
        return;
    }
    QList<QUuid> panes = split_.paneSessionIDs;
    // Missing panes up to the index are added as empty ones: a list of A with index 2 becomes A,
    // empty, empty.
    while (panes.size() <= paneIndex) {
        panes.append(SplitState::emptyPane());
    }
    const qsizetype shownAt = panes.indexOf(id);
    // A session already shown trades places, so it never fills two panes: dropping C on pane 0 of
    // A, B, C gives C, B, A. Otherwise the session that was in the pane leaves the split but stays
    // open.
    if (shownAt >= 0) {
        panes.swapItemsAt(shownAt, paneIndex);
    } else {
        panes[paneIndex] = id;
    }
    SplitState split = split_;
    split.paneSessionIDs = panes;
    setSplit(split, paneMotion());
    select(id);
}

// Answers from the frames last given to setPaneGlobalFrames(), so the point must be in the same
// global coordinates. A single layout has no pane to hit.
std::optional<int> SessionStore::paneIndexAtGlobalPoint(QPointF point) const {
    if (split_.layout == SplitLayout::single) {
        return std::nullopt;
    }
    for (auto it = paneGlobalFrames_.cbegin(); it != paneGlobalFrames_.cend(); ++it) {
        // QRectF's right and bottom are the true edges. With frames from 0 to 100 and 100 to 200,
        // x = 100 belongs to the second.
        const QRectF &frame = it.value();
        // Minimum edges inside, maximum edges outside, so neighbouring
        // panes never both claim a point.
        if (point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top() &&
            point.y() < frame.bottom()) {
            return it.key();
        }
    }
    return std::nullopt;
}

// Follows the pane order; empty panes and ids of closed sessions find no session and are skipped.
QList<TerminalViewModel *> SessionStore::onScreenSessions() {
    if (split_.layout == SplitLayout::single) {
        return {active()};
    }
    QList<TerminalViewModel *> shown;
    for (const QUuid &slot : std::as_const(split_.paneSessionIDs)) {
        if (TerminalViewModel *session = sessionWithID(slot)) {
            shown.append(session);
        }
    }
    return shown;
}

void SessionStore::ensureTerminalPanes(const QList<TerminalViewModel *> &sessions) {
    for (TerminalViewModel *session : sessions) {
        if (session->mode() == AppMode::web || session->mode() == AppMode::device) {
            session->setMode(AppMode::infinity);
            session->setDeviceTarget(std::nullopt);
        }
    }
}

TerminalViewModel *SessionStore::newTerminal() {
    // New sessions restore the last stored mode, which after a device pane
    // was opened is the device mode; a terminal beside a device must be one.
    TerminalViewModel *session = newSession();
    ensureTerminalPanes({session});
    return session;
}

void SessionStore::openDeviceSplit(const DeviceTarget &target) {
    // Only asks for the boot; the panes are set up without waiting for the device.
    if (!target.isBooted) {
        devices_->boot(target);
    }
    const auto firstWhere = [this](const auto &matches) -> TerminalViewModel * {
        const auto found = std::find_if(sessions_.cbegin(), sessions_.cend(), matches);
        return found != sessions_.cend() ? *found : nullptr;
    };
    // The first session that is not a device pane, in list order; it need not be the active one.
    TerminalViewModel *coding = firstWhere([](const TerminalViewModel *s) { return s->mode() != AppMode::device; });
    if (coding == nullptr) {
        coding = newTerminal();
    }
    // Matching by device id reuses the pane of a device that is already open instead of adding a
    // second one for it.
    TerminalViewModel *device = firstWhere([&target](const TerminalViewModel *s) {
        return s->mode() == AppMode::device && s->deviceTarget() && s->deviceTarget()->id == target.id;
    });
    if (device == nullptr) {
        device = newSession();
        device->setTitle(target.name);
        device->setMode(AppMode::device);
        device->setDeviceTarget(target);
    }
    SplitState split = split_;
    split.layout = SplitLayout::halfHorizontal;
    // The terminal takes the first pane and the device the second.
    split.paneSessionIDs = {coding->id(), device->id()};
    setSplit(split, layoutMotion());
    select(device->id());
}

// Picks the session that stays: the first terminal in the split, else another open terminal, else
// the given one if it is itself a terminal, else a new one. The two loops over all sessions run to
// the end, but the null test keeps their first match.
void SessionStore::closeDevicePane(const QUuid &id) {
    const auto isTerminal = [](const TerminalViewModel *s) { return s->mode() != AppMode::device; };
    TerminalViewModel *survivor = nullptr;
    for (const QUuid &slot : std::as_const(split_.paneSessionIDs)) {
        TerminalViewModel *session = sessionWithID(slot);
        if (session != nullptr && isTerminal(session)) {
            survivor = session;
            break;
        }
    }
    for (TerminalViewModel *session : std::as_const(sessions_)) {
        if (survivor == nullptr && session->id() != id && isTerminal(session)) {
            survivor = session;
        }
    }
    for (TerminalViewModel *session : std::as_const(sessions_)) {
        if (survivor == nullptr && isTerminal(session)) {
            survivor = session;
        }
    }
    if (survivor == nullptr) {
        survivor = newTerminal();
    }
    const QUuid survivorID = survivor->id();
    SplitState split = split_;
    split.layout = SplitLayout::single;
    split.paneSessionIDs.clear();
    setSplit(split, layoutMotion());
    setActiveID(survivorID);
    // If the given id turned out to be the survivor, it must not be closed.
    if (sessions_.size() > 1 && id != survivorID) {
        closeSession(id);
    }
}

// Goes through the filling setters, so missing sessions are opened. Three panes use a custom row,
// and a count above four still gives the four-pane grid.
void SessionStore::setSplitForExactCount(int count) {
    if (count <= 1) {
        setSplitLayout(SplitLayout::single);
    } else if (count == 2) {
        setSplitLayout(SplitLayout::halfHorizontal);
    } else if (count == 3) {
        setCustomGrid(1, 3);
    } else {
        setSplitLayout(SplitLayout::quad);
    }
}

} // namespace korvane
