// The realtime side of the dashboard connector: one websocket to the
// backend's realtime service, the user's room joined over it, and the
// application messages exchanged in that room.
#include "Services/RemoteConnector.h"

#include "Services/JsonSupport.h"
#include "Services/RealtimeFrameReader.h"
#include "Services/Text.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

namespace korvane {

namespace {

using json::stringField;

// How long a torn-down socket may take to finish its closing handshake
// before it is dropped anyway.
constexpr int kCloseGraceMs = 5000;
constexpr int kRequestIdLimit = 120;
constexpr int kInstructionLimit = 4000;

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

QString compactText(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

QString RemoteConnector::ControlAction::wireName() const {
    switch (kind) {
    case Kind::startTask:
        return QStringLiteral("task_start");
    case Kind::instruct:
        return QStringLiteral("brain_instruct");
    case Kind::spawnTerminal:
        return QStringLiteral("terminal_spawn");
    case Kind::requestStatus:
        break;
    }
    return QStringLiteral("status_request");
}

bool RemoteConnector::isReconnectPending() const {
    return reconnectTimer_->isActive();
}

QString RemoteConnector::topic() const {
    return QStringLiteral("realtime:") + roomID_;
}

void RemoteConnector::connect() {
    if (socket_) {
        return;
    }
    if (auth_.kind != AuthState::Kind::signedIn || roomID_.isEmpty()) {
        setState(State::failed(QStringLiteral("Sign in first")));
        return;
    }
    if (isPreview()) {
        // The preview opens no socket.
        setState({});
        return;
    }
    const std::optional<QUrl> address = endpoint_.realtimeAddress();
    if (!address) {
        setState(State::failed(QStringLiteral("Not configured")));
        return;
    }
    manualDisconnect_ = false;
    reconnectTimer_->stop();
    setState({State::Kind::connecting, {}});

    // A new socket each time: the previous one's signals were cut when it
    // was torn down, so nothing it reports late reaches this connector.
    socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    QWebSocket *socket = socket_;
    QObject::connect(socket, &QWebSocket::connected, this, &RemoteConnector::flushPendingFrames);
    const int generation = ++socketGeneration_;
    reader_ = new RealtimeFrameReader(
        *socket,
        [this, generation](const Frame &frame) {
            if (generation == socketGeneration_) {
                handle(frame);
            }
        },
        [this](qint64 bytes) {
            log(QStringLiteral("message of %1 bytes dropped, over the limit of %2")
                    .arg(bytes)
                    .arg(RealtimeFrameReader::kMaxMessageBytes));
        },
        this);
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, socket] { channelFailed(socket->errorString(), SocketEnd::broken); });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        const QString reason = socket->closeReason();
        channelFailed(reason.isEmpty() ? QStringLiteral("The realtime connection closed") : reason, SocketEnd::broken);
    });
    socket->open(*address);

    joinChannel();
    heartbeat_->start();
    scheduleTokenRefresh();
}

void RemoteConnector::joinChannel() {
    QJsonObject payload{{"config", QJsonObject{{"broadcast", QJsonObject{{"self", false}}},
                                               {"presence", QJsonObject{{"key", ""}}},
                                               {"private", true}}}};
    if (accessToken_) {
        payload.insert(QStringLiteral("access_token"), *accessToken_);
    }
    sendPhoenix(topic(), QStringLiteral("phx_join"), payload);
}

void RemoteConnector::sendPhoenix(const QString &topic, const QString &event, const QJsonObject &payload) {
    const QString ref = QString::number(++ref_);
    QJsonValue joinRef = QJsonValue::Null;
    if (event == QLatin1String("phx_join")) {
        joinRef_ = ref;
        joinRef = ref;
    } else if (event != QLatin1String("heartbeat") && joinRef_) {
        joinRef = *joinRef_;
    }
    if (!socket_) {
        return;
    }
    const QString frame =
        compactText({{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}, {"join_ref", joinRef}});
    if (socket_->state() == QAbstractSocket::ConnectedState) {
        socket_->sendTextMessage(frame);
    } else {
        pendingFrames_.append(frame);
    }
}

void RemoteConnector::flushPendingFrames() {
    for (const QString &frame : std::exchange(pendingFrames_, {})) {
        if (!socket_) {
            return;
        }
        socket_->sendTextMessage(frame);
    }
}

std::optional<RemoteConnector::Frame> RemoteConnector::parseFrame(const QString &frameText) {
    const QJsonDocument document = QJsonDocument::fromJson(frameText.toUtf8());
    const std::optional<QString> event = stringField(document.object(), QStringLiteral("event"));
    if (!document.isObject() || !event) {
        return std::nullopt;
    }
    return Frame{*event, document.object().value(QStringLiteral("payload"))};
}

void RemoteConnector::handle(const Frame &frame) {
    const QString &event = frame.event;
    const QJsonValue &payload = frame.payload;
    if (event == QLatin1String("phx_error")) {
        channelFailed(QStringLiteral("Realtime channel error"));
    } else if (event == QLatin1String("phx_close")) {
        channelFailed(QStringLiteral("Realtime channel closed"));
    } else if (event == QLatin1String("phx_reply")) {
        // The first reply after the join decides it, whichever frame it
        // answers; later ones answer heartbeats.
        if (joined_) {
            return;
        }
        if (payload.toObject().value(QStringLiteral("status")) == QLatin1String("ok")) {
            joined_ = true;
            setState({State::Kind::joined, {}});
            log(QStringLiteral("joined room ") + roomID_);
        } else {
            channelFailed(QStringLiteral("Realtime authorization failed"));
        }
    } else if (event == QLatin1String("broadcast")) {
        handleAppMessage(payload.toObject().value(QStringLiteral("payload")).toObject());
    }
}

void RemoteConnector::handleAppMessage(const QJsonObject &message) {
    ++messageCount_;
    emit changed();
    const QString type = stringField(message, QStringLiteral("type")).value_or(QString());
    if (type == QLatin1String("ping")) {
        const QJsonValue t = message.contains(QStringLiteral("t")) ? message.value(QStringLiteral("t")) : QJsonValue(0);
        broadcast({{"type", "pong"}, {"t", t}, {"at", nowMs()}});
        return;
    }
    if (const std::optional<ControlAction> action = parseControlAction(message)) {
        answerControlAction(*action, message);
        return;
    }
    if (type == QLatin1String("command")) {
        log(QStringLiteral("legacy shell command rejected"));
        broadcast({{"type", "message"},
                   {"message", "Raw shell commands are no longer supported. Use the task controls in the dashboard."},
                   {"t", nowMs()}});
        return;
    }
    if (type == QLatin1String("pong")) {
        return;
    }
    log(QStringLiteral("in: ") + stringField(message, QStringLiteral("message")).value_or(compactText(message)),
        ConnectorServer::Entry::Kind::incoming);
}

std::optional<RemoteConnector::ControlAction> RemoteConnector::parseControlAction(const QJsonObject &message) {
    const std::optional<QString> type = stringField(message, QStringLiteral("type"));
    if (!type) {
        return std::nullopt;
    }
    if (*type == QLatin1String("status_request")) {
        return ControlAction{ControlAction::Kind::requestStatus, {}};
    }
    const std::optional<QString> instruction = stringField(message, QStringLiteral("instruction"));
    if (!instruction) {
        return std::nullopt;
    }
    const QString text = text::prefixCharacters(text::trimmedWhitespace(*instruction), kInstructionLimit);
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (*type == QLatin1String("task_start")) {
        return ControlAction{ControlAction::Kind::startTask, text};
    }
    if (*type == QLatin1String("brain_instruct")) {
        return ControlAction{ControlAction::Kind::instruct, text};
    }
    if (*type == QLatin1String("terminal_spawn")) {
        return ControlAction{ControlAction::Kind::spawnTerminal, text};
    }
    return std::nullopt;
}

void RemoteConnector::answerControlAction(const ControlAction &action, const QJsonObject &message) {
    const QString requestID =
        text::prefixCharacters(stringField(message, QStringLiteral("requestId")).value_or(QString()), kRequestIdLimit);
    ControlResult result;
    if (action.kind != ControlAction::Kind::requestStatus && isPreview()) {
        result = ControlResult::reject(
            QStringLiteral("Kelp mode is view-only. Sign in with your account to control Orvik."));
    } else if (action.kind != ControlAction::Kind::requestStatus && !allowTaskControl_) {
        result = ControlResult::reject(QStringLiteral("Web task control is disabled in Orvik."));
    } else if (onControlAction) {
        result = onControlAction(action);
    } else {
        result = ControlResult::reject(QStringLiteral("Orvik is not ready to handle web controls."));
    }
    if (!requestID.isEmpty()) {
        broadcast({{"type", "control_result"},
                   {"requestId", requestID},
                   {"action", action.wireName()},
                   {"ok", result.accepted},
                   {"message", result.message},
                   {"t", nowMs()}});
    }
    log(action.wireName() + QStringLiteral(": ") + result.message,
        result.accepted ? ConnectorServer::Entry::Kind::incoming : ConnectorServer::Entry::Kind::system);
}

void RemoteConnector::broadcast(const QJsonObject &message) {
    sendPhoenix(topic(), QStringLiteral("broadcast"), {{"type", "broadcast"}, {"event", "msg"}, {"payload", message}});
}

void RemoteConnector::channelFailed(const QString &description, SocketEnd end) {
    if (manualDisconnect_) {
        return;
    }
    tearDownSocket(end);
    setState(State::failed(description));
    log(QStringLiteral("connection lost, retrying"));
    scheduleReconnect();
}

void RemoteConnector::scheduleReconnect() {
    if (auth_.kind != AuthState::Kind::signedIn || manualDisconnect_ || reconnectTimer_->isActive()) {
        return;
    }
    reconnectTimer_->start();
}

void RemoteConnector::reconnectTimerFired() {
    if (auth_.kind != AuthState::Kind::signedIn || manualDisconnect_) {
        return;
    }
    if (refreshToken_) {
        // A successful refresh connects.
        refreshAccessToken(*refreshToken_, auth_.email);
    } else {
        connect();
    }
}

void RemoteConnector::tearDownSocket(SocketEnd end) {
    heartbeat_->stop();
    tokenRefreshTimer_->stop();
    pendingFrames_.clear();
    joined_ = false;
    joinRef_.reset();
    ++socketGeneration_;
    if (RealtimeFrameReader *reader = std::exchange(reader_, nullptr)) {
        reader->close();
        reader->deleteLater();
    }
    QWebSocket *socket = std::exchange(socket_, nullptr);
    if (!socket) {
        return;
    }
    QObject::disconnect(socket, nullptr, this, nullptr);
    // Only an open connection gets a closing handshake; one that broke or
    // is still opening is simply dropped.
    if (end == SocketEnd::broken || socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kCloseGraceMs, socket, &QObject::deleteLater);
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
}

void RemoteConnector::disconnect() {
    manualDisconnect_ = true;
    reconnectTimer_->stop();
    tearDownSocket();
    setState({});
    log(QStringLiteral("disconnected"));
}

void RemoteConnector::toggle() {
    if (state_.kind == State::Kind::joined || state_.kind == State::Kind::connecting) {
        disconnect();
    } else {
        connect();
    }
}

} // namespace korvane
