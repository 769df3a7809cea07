/*
 * Declares the adapter through which code written against the run host interface reaches the
 * session hub. It only refers to the hub, so a forward declaration is enough here, and the source
 * file includes the full class. The adapter does not own the hub, which must outlive it.
 */
#pragma once

#include "Models/AutonomousRunHost.h"

namespace korvane {

class SessionStore;

// The autonomous run's view of the session hub: each call passed straight
// through to the hub's own operation.
class SessionStoreRunHost : public AutonomousRunHost {
public:
    // Explicit, so a hub is not turned into a host by accident when passed as an argument.
    explicit SessionStoreRunHost(SessionStore &hub) : hub_(hub) {}

    const QList<TerminalViewModel *> &sessions() const override;
    TerminalViewModel *sessionWithID(const QUuid &id) const override;
    QUuid activeID() const override;
    QList<TerminalViewModel *> onScreenSessions() override;
    QDateTime now() const override;
    ActionScheduler &scheduler() const override;
    const CLIProvider &provider() const override;
    QList<CLIProvider> installedProviders() const override;
    std::optional<CLIProvider> installedProvider(WorkstreamKind kind) const override;
    const QList<CLIDetection> &detections() const override;
    void detectAgentsNow() override;
    TerminalViewModel *newSession() override;
    void ensureTerminalPanes(const QList<TerminalViewModel *> &sessions) override;
    void setSplitForExactCount(int count) override;
    void assignSessionToPane(const QUuid &id, int paneIndex) override;
    void select(const QUuid &id) override;
    void setScreenShown(Screen screen, bool shown) override;
    void requestAgentSetup(const QString &reason, std::function<void()> resume) override;
    DeviceManager &devices() const override;
    void openDeviceSplit(const DeviceTarget &target) override;
    bool toolchainWorks(ToolingSetup::Kind kind) override;
    void presentToolingSetup(ToolingSetup::Kind kind, const QString &reason, const QString &installCommand,
                             std::function<void()> launch) override;

private:
    // Being a reference, it is bound once and for good. The const methods can still hand out
    // modifiable parts of the hub, because their constness does not extend through it.
    SessionStore &hub_;
};

} // namespace korvane
