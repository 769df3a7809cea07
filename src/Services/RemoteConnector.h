#pragma once

#include "Services/ConnectorServer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace korvane {

class Preferences;
class SecretStore;

// Where the web dashboard's backend is: the base address that the auth
// paths are appended to (its host also serves the realtime socket), and the
// publishable client key sent with every request. Both are settings, read
// from the preferences, so a deployment or a test can point them elsewhere.
struct DashboardEndpoint {
    static constexpr const char *kBackendAddressKey = "korvane.remote.backendAddress";
    static constexpr const char *kClientKeyKey = "korvane.remote.clientKey";

    QUrl backendAddress;
    QString clientKey;

    static DashboardEndpoint fromPreferences(const Preferences &preferences);
};

// The application's one link to the web dashboard: sign-in to the hosted
// auth service and the saved session. Constructing it opens nothing: no
// request, socket or timer starts until the saved sign-in is restored or the
// user signs in. The dashboard session is a secret: it lives in the secret
// store only, never in the preferences or a log.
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
        bool operator==(const AuthState &) const = default;
    };

    // A dashboard request handed to the hub.
    struct ControlAction {
        enum class Kind { startTask, instruct, spawnTerminal, requestStatus };
        Kind kind = Kind::requestStatus;
        QString text; // the task, instruction or worker instruction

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
    static constexpr int kFeedLimit = 200;

    RemoteConnector(SecretStore &secrets, Preferences &preferences, DashboardEndpoint endpoint,
                    QObject *parent = nullptr);
    ~RemoteConnector() override;

    State state() const { return state_; }
    int messageCount() const { return messageCount_; }
    QList<ConnectorServer::Entry> feed() const { return feed_; }
    bool allowTaskControl() const { return allowTaskControl_; }
    QString roomID() const { return roomID_; }
    AuthState auth() const { return auth_; }
    // The room's channel acknowledged the join.
    bool isJoined() const { return joined_; }
    bool isRefreshInFlight() const { return refreshInFlight_; }

    // Installed once by the hub; answers dashboard requests synchronously.
    ControlHandler onControlAction;

    // Brings back the sign-in saved by an earlier run: shows it as signed in
    // at once and renews the access token with the saved refresh token. A
    // session found under the retired preference is deleted with the saved
    // item, so the user signs in once more. Without a usable saved session
    // nothing happens.
    void restoreSession();
    // Forgets the account and the saved session; replies still outstanding
    // are dropped when they arrive.
    void signOut();
    // Closes the channel on the user's request.
    void disconnect();

signals:
    void changed();

private:
    void refreshAccessToken(const QString &refreshToken, const QString &email);
    void persistSession(const std::optional<QString> &email);
    void log(const QString &text, ConnectorServer::Entry::Kind kind = ConnectorServer::Entry::Kind::system);
    QNetworkReply *postJson(const QString &path, const QByteArray &body);

    void setState(const State &state);
    void setAuth(const AuthState &auth);
    void setRoomID(const QString &roomID);

    SecretStore &secrets_;
    Preferences &preferences_;
    const DashboardEndpoint endpoint_;
    // Made on the first request, so a connector that is never used opens
    // nothing.
    QNetworkAccessManager *network_ = nullptr;

    State state_;
    int messageCount_ = 0;
    QList<ConnectorServer::Entry> feed_;
    bool allowTaskControl_ = true;
    QString roomID_;
    AuthState auth_;

    std::optional<QString> accessToken_;
    std::optional<QString> refreshToken_;
    std::optional<QString> userID_;
    int authGeneration_ = 0;
    bool refreshInFlight_ = false;
    bool manualDisconnect_ = false;
    bool joined_ = false;
};

} // namespace korvane
