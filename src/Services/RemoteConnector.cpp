#include "Services/RemoteConnector.h"

#include "Services/Preferences.h"
#include "Services/SecretStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace korvane {

namespace {

constexpr int kRequestTimeoutMs = 60000;

// A reply body that is missing, not JSON or not an object reads as an
// object without any field.
QJsonObject replyObject(const QByteArray &body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object() : QJsonObject();
}

std::optional<QString> stringField(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

// The saved session: an object of string values holding at least the user
// id, the refresh token and the e-mail.
struct SavedSession {
    QString uid;
    QString refresh;
    QString email;
};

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

QString roomFor(const QString &userID) {
    return QStringLiteral("orvik:") + userID;
}

} // namespace

DashboardEndpoint DashboardEndpoint::fromPreferences(const Preferences &preferences) {
    DashboardEndpoint endpoint;
    endpoint.backendAddress =
        QUrl(preferences.stringValue(QString::fromLatin1(kBackendAddressKey)).value_or(QString()));
    endpoint.clientKey = preferences.stringValue(QString::fromLatin1(kClientKeyKey)).value_or(QString());
    return endpoint;
}

RemoteConnector::RemoteConnector(SecretStore &secrets, Preferences &preferences, DashboardEndpoint endpoint,
                                 QObject *parent)
    : QObject(parent), secrets_(secrets), preferences_(preferences), endpoint_(std::move(endpoint)) {}

RemoteConnector::~RemoteConnector() = default;

void RemoteConnector::restoreSession() {
    const QString retiredKey = QString::fromLatin1(kRetiredSessionKey);
    if (preferences_.contains(retiredKey)) {
        preferences_.remove(retiredKey);
        secrets_.remove(QString::fromLatin1(kSessionAccount), this, {});
        log(QStringLiteral("connector security updated. sign in again once"));
        return;
    }
    // A sign-in or sign-out while the store answers wins over the saved
    // session.
    const int generation = authGeneration_;
    secrets_.read(QString::fromLatin1(kSessionAccount), this, [this, generation](SecretReadResult result) {
        if (generation != authGeneration_ || result.status != SecretStatus::Done) {
            return;
        }
        const auto saved = parseSavedSession(result.secret);
        if (!saved) {
            return;
        }
        userID_ = saved->uid;
        setRoomID(roomFor(saved->uid));
        setAuth(AuthState::signedIn(saved->email));
        refreshAccessToken(saved->refresh, saved->email);
    });
}

void RemoteConnector::refreshAccessToken(const QString &refreshToken, const QString &email) {
    if (refreshInFlight_) {
        return;
    }
    refreshInFlight_ = true;
    const int generation = authGeneration_;
    QJsonObject body{{QStringLiteral("refresh_token"), refreshToken}};
    QNetworkReply *reply = postJson(QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                    QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, refreshToken, email] {
        reply->deleteLater();
        if (generation != authGeneration_) {
            return;
        }
        refreshInFlight_ = false;
        const QJsonObject fields = replyObject(reply->readAll());
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (const auto access = stringField(fields, QStringLiteral("access_token"))) {
            accessToken_ = *access;
            refreshToken_ = stringField(fields, QStringLiteral("refresh_token")).value_or(refreshToken);
            persistSession(email);
            log(QStringLiteral("session refreshed"));
        } else if (status.isValid() && status.toInt() < 500) {
            // The service answered and refused the token: it will not take
            // it later either.
            signOut();
            log(QStringLiteral("session expired. please sign in again"));
        } else {
            setState(State::failed(QStringLiteral("Could not refresh the connector session")));
            log(QStringLiteral("session refresh unavailable, retrying"));
        }
    });
}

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
    preferences_.remove(QString::fromLatin1(kRetiredSessionKey));
    secrets_.store(QString::fromLatin1(kSessionAccount), QJsonDocument(record).toJson(QJsonDocument::Compact), this,
                   [this](SecretStatus status) {
                       if (status != SecretStatus::Done) {
                           log(QStringLiteral("could not securely save connector session"));
                       }
                   });
}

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

void RemoteConnector::disconnect() {
    manualDisconnect_ = true;
    joined_ = false;
    setState(State());
    log(QStringLiteral("disconnected"));
}

void RemoteConnector::log(const QString &text, ConnectorServer::Entry::Kind kind) {
    feed_.append({QUuid::createUuid(), text, kind});
    if (feed_.size() > kFeedLimit) {
        feed_.remove(0, feed_.size() - kFeedLimit);
    }
    emit changed();
}

QNetworkReply *RemoteConnector::postJson(const QString &path, const QByteArray &body) {
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
    }
    QNetworkRequest request(QUrl(endpoint_.backendAddress.toString(QUrl::StripTrailingSlash) + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("apikey", endpoint_.clientKey.toUtf8());
    request.setTransferTimeout(kRequestTimeoutMs);
    return network_->post(request, body);
}

void RemoteConnector::setState(const State &state) {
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

} // namespace korvane
