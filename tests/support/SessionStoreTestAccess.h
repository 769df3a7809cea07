#pragma once
// Test reach into the session hub: the chat-bot link that only a connect
// would make, and the hub's timers and subscriptions.
#include "Models/SessionStore.h"
#include "Services/DeviceManager.h"
#include "Services/TelegramBridge.h"

#include <QList>
#include <QPair>
#include <QTimer>

#include <memory>

namespace korvane {

struct SessionStoreTestAccess {
    // What a connected chat-bot link leaves behind: a bridge and the flag.
    static void attachChatBot(SessionStore &hub, std::shared_ptr<TelegramBridge> bridge) {
        hub.remoteControl_->bridge_ = std::move(bridge);
        hub.remoteControl_->setTelegramConnected(true);
    }
    // Every session made from now on has its shell on the pty `make`
    // returns (a fake one the test plays, say).
    static void setPtyMaker(SessionStore &hub, std::function<std::unique_ptr<Pty>()> make) {
        hub.makePty_ = std::move(make);
    }
    // As a detection pass would leave them, without running one.
    static void setDetections(SessionStore &hub, const QList<CLIDetection> &detections) {
        hub.setDetections(detections);
    }
    // How long the hub's detections wait for the tools, from the next one on.
    static void setDetectionTiming(SessionStore &hub, const CLIManager::Timing &timing) {
        hub.cliManager_ = CLIManager(timing);
    }
    static void setChatBotConnected(SessionStore &hub, bool connected) {
        hub.remoteControl_->setTelegramConnected(connected);
    }
    static QTimer *presenceTimer(const SessionStore &hub) { return hub.remoteControl_->presenceTimer_; }
    static bool isSubscribed(const SessionStore &hub, const QUuid &id) { return hub.sessionSubs_.contains(id); }
    static void observe(SessionStore &hub, TerminalViewModel *session) { hub.observe(session); }
    static qsizetype subscriptionCount(const SessionStore &hub) { return hub.sessionSubs_.size(); }
    // Replaces the scan of past agent sessions (run off the main thread).
    static void setClaudeScan(SessionStore &hub, std::function<QList<ClaudeSession>(const QString &)> scan) {
        hub.claudeScan_ = std::move(scan);
    }
    // Points the hub's device manager at tools of the test's own; call it
    // before any view over the hub is made.
    static void useDeviceTools(SessionStore &hub, const DeviceToolLocations &locations) {
        delete hub.devices_;
        hub.devices_ = new DeviceManager(locations, &hub);
    }
    // How many detection passes (quick, then thorough) have been started.
    static quint64 detectionPasses(const SessionStore &hub) { return hub.detectionPass_; }
    // As while the hub is still being built.
    static void setReady(SessionStore &hub, bool ready) { hub.isReady_ = ready; }
    // --- manual supervisor ---
    // A supervisor pass is in flight.
    static bool supervisorRunning(const SessionStore &hub) { return hub.supervisorRunning_; }
    // A timer for the next supervisor pass is armed.
    static bool supervisorTimerArmed(const SessionStore &hub) { return hub.supervisorTimer_.has_value(); }
};

namespace test {

// A chat-bot client that keeps what it was asked to send, and sends nothing.
class RecordingTelegramBridge : public TelegramBridge {
public:
    RecordingTelegramBridge() : TelegramBridge(QString(), QString()) {}
    void send(const QString &text, qint64 chatID, SendCompletion = {}) override { sent.append({text, chatID}); }
    QList<QPair<QString, qint64>> sent;
};

} // namespace test
} // namespace korvane
