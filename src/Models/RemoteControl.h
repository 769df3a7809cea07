#pragma once

#include "Models/SessionEventDetector.h"
#include "Models/TelegramCommand.h"
#include "Models/TelegramLink.h"
#include "Models/TelegramReply.h"
#include "Services/CapturableWindow.h"
#include "Services/RemoteConnector.h"
#include "Services/TelegramConfig.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

class QTimer;

namespace korvane {

class Preferences;
class SecretStore;
class SessionStore;
class TelegramBridge;
class TerminalViewModel;

// Steering the hub from elsewhere: the web dashboard (its requests, and the
// presence and brain status pushed to it) and the chat bot (its settings,
// its link, the answer to each command and the session alerts). It holds
// the connector and the link; what it reads and does, it reads and does
// through the hub's own operations. The hub makes it, forwards to it, and
// stays the connector's control handler.
class RemoteControl : public QObject {
    Q_OBJECT
public:
    // Whether a command from the chat may be typed into a terminal: a
    // refusal for the chat, or none to run it.
    struct RunDecision {
        std::optional<QString> refusal;

        bool runs() const { return !refusal; }
        bool operator==(const RunDecision &) const = default;
    };

    // Makes the connector (which opens nothing yet) and takes the default
    // chat-bot settings.
    RemoteControl(SessionStore &hub, Preferences &defaults, SecretStore &secrets);
    ~RemoteControl() override;

    RemoteConnector &connector() const { return *connector_; }

    // ===== the web dashboard (RemoteControl.cpp) =====

    // The hub becomes the connector's control handler, the connector's
    // changes are told on a later turn, and the presence timer starts.
    void install();
    // Each tick of the presence timer: presence, then brain status.
    void pushStatus();
    // Each sends only while the connector has joined its room.
    void pushPresence();
    void pushBrainStatus();
    void stopPresence();
    RemoteConnector::ControlResult handleControlAction(const RemoteConnector::ControlAction &action);

    // ===== the chat bot (RemoteControlChatBot.cpp) =====

    // The token goes to the secret store, the rest to "korvane.telegram".
    const TelegramConfig &telegramConfig() const { return config_; }
    void setTelegramConfig(const TelegramConfig &config);
    // Replaces the default chat-bot settings with the saved ones, when
    // there are any; never connects.
    void restoreTelegramConfig();
    bool telegramConnected() const { return connected_; }
    QString telegramLastEvent() const { return lastEvent_; }

    // Starts the link with the allowed chat unless it runs already; invalid
    // settings only say so in the last-event line.
    void connectTelegram();
    // Drops the link, sending nothing. Safe when not connected.
    void disconnectTelegram();
    // The waits of the next link started.
    void setTelegramLinkTiming(const TelegramLinkTiming &timing) { timing_ = timing; }

    // Sends the session's event to the chat, unless alerts are off, the bot
    // is not connected, or the autonomous run drives that session (it
    // reports on those itself).
    void pushSessionAlert(SessionEvent event, const TerminalViewModel &session);

    // "🖥 N terminal(s)", and while the supervisor runs a second line with
    // its overall progress and status.
    QString telegramStatus() const;
    // What the terminal's agent is doing, from its cached summary, or else
    // the terminal's last output.
    QString smartMonitor(TerminalViewModel &terminal);
    // A photo of the window an agent most likely works on (or of the one the
    // argument names, or the list of windows for "list"), or a text saying
    // why there is none.
    TelegramReply captureScreenshotReply(const std::optional<QString> &arg);
    // Types a command from the chat into the terminal as a command line,
    // unless its shell exited or something else holds its input; the reply
    // says which.
    QString runRemote(const QString &command, TerminalViewModel &terminal);

    // Screenshots without a query prefer windows of these owners, the
    // earlier words scoring higher.
    static const QStringList &preferredScreenshotOwners();
    // The largest window whose owner or title contains the query (trimmed,
    // any letter case); equal areas go to the earlier window.
    static std::optional<CapturableWindow> screenshotTarget(const QString &query,
                                                            const QList<CapturableWindow> &windows);
    // The window of the most preferred owner, then the largest, then the
    // earliest.
    static std::optional<CapturableWindow> bestScreenshotTarget(const QList<CapturableWindow> &windows);
    static RunDecision remoteRunDecision(const QString &title, bool shellExited, bool inputLocked,
                                         const QString &command);

signals:
    void telegramConfigChanged();
    void telegramConnectedChanged();
    void telegramLastEventChanged();
    // The dashboard's connector changed (told on a later turn).
    void connectorChanged();
    // Every push of the brain status, joined or not.
    void brainStatusPushRequested();

private:
    friend struct SessionStoreTestAccess;

    TelegramReply answerTelegram(const TelegramCommand &command);
    QString handleTelegram(const TelegramCommand &command);
    QString listTerminalsReply() const;
    QString selectTerminalReply(int n);
    QString newTerminalReply(const std::optional<QString> &command);
    TerminalViewModel *terminalByOneBased(int n) const;
    // The selected terminal while it is open, else the active one; none
    // when no terminal is open.
    TerminalViewModel *telegramTargetTerminal() const;
    void setTelegramConnected(bool connected);
    void setTelegramLastEvent(const QString &text);

    SessionStore &hub_;
    Preferences &defaults_;
    SecretStore &secrets_;
    RemoteConnector *connector_ = nullptr;
    QTimer *presenceTimer_ = nullptr;

    TelegramConfig config_;
    bool connected_ = false;
    QString lastEvent_;
    std::shared_ptr<TelegramBridge> bridge_;
    std::unique_ptr<TelegramLink> link_;
    std::optional<QUuid> selectedID_;
    TelegramLinkTiming timing_;
};

} // namespace korvane
