/*
 * Carries the autonomous run's requests over to the session hub. Nothing is cached here, so an
 * answer reflects the hub at the moment of the call. Arguments and results pass through unchanged,
 * apart from the screen switch, which picks a hub setter by value. Callbacks are moved on to the
 * hub and not kept.
 */
#include "Models/SessionStoreRunHost.h"

#include "Models/SessionStore.h"

#include <utility>

namespace korvane {

const QList<TerminalViewModel *> &SessionStoreRunHost::sessions() const {
    return hub_.sessions();
}

TerminalViewModel *SessionStoreRunHost::sessionWithID(const QUuid &id) const {
    return hub_.sessionWithID(id);
}

QUuid SessionStoreRunHost::activeID() const {
    return hub_.activeID();
}

QList<TerminalViewModel *> SessionStoreRunHost::onScreenSessions() {
    return hub_.onScreenSessions();
}

QDateTime SessionStoreRunHost::now() const {
    return hub_.now();
}

ActionScheduler &SessionStoreRunHost::scheduler() const {
    return hub_.scheduler();
}

const CLIProvider &SessionStoreRunHost::provider() const {
    return hub_.provider();
}

QList<CLIProvider> SessionStoreRunHost::installedProviders() const {
    return hub_.installedProviders();
}

std::optional<CLIProvider> SessionStoreRunHost::installedProvider(WorkstreamKind kind) const {
    return hub_.installedProvider(kind);
}

const QList<CLIDetection> &SessionStoreRunHost::detections() const {
    return hub_.detections();
}

void SessionStoreRunHost::detectAgentsNow() {
    // The detection finishes before this returns, so installedProviders() called next already
    // works on its result.
    hub_.detectAgentsNow();
}

TerminalViewModel *SessionStoreRunHost::newSession() {
    return hub_.newSession();
}

void SessionStoreRunHost::ensureTerminalPanes(const QList<TerminalViewModel *> &sessions) {
    // A static function of the hub: it changes only those of the given sessions that are in web or
    // device mode.
    SessionStore::ensureTerminalPanes(sessions);
}

void SessionStoreRunHost::setSplitForExactCount(int count) {
    hub_.setSplitForExactCount(count);
}

void SessionStoreRunHost::assignSessionToPane(const QUuid &id, int paneIndex) {
    // The hub ignores an id that is not open and a negative index.
    hub_.assignSessionToPane(id, paneIndex);
}

void SessionStoreRunHost::select(const QUuid &id) {
    hub_.select(id);
}

void SessionStoreRunHost::setScreenShown(Screen screen, bool shown) {
    // There is no default case, so compilers that check enum switches can point out a newly added
    // screen. A value without a case changes nothing.
    switch (screen) {
    case Screen::home:
        hub_.setHomeVisible(shown);
        return;
    case Screen::intake:
        hub_.setAfkIntakeVisible(shown);
        return;
    case Screen::selfTest:
        hub_.setSelfTestVisible(shown);
        return;
    case Screen::supervisorSheet:
        hub_.setSupervisorSheetExpanded(shown);
        return;
    }
}

void SessionStoreRunHost::requestAgentSetup(const QString &reason, std::function<void()> resume) {
    // The hub holds one request at a time, so this replaces an earlier request together with its
    // resume action.
    hub_.requestAgentSetup(reason, std::move(resume));
}

DeviceManager &SessionStoreRunHost::devices() const {
    return hub_.devices();
}

void SessionStoreRunHost::openDeviceSplit(const DeviceTarget &target) {
    hub_.openDeviceSplit(target);
}

bool SessionStoreRunHost::toolchainWorks(ToolingSetup::Kind kind) {
    return hub_.toolchainWorks(kind);
}

void SessionStoreRunHost::presentToolingSetup(ToolingSetup::Kind kind, const QString &reason,
                                              const QString &installCommand, std::function<void()> launch) {
    hub_.presentToolingSetup(kind, reason, installCommand, std::move(launch));
}

} // namespace korvane
