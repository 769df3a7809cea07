/*
 * Moves a set of connections from one active session to the next. Both store signals lead to
 * follow, which drops the old connections before attach_ makes and returns the new ones.
 */
#include "Views/ActiveSessionFollower.h"

#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"

namespace korvane {

ActiveSessionFollower::ActiveSessionFollower(SessionStore &store, Attach attach, QObject *parent)
    : QObject(parent), store_(store), attach_(std::move(attach)) {
    // The active session also changes when the list does: closing the active
    // one falls back to the first.
    connect(&store_, &SessionStore::activeIDChanged, this, &ActiveSessionFollower::follow);
    connect(&store_, &SessionStore::sessionsChanged, this, &ActiveSessionFollower::follow);
    follow();
}

ActiveSessionFollower::~ActiveSessionFollower() {
    detach();
}

void ActiveSessionFollower::detach() {
    for (const QMetaObject::Connection &connection : std::as_const(connections_)) {
        QObject::disconnect(connection);
    }
    connections_.clear();
}

void ActiveSessionFollower::follow() {
    TerminalViewModel *active = store_.active();
    // A destroyed session leaves session_ null, so a new one at the same address is not mistaken
    // for it. With no active session the code goes on, to clear the stored connections.
    if (active == session_.data() && active != nullptr) {
        return;
    }
    detach();
    session_ = active;
    if (active != nullptr) {
        connections_ = attach_(*active);
    }
}

} // namespace korvane
