/*
 * Takes a dashboard account from a password or a saved session to the realtime channel. After a
 * password sign-in, passwordAuth() obtains the tokens, fetchUserAndFinish() learns the user, and
 * persistSession() saves the record before connect(); restoreSession() takes the user from that
 * record and gets there through refreshAccessToken(). Replies arrive later, so the sign-in,
 * account and refresh requests remember the authGeneration_ they began under and are ignored once
 * a newer sign-in, sign-out or preview has raised it. refreshInFlight_ belongs to the current
 * generation and admits one refresh at a time.
 */
#include "Services/RemoteConnector.h"

#include "Services/CharacterSpans.h"
#include "Services/JsonSupport.h"
#include "Services/Preferences.h"
#include "Services/RealtimeSocket.h"
#include "Services/SecretStore.h"
#include "Services/Text.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace korvane {

namespace {

using json::stringField;

Q_LOGGING_CATEGORY(lcRemote, "korvane.remote")

constexpr int kRequestTimeoutMs = 60000;

// A reply body that is missing, not JSON or not an object reads as an
// object without any field.
QJsonObject replyObject(const QByteArray &body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object() : QJsonObject();
}

// The HTTP status, none when no HTTP answer came (the service was not
// reached, or the transfer broke off).
std::optional<int> httpStatus(const QNetworkReply &reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return std::nullopt;
    }
    return status.toInt();
}

// A refresh the service refused outright: the token will not be taken later
// either. Any other answer may be passing (a limit, an outage).
bool refusesTheToken(std::optional<int> status) {
    return status == 400 || status == 401 || status == 403;
}

// The saved session: an object of string values holding at least the user
// id, the refresh token and the e-mail.
struct SavedSession {
    QString uid;
    QString refresh;
    QString email;
};

// One value that is not a string rejects the whole record, as does a missing field. A session that
// persistSession() saved without a refresh token therefore reads as none, and the user stays
// signed out at the next start.
std::optional<SavedSession> parseSavedSession(const QByteArray &data) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            return std::nullopt;
        }
    }
    const auto uid = stringField(object, QStringLiteral("uid"));
    const auto refresh = stringField(object, QStringLiteral("refresh"));
    const auto email = stringField(object, QStringLiteral("email"));
    if (!uid || !refresh || !email) {
        return std::nullopt;
    }
    return SavedSession{*uid, *refresh, *email};
}

// The user id alone decides the room, so a password sign-in and a restored session of one account
// meet in the same one: id "a1" gives "orvik:a1".
QString roomFor(const QString &userID) {
    return QStringLiteral("orvik:") + userID;
}

} // namespace

// The fields are read independently of each other. A reply with a token may carry a "user" too,
// which also sets accountCreated, so a caller has to look at accessToken first.
RemoteConnector::AuthReply RemoteConnector::parseAuthReply(const QByteArray &body) {
    const QJsonObject fields = replyObject(body);
    AuthReply reply;
    reply.accessToken = stringField(fields, QStringLiteral("access_token"));
    reply.refreshToken = stringField(fields, QStringLiteral("refresh_token"));
    reply.accountCreated = fields.contains(QStringLiteral("id")) || fields.contains(QStringLiteral("user"));
    reply.message = stringField(fields, QStringLiteral("msg"));
    if (!reply.message) {
        reply.message = stringField(fields, QStringLiteral("error_description"));
    }
    return reply;
}

std::optional<RemoteConnector::Account> RemoteConnector::parseAccount(const QByteArray &body) {
    const QJsonObject fields = replyObject(body);
    const std::optional<QString> id = stringField(fields, QStringLiteral("id"));
    if (!id) {
        return std::nullopt;
    }
    return Account{*id, stringField(fields, QStringLiteral("email"))};
}

RemoteConnector::RemoteConnector(SecretStore &secrets, Preferences &preferences, DashboardEndpoint endpoint,
                                 RemoteConnectorTiming timing, QObject *parent)
    : QObject(parent), secrets_(secrets), preferences_(preferences), endpoint_(std::move(endpoint)), timing_(timing),
      allowTaskControl_(preferences.boolValue(QString::fromLatin1(kAllowTaskControlKey)).value_or(false)),
      heartbeat_(new QTimer(this)), reconnectTimer_(new QTimer(this)), tokenRefreshTimer_(new QTimer(this)) {
    // The timers are only made here; each starts when the channel needs it.
    heartbeat_->setInterval(timing_.heartbeat);
    QObject::connect(heartbeat_, &QTimer::timeout, this, &RemoteConnector::beat);
    reconnectTimer_->setSingleShot(true);
    reconnectTimer_->setInterval(timing_.reconnect);
    QObject::connect(reconnectTimer_, &QTimer::timeout, this, &RemoteConnector::reconnectTimerFired);
    tokenRefreshTimer_->setSingleShot(true);
    tokenRefreshTimer_->setInterval(timing_.tokenRefresh);
    QObject::connect(tokenRefreshTimer_, &QTimer::timeout, this, &RemoteConnector::refreshTimerFired);
    // The handlers capture `this`, so the socket must not outlive the connector's members. A lost
    // connection is passed on as broken, because no closing handshake is possible on it any more.
    socket_ =
        new RealtimeSocket({[this](const Frame &frame) { handle(frame); },
                            [this](qint64 bytes) {
                                log(QStringLiteral("message of %1 bytes dropped, over the limit of %2")
                                        .arg(bytes)
                                        .arg(RealtimeSocket::kMaxMessageBytes));
                            },
                            [this](const QString &description) { channelFailed(description, SocketEnd::broken); }},
                           this);
}

RemoteConnector::~RemoteConnector() {
    tearDownSocket();
    // Its thread ends before anything it could still call goes.
    delete std::exchange(socket_, nullptr);
}

// The preference is written even when the value stays the same, so a choice that equals the
// default is saved too; changed() is emitted just for a real change.
void RemoteConnector::setAllowTaskControl(bool allow) {
    preferences_.setBool(QString::fromLatin1(kAllowTaskControlKey), allow);
    if (allowTaskControl_ == allow) {
        return;
    }
    allowTaskControl_ = allow;
    emit changed();
}

// The e-mail is compared without surrounding spaces and tabs, the password exactly as typed. The
// test comes before passwordAuth() checks the configuration, so the preview also opens when no
// dashboard is configured.
void RemoteConnector::signIn(const QString &email, const QString &password) {
    const QString preview = QString::fromLatin1(kPreviewWord);
    if (text::trimmedSpacesAndTabs(email) == preview && password == preview) {
        enterPreview();
        return;
    }
    passwordAuth(QStringLiteral("/auth/v1/token?grant_type=password"), email, password);
}

void RemoteConnector::passwordAuth(const QString &path, const QString &email, const QString &password) {
    const QString trimmedEmail = text::trimmedSpacesAndTabs(email);
    if (trimmedEmail.isEmpty() || password.isEmpty()) {
        return;
    }
    if (!isConfigured()) {
        setState(State::failed(QStringLiteral("Not configured")));
        return;
    }
    // Raising the number makes earlier requests stale: a reply begun under 3 finds 4 here and
    // returns without touching the account.
    const int generation = ++authGeneration_;
    // A refresh made stale by the line above returns before it clears this flag, so it is cleared
    // here; otherwise refreshAccessToken() would refuse to start from then on.
    refreshInFlight_ = false;
    setAuth({AuthState::Kind::sendingLink, {}});
    QNetworkReply *reply =
        postJson(path, {{QStringLiteral("email"), trimmedEmail}, {QStringLiteral("password"), password}});
    QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, generation, trimmedEmail] {
        reply->deleteLater();
        if (generation != authGeneration_) {
            return;
        }
        // This is for a missing HTTP answer. A refusal with an error status goes on to the parser,
        // so that the service's own message can be shown.
        if (!httpStatus(*reply)) {
            setState(State::failed(QStringLiteral("Could not reach the sign-in service")));
            setAuth({});
            log(QStringLiteral("auth network error: ") + reply->errorString());
            return;
        }
        const AuthReply answer = parseAuthReply(reply->readAll());
        if (answer.accessToken) {
            accessToken_ = *answer.accessToken;
            // Assigned even when the reply has none, so that the refresh token of an earlier
            // account does not stay beside the new access token.
            refreshToken_ = answer.refreshToken;
            // The sign-in is not complete yet: auth stays at sendingLink until the account's id is
            // known. The same generation is handed on, so a sign-out between the two requests
            // stops the second one as well.
            fetchUserAndFinish(generation);
        } else if (answer.accountCreated) {
            setAuth(AuthState::linkSent(trimmedEmail));
            log(QStringLiteral("account created. check email to confirm, then sign in"));
        } else {
            const QString message = answer.message.value_or(QStringLiteral("Login failed"));
            setState(State::failed(message));
            setAuth({});
            log(QStringLiteral("auth error: ") + message);
        }
    });
}

void RemoteConnector::fetchUserAndFinish(int generation) {
    if (!accessToken_) {
        return;
    }
    QNetworkRequest request(endpoint_.requestAddress(QStringLiteral("/auth/v1/user")));
    request.setRawHeader("apikey", endpoint_.clientKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + accessToken_->toUtf8());
    request.setTransferTimeout(kRequestTimeoutMs);
    QNetworkReply *reply = network().get(request);
    QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, generation] {
        reply->deleteLater();
        if (generation != authGeneration_) {
            return;
        }
        const std::optional<Account> account = parseAccount(reply->readAll());
        if (!httpStatus(*reply) || !account) {
            setState(State::failed(QStringLiteral("Could not verify the signed-in account")));
            setAuth({});
            log(QStringLiteral("account verification failed"));
            return;
        }
        // The order matters: persistSession() does nothing without a user id, and connect() comes
        // last, when token, user and room belong to the same account.
        userID_ = account->id;
        setRoomID(roomFor(account->id));
        const QString email = account->email.value_or(QStringLiteral("signed in"));
        setAuth(AuthState::signedIn(email));
        persistSession(email);
        log(QStringLiteral("signed in as ") + email);
        connect();
    });
}

void RemoteConnector::restoreSession() {
    const QString retiredKey = QString::fromLatin1(kRetiredSessionKey);
    // An old session is not carried over. The preference goes first, so the next start no longer
    // takes this branch and can read a session saved in the meantime.
    if (preferences_.contains(retiredKey)) {
        preferences_.remove(retiredKey);
        secrets_.remove(QString::fromLatin1(kSessionAccount), this, {});
        log(QStringLiteral("connector security updated. sign in again once"));
        return;
    }
    if (!isConfigured()) {
        qCInfo(lcRemote).noquote() << "Web dashboard not configured: set" << DashboardEndpoint::kBackendAddressKey
                                   << "(https) and" << DashboardEndpoint::kClientKeyKey << "in the preferences";
        setState(State::failed(QStringLiteral("Not configured")));
        return;
    }
    // A sign-in or sign-out while the store answers wins over the saved
    // session.
    const int generation = authGeneration_;
    secrets_.read(QString::fromLatin1(kSessionAccount), this, [this, generation](SecretReadResult result) {
        // A failed or empty read leaves the user signed out without a message.
        if (generation != authGeneration_ || result.status != SecretStatus::Done) {
            return;
        }
        const auto saved = parseSavedSession(result.secret);
        if (!saved) {
            return;
        }
        userID_ = saved->uid;
        // Kept, so that a refresh that could not reach the service is tried
        // again with it rather than connecting without a token.
        refreshToken_ = saved->refresh;
        setRoomID(roomFor(saved->uid));
        // The account shows as signed in before the service has confirmed it. If the service then
        // refuses the refresh token, refreshAccessToken() undoes this through signOut().
        setAuth(AuthState::signedIn(saved->email));
        refreshAccessToken(saved->refresh, saved->email);
    });
}

void RemoteConnector::refreshAccessToken(const QString &refreshToken, const QString &email) {
    if (refreshInFlight_) {
        return;
    }
    refreshInFlight_ = true;
    // The generation is read but not raised, because a refresh continues the current sign-in. A
    // sign-in, sign-out or preview started meanwhile makes its reply stale.
    const int generation = authGeneration_;
    QNetworkReply *reply =
        postJson(QStringLiteral("/auth/v1/token?grant_type=refresh_token"), {{"refresh_token", refreshToken}});
    QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, generation, refreshToken, email] {
        reply->deleteLater();
        if (generation != authGeneration_) {
            return;
        }
        // Cleared after the generation check on purpose: a stale reply must not clear the flag of
        // a refresh that a newer sign-in has started.
        refreshInFlight_ = false;
        const AuthReply answer = parseAuthReply(reply->readAll());
        const std::optional<int> status = httpStatus(*reply);
        // There are three outcomes. A token renews the session and connects; 400, 401 or 403 ends
        // it; anything else, such as 503 or no answer at all, keeps the refresh token and tries
        // again later.
        if (answer.accessToken) {
            accessToken_ = *answer.accessToken;
            // The service may replace the refresh token; when it sends none, the one just used
            // stays valid for the next round and is saved again.
            refreshToken_ = answer.refreshToken.value_or(refreshToken);
            persistSession(email);
            log(QStringLiteral("session refreshed"));
            connect();
        } else if (refusesTheToken(status)) {
            // This resets refreshToken_, which the caller may have passed in by reference; the
            // lambda works on its own copies of the token and e-mail.
            signOut();
            log(QStringLiteral("session expired. please sign in again"));
        } else {
            setState(State::failed(QStringLiteral("Could not refresh the connector session")));
            log(QStringLiteral("session refresh unavailable, retrying"));
            scheduleReconnect();
        }
    });
}

// Stopping first restarts the full interval, 45 minutes by default. The timer is single-shot, so
// each further refresh needs another call, and without a refresh token it stays stopped.
void RemoteConnector::scheduleTokenRefresh() {
    tokenRefreshTimer_->stop();
    if (refreshToken_) {
        tokenRefreshTimer_->start();
    }
}

void RemoteConnector::refreshTimerFired() {
    // The account may have changed since the timer was started; without a signed-in user and a
    // token there is nothing to renew.
    if (!refreshToken_ || auth_.kind != AuthState::Kind::signedIn) {
        return;
    }
    // The channel closes while the token is renewed; the renewed token opens
    // it again.
    tearDownSocket();
    setState({State::Kind::connecting, {}});
    refreshAccessToken(*refreshToken_, auth_.email);
}

// Replaces a real account by the preview user without any request. The tokens and the saved
// session are deleted, so the next start does not return to the earlier account. Task control is
// switched off through its setter, which saves that too: it remains off after the preview until
// the user turns it on again.
void RemoteConnector::enterPreview() {
    ++authGeneration_;
    refreshInFlight_ = false;
    accessToken_.reset();
    refreshToken_.reset();
    secrets_.remove(QString::fromLatin1(kSessionAccount), this, {});
    userID_ = QString::fromLatin1(kPreviewWord);
    setRoomID(roomFor(*userID_));
    setAllowTaskControl(false);
    setAuth(AuthState::signedIn(QString::fromLatin1(kPreviewWord)));
    setState({});
    log(QStringLiteral("kelp is a local website preview. no data from this computer is shared"));
}

// Needs both an access token and a user id, though the access token itself is not saved; the next
// start obtains a new one with the refresh token. Without an e-mail argument the signed-in
// account's is used. All values are strings, as parseSavedSession() demands.
void RemoteConnector::persistSession(const std::optional<QString> &email) {
    if (!accessToken_ || !userID_) {
        return;
    }
    QJsonObject record{{QStringLiteral("uid"), *userID_}};
    if (refreshToken_) {
        record.insert(QStringLiteral("refresh"), *refreshToken_);
    }
    if (email) {
        record.insert(QStringLiteral("email"), *email);
    } else if (auth_.kind == AuthState::Kind::signedIn) {
        record.insert(QStringLiteral("email"), auth_.email);
    }
    // If the retired key were still there, the next restoreSession() would delete the session
    // stored here and ask for a new sign-in.
    preferences_.remove(QString::fromLatin1(kRetiredSessionKey));
    secrets_.store(QString::fromLatin1(kSessionAccount), QJsonDocument(record).toJson(QJsonDocument::Compact), this,
                   [this](SecretStatus status) {
                       // A failed save does not end the session: it goes on with the tokens in
                       // memory, and the feed tells the user.
                       if (status != SecretStatus::Done) {
                           log(QStringLiteral("could not securely save connector session"));
                       }
                   });
}

// The generation is raised first, so an outstanding sign-in or refresh cannot bring the account
// back after it has been cleared. A refresh dropped that way will not reset refreshInFlight_,
// which is why it is reset here.
void RemoteConnector::signOut() {
    ++authGeneration_;
    refreshInFlight_ = false;
    disconnect();
    accessToken_.reset();
    refreshToken_.reset();
    userID_.reset();
    setRoomID(QString());
    preferences_.remove(QString::fromLatin1(kRetiredSessionKey));
    secrets_.remove(QString::fromLatin1(kSessionAccount), this, {});
    setAuth(AuthState());
}

// A letter under endless combining marks is cut too, then inside that one
// character.
QString RemoteConnector::feedLine(const QString &text) {
    constexpr int characters = kFeedLineCharacters;
    constexpr qsizetype units = qsizetype(characters) * 4;
    // The text is returned whole when its first 500 characters are all of it and it has at most
    // 2,000 UTF-16 units. Both tests are needed, since 500 characters with many combining marks
    // can be far longer.
    if (text::firstCharacters(text, characters).size() == text.size() && text.size() <= units) {
        return text;
    }
    // One character less than the limit leaves room for the ellipsis: 499 + 1 = 500.
    QStringView kept = text::firstCharacters(text, characters - 1);
    // Exactly 2,000 units are cut as well, because the ellipsis adds one and would make 2,001. The
    // cut falls on a character boundary, so no surrogate pair or combined letter is split.
    if (kept.size() >= units) {
        kept = kept.first(text::characterBoundaryBefore(kept, units));
    }
    return kept.toString() + QChar(0x2026);
}

void RemoteConnector::log(const QString &text, ConnectorServer::Entry::Kind kind) {
    feed_.append({QUuid::createUuid(), feedLine(text), kind});
    // The oldest entries go first: with a limit of 200, the 201st entry removes the one at index
    // 0.
    if (feed_.size() > kFeedLimit) {
        feed_.remove(0, feed_.size() - kFeedLimit);
    }
    emit changed();
}

QNetworkAccessManager &RemoteConnector::network() {
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
    }
    return *network_;
}

// The caller owns the reply and releases it with deleteLater() in its finished handler. A transfer
// that stalls for 60 seconds is aborted by Qt, which still emits finished, so that handler runs
// and a hanging refresh does not block later ones.
QNetworkReply *RemoteConnector::postJson(const QString &path, const QJsonObject &body) {
    QNetworkRequest request(endpoint_.requestAddress(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("apikey", endpoint_.clientKey.toUtf8());
    request.setTransferTimeout(kRequestTimeoutMs);
    return network().post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void RemoteConnector::setState(const State &state) {
    // The comparison includes the message, so a second failure with a different text is still
    // announced while an identical one is not.
    if (state_ == state) {
        return;
    }
    state_ = state;
    emit changed();
}

void RemoteConnector::setAuth(const AuthState &auth) {
    if (auth_ == auth) {
        return;
    }
    auth_ = auth;
    emit changed();
}

void RemoteConnector::setRoomID(const QString &roomID) {
    if (roomID_ == roomID) {
        return;
    }
    roomID_ = roomID;
    emit changed();
}

bool RemoteConnector::isPreview() const {
    // A user id that is not set compares unequal to the word, so this is false while signed out.
    return userID_ == QString::fromLatin1(kPreviewWord);
}

} // namespace korvane
