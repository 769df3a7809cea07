#pragma once

#include "Models/ToolingSetup.h"
#include "Services/CLIProvider.h"
#include "Services/DeviceTarget.h"
#include "Services/WorkstreamKind.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace korvane {

class ActionScheduler;
class DeviceManager;
class TerminalViewModel;

// What the autonomous run reads of the app and asks of it, and nothing
// more: the terminals, the clock, the agent tools, the layout of the stage
// and the screens it opens or closes. The app binds it to the session hub.
class AutonomousRunHost {
public:
    virtual ~AutonomousRunHost() = default;

    // The screens the run opens and closes (the supervisor sheet: expanded
    // or collapsed).
    enum class Screen { home, intake, selfTest, supervisorSheet };

    // --- what it reads ---
    virtual const QList<TerminalViewModel *> &sessions() const = 0;
    virtual TerminalViewModel *sessionWithID(const QUuid &id) const = 0;
    virtual QUuid activeID() const = 0;
    // The terminals on the stage, in pane order.
    virtual QList<TerminalViewModel *> onScreenSessions() = 0;
    virtual QDateTime now() const = 0;
    virtual ActionScheduler &scheduler() const = 0;
    // The tool the user chose, the installed ones, the one routed to a kind
    // of work, and where each was found.
    virtual const CLIProvider &provider() const = 0;
    virtual QList<CLIProvider> installedProviders() const = 0;
    virtual std::optional<CLIProvider> installedProvider(WorkstreamKind kind) const = 0;
    virtual const QList<CLIDetection> &detections() const = 0;

    // --- what it asks ---
    // Looks for the agent tools again, at once.
    virtual void detectAgentsNow() = 0;
    virtual TerminalViewModel *newSession() = 0;
    // Turns web and device sessions among them back into plain terminals.
    virtual void ensureTerminalPanes(const QList<TerminalViewModel *> &sessions) = 0;
    // A layout of exactly `count` panes (one for 1 or less, four for 4 or more).
    virtual void setSplitForExactCount(int count) = 0;
    virtual void assignSessionToPane(const QUuid &id, int paneIndex) = 0;
    virtual void select(const QUuid &id) = 0;
    virtual void setScreenShown(Screen screen, bool shown) = 0;
    // The agent-setup screen, with what runs once a tool is chosen.
    virtual void requestAgentSetup(const QString &reason, std::function<void()> resume) = 0;
    // The simulators and emulators, and a device mirror beside a terminal.
    virtual DeviceManager &devices() const = 0;
    virtual void openDeviceSplit(const DeviceTarget &target) = 0;
    // Whether a device toolchain is there, and the screen that installs it.
    virtual bool toolchainWorks(ToolingSetup::Kind kind) = 0;
    virtual void presentToolingSetup(ToolingSetup::Kind kind, const QString &reason, const QString &installCommand,
                                     std::function<void()> launch) = 0;
};

} // namespace korvane
