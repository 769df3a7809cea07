/*
 * Plays the session hub for widget tests with real terminal sessions, one active id and one split
 * state, changed in place and announced by signals. Requests from widgets are logged before they
 * are checked, so a refused one still leaves its trace in the call log. Sessions are owned in one
 * container and listed in another: closing one takes it off the list, but the object lives until
 * the hub goes.
 */
#include "support/FakeStageHub.h"

#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/HistoryService.h"

#include <algorithm>

namespace korvane::test {

FakeStageHub::FakeStageHub(QObject *parent) : StageHub(parent) {}

// Only sessions still listed need shutting down, since closeSession has already done it for the
// others. The members then go in reverse order of declaration, so the sessions die before the
// preferences and the home folder they were built on.
FakeStageHub::~FakeStageHub() {
    for (TerminalViewModel *session : std::as_const(sessions_)) {
        session->shutdown();
    }
}

QString FakeStageHub::name(const QUuid &id) {
    return id.toString(QUuid::WithoutBraces);
}

TerminalViewModel *FakeStageHub::openSession() {
    owned_.push_back(
        std::make_unique<TerminalViewModel>(*preferences_, std::make_unique<HistoryService>(home_.path())));
    TerminalViewModel *session = owned_.back().get();
    if (!shellPath.isEmpty()) {
        session->bridge().shellPath = shellPath;
    }
    sessions_.append(session);
    // With no active session, the newly opened one becomes active. It is already in the list at
    // this point, so a listener to activeIDChanged can look it up.
    if (activeID_.isNull()) {
        activeID_ = session->id();
        emit activeIDChanged();
    }
    emit sessionsChanged();
    return session;
}

bool FakeStageHub::hasSession(const QUuid &id) const {
    return std::any_of(sessions_.cbegin(), sessions_.cend(),
                       [&id](const TerminalViewModel *session) { return session->id() == id; });
}

void FakeStageHub::setSplit(const SplitState &split) {
    split_ = split;
    emit splitChanged();
}

// Emits only on a real change, unlike setSplit, which emits for an equal state too. The id is not
// checked against the list; select does that before calling.
void FakeStageHub::setActiveID(const QUuid &id) {
    if (activeID_ != id) {
        activeID_ = id;
        emit activeIDChanged();
    }
}

void FakeStageHub::setPaneGlobalFrames(const PaneFrames &frames) {
    ++frameWrites;
    frames_ = frames;
}

void FakeStageHub::select(const QUuid &sessionID) {
    calls.append("select " + name(sessionID));
    if (hasSession(sessionID)) {
        setActiveID(sessionID);
    }
}

TerminalViewModel *FakeStageHub::newSession() {
    calls.append(QStringLiteral("newSession"));
    TerminalViewModel *session = openSession();
    // Does nothing when openSession has just made this session active, so activeIDChanged goes out
    // once either way.
    setActiveID(session->id());
    return session;
}

void FakeStageHub::ensureTerminalPanes(const QList<TerminalViewModel *> &sessions) {
    QStringList ids;
    for (TerminalViewModel *session : sessions) {
        ids.append(name(session->id()));
        if (session->mode() == AppMode::web || session->mode() == AppMode::device) {
            session->setMode(AppMode::infinity);
        }
    }
    calls.append("ensureTerminalPanes " + ids.join(' '));
}

void FakeStageHub::assignSessionToPane(const QUuid &sessionID, int paneIndex) {
    calls.append(QStringLiteral("assignSessionToPane %1 %2").arg(name(sessionID)).arg(paneIndex));
    if (!hasSession(sessionID) || paneIndex < 0) {
        return;
    }
    QList<QUuid> paneSlots = split_.paneSessionIDs;
    // Pads with empty panes so the index exists: one slot and paneIndex 2 grow the list to three.
    while (paneSlots.size() <= paneIndex) {
        paneSlots.append(SplitState::emptyPane());
    }
    const qsizetype shownIn = paneSlots.indexOf(sessionID);
    // A session already shown trades places, so it never fills two panes: putting B into pane 0 of
    // [A, B] gives [B, A]. One not shown replaces the occupant: C into pane 0 gives [C, B].
    if (shownIn >= 0) {
        paneSlots.swapItemsAt(shownIn, paneIndex);
    } else {
        paneSlots[paneIndex] = sessionID;
    }
    split_.paneSessionIDs = paneSlots;
    emit splitChanged();
    setActiveID(sessionID);
}

void FakeStageHub::unassignPaneSession(const QUuid &sessionID) {
    calls.append("unassignPaneSession " + name(sessionID));
    if (split_.layout == SplitLayout::single || !split_.paneSessionIDs.contains(sessionID)) {
        return;
    }
    split_.paneSessionIDs = SplitState::unassigning(sessionID, split_.paneSessionIDs);
    emit splitChanged();
}

void FakeStageHub::addPane() {
    calls.append(QStringLiteral("addPane"));
    // The single layout counts as one pane whatever its slots hold, and four panes is the limit.
    const int current = split_.layout == SplitLayout::single ? 1 : std::max(split_.paneCount(), 1);
    if (current >= 4) {
        return;
    }
    const int target = current + 1;
    QList<QUuid> paneSlots = split_.layout == SplitLayout::single ? QList<QUuid>{activeID_} : split_.paneSessionIDs;
    // Two panes sit side by side, three become a custom grid of 1 x 3, and a fourth turns that
    // into the 2 x 2 quad.
    split_.layout = target == 2 ? SplitLayout::halfHorizontal : target == 3 ? SplitLayout::custom : SplitLayout::quad;
    split_.customRows = target == 4 ? 2 : 1;
    split_.customCols = target == 4 ? 2 : target;
    split_.paneSessionIDs = SplitState::resizedSlots(paneSlots, target);
    emit splitChanged();
}

// Refills the slots from nothing, with the active session first; a single layout keeps no slots.
// The layout is set before paneCount is asked, so the count belongs to the new layout.
void FakeStageHub::seedPanes(SplitLayout layout) {
    split_.layout = layout;
    split_.paneSessionIDs.clear();
    if (layout != SplitLayout::single && split_.paneCount() >= 1) {
        split_.paneSessionIDs.append(activeID_);
        split_.paneSessionIDs = SplitState::resizedSlots(split_.paneSessionIDs, split_.paneCount());
    }
    emit splitChanged();
}

void FakeStageHub::chooseSplitLayout(SplitLayout layout) {
    calls.append("chooseSplitLayout " + rawValue(layout));
    seedPanes(layout);
}

void FakeStageHub::chooseCustomGrid(int rows, int cols) {
    calls.append(QStringLiteral("chooseCustomGrid %1 %2").arg(rows).arg(cols));
    // The log keeps the numbers as asked while the grid is held to 1 to 4 each way: 0 x 9 is
    // logged as such and becomes 1 x 4.
    split_.customRows = std::clamp(rows, 1, 4);
    split_.customCols = std::clamp(cols, 1, 4);
    seedPanes(SplitLayout::custom);
}

void FakeStageHub::closePaneFromSplit(const QUuid &sessionID) {
    calls.append("closePaneFromSplit " + name(sessionID));
}

void FakeStageHub::closeSession(const QUuid &sessionID) {
    calls.append("closeSession " + name(sessionID));
    const auto found = std::find_if(sessions_.begin(), sessions_.end(), [&sessionID](const TerminalViewModel *session) {
        return session->id() == sessionID;
    });
    if (found == sessions_.end()) {
        return;
    }
    (*found)->shutdown();
    sessions_.erase(found);
    // Closing the last session also resets the split, and splitChanged then goes out before
    // sessionsChanged.
    if (sessions_.isEmpty()) {
        split_ = SplitState{};
        emit splitChanged();
    }
    emit sessionsChanged();
    // Closing the active session moves to the first one left, so closing A in [A, B, C] activates
    // B; with none left the id becomes null.
    if (activeID_ == sessionID) {
        setActiveID(sessions_.isEmpty() ? QUuid() : sessions_.first()->id());
    }
}

void FakeStageHub::showWorkspaces() {
    calls.append(QStringLiteral("showWorkspaces"));
}

} // namespace korvane::test
