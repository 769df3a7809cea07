/*
 * Lets the stage work on a SessionStore through the StageHub interface. It holds a reference and
 * no copies, so a read gives what the store holds at that moment, and the store has to outlive
 * this object. Changes come back the other way, as store signals that set off the hub's own.
 * Opening the workspaces is the exception: it runs a callback and leaves the store alone.
 */
#include "Views/SessionStoreStageHub.h"

#include "Models/SessionStore.h"

namespace korvane {

SessionStoreStageHub::SessionStoreStageHub(SessionStore &store, QObject *parent) : StageHub(parent), store_(store) {
    // Signal is joined to signal, so no slot is needed here and listeners of the hub hear a change
    // during the store's own emit.
    connect(&store_, &SessionStore::sessionsChanged, this, &StageHub::sessionsChanged);
    connect(&store_, &SessionStore::activeIDChanged, this, &StageHub::activeIDChanged);
    connect(&store_, &SessionStore::splitChanged, this, &StageHub::splitChanged);
}

QList<TerminalViewModel *> SessionStoreStageHub::sessions() const {
    return store_.sessions();
}
QUuid SessionStoreStageHub::activeID() const {
    return store_.activeID();
}
SplitState SessionStoreStageHub::split() const {
    return store_.split();
}
PaneFrames SessionStoreStageHub::paneGlobalFrames() const {
    return store_.paneGlobalFrames();
}
void SessionStoreStageHub::setPaneGlobalFrames(const PaneFrames &frames) {
    store_.setPaneGlobalFrames(frames);
}
void SessionStoreStageHub::select(const QUuid &sessionID) {
    store_.select(sessionID);
}
TerminalViewModel *SessionStoreStageHub::newSession() {
    return store_.newSession();
}

void SessionStoreStageHub::ensureTerminalPanes(const QList<TerminalViewModel *> &sessions) {
    // A static function of the store: it works on the sessions passed in, not on store_.
    SessionStore::ensureTerminalPanes(sessions);
}

void SessionStoreStageHub::assignSessionToPane(const QUuid &sessionID, int paneIndex) {
    store_.assignSessionToPane(sessionID, paneIndex);
}

void SessionStoreStageHub::unassignPaneSession(const QUuid &sessionID) {
    store_.unassignPaneSession(sessionID);
}
void SessionStoreStageHub::addPane() {
    store_.addPane();
}
void SessionStoreStageHub::chooseSplitLayout(SplitLayout layout) {
    store_.chooseSplitLayout(layout);
}
void SessionStoreStageHub::chooseCustomGrid(int rows, int cols) {
    store_.chooseCustomGrid(rows, cols);
}
void SessionStoreStageHub::closePaneFromSplit(const QUuid &sessionID) {
    store_.closePaneFromSplit(sessionID);
}
void SessionStoreStageHub::closeSession(const QUuid &sessionID) {
    store_.closeSession(sessionID);
}

void SessionStoreStageHub::showWorkspaces() {
    // Calling an empty std::function throws, so without a callback the request does nothing.
    if (onShowWorkspaces) {
        onShowWorkspaces();
    }
}

} // namespace korvane
