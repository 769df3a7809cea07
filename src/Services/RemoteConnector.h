#pragma once

#include "Services/ConnectorServer.h"
#include "Services/DashboardEndpoint.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace korvane {

class Preferences;
class RealtimeSocket;
class SecretStore;

// How often the connector beats, renews its token and retries; tests shorten
// them.
struct RemoteConnectorTiming {
    std::chrono::milliseconds heartbeat{25000};
    std::chrono::milliseconds tokenRefresh{2700000};
    std::chrono::milliseconds reconnect{2000};

    bool operator==(const RemoteConnectorTiming &) const = default;
};

// The application's one link to the web dashboard: sign-in to the hosted
// auth service, the saved session, and the realtime channel of the user's
// room, over which the dashboard sends its requests and the application its
// status. Constructing it opens nothing: no request, socket or timer starts
// until the saved sign-in is restored, the user signs in or connects. The
// dashboard session is a secret: it lives in the secret store only, never in
// the preferences or a log.
class RemoteConnector : public QObject {
    Q_OBJECT
public:
    // State of the realtime channel and of failed sign-in steps.
    struct State {
        enum class Kind { disconnected, connecting, joined, failed };
        Kind kind = Kind::disconnected;
        QString message; // the text shown to the user, for failed

        static State failed(const QString &message) { return {Kind::failed, message}; }
        bool operator==(const State &) const = default;
    };

    struct AuthState {
        enum class Kind { signedOut, sendingLink, linkSent, signedIn };
        Kind kind = Kind::signedOut;
        QString email; // for linkSent and signedIn

        static AuthState signedIn(const QString &email) { return {Kind::signedIn, email}; }
        static AuthState linkSent(const QString &email) { return {Kind::linkSent, email}; }
        bool operator==(const AuthState &) const = default;
    };

    // A dashboard request handed to the hub.
    struct ControlAction {
        enum class Kind { startTask, instruct, spawnTerminal, requestStatus };
        Kind kind = Kind::requestStatus;
        QString text; // the task, instruction or worker instruction

        // The request's name on the wire ("task_start", ...).
        QString wireName() const;
        bool operator==(const ControlAction &) const = default;
    };

    // The hub's answer, with the message shown on the dashboard.
    struct ControlResult {
        bool accepted = false;
        QString message;

        static ControlResult accept(const QString &message) { return {true, message}; }
        static ControlResult reject(const QString &message) { return {false, message}; }
        bool operator==(const ControlResult &) const = default;
    };

    using ControlHandler = std::function<ControlResult(const ControlAction &)>;

    // The secret-store account of the saved session.
    static constexpr const char *kSessionAccount = "remote-session";
    // Where an older version kept the session in the clear; only ever read
    // and deleted.
    static constexpr const char *kRetiredSessionKey = "korvane.remote.session";
    static constexpr const char *kAllowTaskControlKey = "korvane.remote.allowTaskControl";
    // Typed as both e-mail and password, it opens the view-only preview.
    static constexpr const char *kPreviewWord = "kelp";
    static constexpr int kFeedLimit = 200;
    // The longest feed line, in characters, "…" included: a dashboard may
    // send megabytes in one message, and the sheet lays out every line it
    // shows on each repaint.
    static constexpr int kFeedLineCharacters = 500;
    // `text` cut to a feed line: within kFeedLineCharacters, and within four
    // UTF-16 units a character on average.
    static QString feedLine(const QString &text);

    RemoteConnector(SecretStore &secrets, Preferences &preferences, DashboardEndpoint endpoint,
                    RemoteConnectorTiming timing = {}, QObject *parent = nullptr);
    ~RemoteConnector() override;

    State state() const { return state_; }
    int messageCount() const { return messageCount_; }
    QList<ConnectorServer::Entry> feed() const { return feed_; }
    bool allowTaskControl() const { return allowTaskControl_; }
    QString roomID() const { return roomID_; }
    AuthState auth() const { return auth_; }
    // The room's channel acknowledged the join.
    bool isJoined() const { return joined_; }
    bool isReconnectPending() const;
    bool isConfigured() const { return endpoint_.isConfigured(); }
    const DashboardEndpoint &endpoint() const { return endpoint_; }
    // The signed-in user; the preview word while in the view-only preview.
    std::optional<QString> userID() const { return userID_; }

    // Whether dashboard task actions other than status requests are taken;
    // saved, and off until the user turns it on.
    void setAllowTaskControl(bool allow);

    // Installed once by the hub; answers dashboard requests synchronously.
    ControlHandler onControlAction;

    // Password sign-in; the preview word in both fields opens the view-only
    // preview instead, without any request.
    void signIn(const QString &email, const QString &password);
    // One e-mail and password request to an auth path (sign-in or sign-up).
    // Nothing is sent for an empty e-mail or password.
    void passwordAuth(const QString &path, const QString &email, const QString &password);

    // Brings back the sign-in saved by an earlier run: shows it as signed in
    // at once and renews the access token with the saved refresh token. A
    // session found under the retired preference is deleted with the saved
    // item, so the user signs in once more. Without a usable saved session
    // nothing happens.
    void restoreSession();
    // Forgets the account and the saved session; replies still outstanding
    // are dropped when they arrive.
    void signOut();

    // Opens the realtime socket and joins the user's room.
    void connect();
    // Closes the channel on the user's request; nothing reconnects until
    // connect() is called again.
    void disconnect();
    // The connect button: disconnects while joined or connecting, else
    // connects.
    void toggle();
    // Sends one application message to the room.
    void broadcast(const QJsonObject &message);

    // A dashboard message as a control action, when it is one.
    static std::optional<ControlAction> parseControlAction(const QJsonObject &message);

    // What the connector reads of a dashboard message. It is read where the
    // frame is parsed, off the window's thread, so the window does no work
    // that grows with the message (but for a ping's "t", echoed as it came):
    // one just under the size limit costs it no more than a small one.
    struct AppMessage {
        QString type; // empty when it has none
        QJsonValue t; // a ping's "t", 0 when it had none
        std::optional<ControlAction> action;
        QString requestID; // cut to its first 120 characters
        // The feed line of a message that nothing answers: "in: " and its
        // "message" text, or else the whole message as JSON.
        QString incomingLine;
    };
    static AppMessage readAppMessage(const QJsonObject &message);

    // A realtime frame: its event and payload and, of a broadcast, the
    // application message in it (read from an empty object when there is
    // none); none unless the text is a JSON object with a text "event".
    struct Frame {
        QString event;
        QJsonValue payload;
        AppMessage message;
    };
    static std::optional<Frame> parseFrame(const QString &frameText);

    // How the realtime socket is let go: with a closing handshake ("going
    // away"), or dropped when the connection already broke.
    enum class SocketEnd { goingAway, broken };

    // What the sign-in service answered a sign-in or a refresh. A body that
    // is not a JSON object reads as an object without any field.
    struct AuthReply {
        std::optional<QString> accessToken;
        std::optional<QString> refreshToken;
        // An account was made, without a session: its e-mail is to be
        // confirmed first.
        bool accountCreated = false;
        // The service's reason, when it gave one.
        std::optional<QString> message;
    };
    static AuthReply parseAuthReply(const QByteArray &body);

    // The signed-in account from the service's user reply; none without an
    // id.
    struct Account {
        QString id;
        std::optional<QString> email;
    };
    static std::optional<Account> parseAccount(const QByteArray &body);

signals:
    void changed();

private:
    // Auth and the saved session.
    void fetchUserAndFinish(int generation);
    void refreshAccessToken(const QString &refreshToken, const QString &email);
    void scheduleTokenRefresh();
    void refreshTimerFired();
    void enterPreview();
    void persistSession(const std::optional<QString> &email);
    QNetworkReply *postJson(const QString &path, const QJsonObject &body);
    QNetworkAccessManager &network();

    // The realtime channel.
    QString topic() const;
    void joinChannel();
    void sendPhoenix(const QString &topic, const QString &event, const QJsonObject &payload);
    // One heartbeat; when the previous one is still unanswered, the service
    // is taken as gone, as on a broken socket.
    void beat();
    void handle(const Frame &frame);
    void handleAppMessage(const AppMessage &message);
    void answerControlAction(const ControlAction &action, const QString &requestID);
    void channelFailed(const QString &description, SocketEnd end = SocketEnd::goingAway);
    void scheduleReconnect();
    void reconnectTimerFired();
    void tearDownSocket(SocketEnd end = SocketEnd::goingAway);

    void log(const QString &text, ConnectorServer::Entry::Kind kind = ConnectorServer::Entry::Kind::system);
    void setState(const State &state);
    void setAuth(const AuthState &auth);
    void setRoomID(const QString &roomID);
    bool isPreview() const;

    SecretStore &secrets_;
    Preferences &preferences_;
    const DashboardEndpoint endpoint_;
    const RemoteConnectorTiming timing_;
    // Made on the first request, so a connector that is never used opens
    // nothing.
    QNetworkAccessManager *network_ = nullptr;

    State state_;
    int messageCount_ = 0;
    QList<ConnectorServer::Entry> feed_;
    bool allowTaskControl_ = false;
    QString roomID_;
    AuthState auth_;

    std::optional<QString> accessToken_;
    std::optional<QString> refreshToken_;
    std::optional<QString> userID_;
    int authGeneration_ = 0;
    bool refreshInFlight_ = false;
    bool manualDisconnect_ = false;

    // The realtime websocket, on a thread of its own.
    RealtimeSocket *socket_ = nullptr;
    QTimer *heartbeat_ = nullptr;
    QTimer *reconnectTimer_ = nullptr;
    QTimer *tokenRefreshTimer_ = nullptr;
    qint64 ref_ = 0;
    bool joined_ = false;
    // A heartbeat went out and no reply has come since.
    bool heartbeatUnanswered_ = false;
    std::optional<QString> joinRef_;
};

} // namespace korvane
