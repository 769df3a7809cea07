// The realtime side of the dashboard connector: one websocket to the
// backend's realtime service, the user's room joined over it, and the
// application messages exchanged in that room.
#include "Services/RemoteConnector.h"

#include "Services/JsonSupport.h"
#include "Services/RealtimeSocket.h"
#include "Services/Text.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimer>

namespace korvane {

namespace {

using json::stringField;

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
    // A status request leaves the switch by its break and gets its name here, as would a value
    // outside the enum.
    return QStringLiteral("status_request");
}

bool RemoteConnector::isReconnectPending() const {
    return reconnectTimer_->isActive();
}

QString RemoteConnector::topic() const {
    return QStringLiteral("realtime:") + roomID_;
}

void RemoteConnector::connect() {
    if (socket_->isOpen()) {
        return;
    }
    // A missing sign-in, room or address fails without scheduling a retry, since waiting would not
    // supply what is missing.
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
    // Lifts the flag left by disconnect(). While it is set, channelFailed() and
    // scheduleReconnect() return early, so a later drop of this connection would go unnoticed.
    manualDisconnect_ = false;
    // A retry still waiting would otherwise fire in the middle of this attempt.
    reconnectTimer_->stop();
    setState({State::Kind::connecting, {}});

    socket_->open(*address);
    // sendPhoenix() drops frames while the socket is not open, so the join has to come after
    // open() and counts on isOpen() being true by then.
    joinChannel();
    heartbeat_->start();
    scheduleTokenRefresh();
}

void RemoteConnector::joinChannel() {
    // Setting self to false asks not to hear our own broadcasts back; handleAppMessage() would
    // count an echoed reply as incoming.
    QJsonObject payload{{"config", QJsonObject{{"broadcast", QJsonObject{{"self", false}}},
                                               {"presence", QJsonObject{{"key", ""}}},
                                               {"private", true}}}};
    if (accessToken_) {
        payload.insert(QStringLiteral("access_token"), *accessToken_);
    }
    sendPhoenix(topic(), QStringLiteral("phx_join"), payload);
}

void RemoteConnector::sendPhoenix(const QString &topic, const QString &event, const QJsonObject &payload) {
    // Each frame takes the next number, and frames of the channel also carry the number of its
    // join. With ref_ at 4, a join goes out with ref and join_ref 5, a following broadcast with
    // ref 6 and join_ref 5, and a heartbeat with ref 7 and a null join_ref.
    const QString ref = QString::number(++ref_);
    QJsonValue joinRef = QJsonValue::Null;
    if (event == QLatin1String("phx_join")) {
        joinRef_ = ref;
        joinRef = ref;
    } else if (event != QLatin1String("heartbeat") && joinRef_) {
        joinRef = *joinRef_;
    }
    // A frame for a closed socket is dropped, not queued, though its number is already used up.
    if (!socket_->isOpen()) {
        return;
    }
    socket_->send(
        compactText({{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}, {"join_ref", joinRef}}));
}

void RemoteConnector::beat() {
    // A service that stopped answering without closing the socket (a
    // machine that slept, a dropped route) would otherwise look connected
    // for ever.
    if (heartbeatUnanswered_) {
        channelFailed(QStringLiteral("Realtime heartbeat unanswered"), SocketEnd::broken);
        return;
    }
    // Any phx_reply clears this in handle(). If none arrives, the next beat finds it still set and
    // fails the channel, so a silent link is noticed one heartbeat interval after the unanswered
    // frame.
    heartbeatUnanswered_ = true;
    sendPhoenix(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
}

// Works from the text alone and changes no connector state; handle() acts on the result. Text that
// is not JSON parses to an empty document, which has no event and so gives nullopt.
std::optional<RemoteConnector::Frame> RemoteConnector::parseFrame(const QString &frameText) {
    const QJsonDocument document = QJsonDocument::fromJson(frameText.toUtf8());
    const std::optional<QString> event = stringField(document.object(), QStringLiteral("event"));
    if (!document.isObject() || !event) {
        return std::nullopt;
    }
    Frame frame{*event, document.object().value(QStringLiteral("payload")), {}};
    if (frame.event == QLatin1String("broadcast")) {
        // The application message sits one level below the frame's payload, matching the envelope
        // broadcast() builds. If a level is missing, an empty object is read and ends up as the
        // feed line "in: {}".
        frame.message = readAppMessage(frame.payload.toObject().value(QStringLiteral("payload")).toObject());
    }
    return frame;
}

RemoteConnector::AppMessage RemoteConnector::readAppMessage(const QJsonObject &message) {
    AppMessage read;
    read.type = stringField(message, QStringLiteral("type")).value_or(QString());
    if (read.type == QLatin1String("ping")) {
        // The value is kept in whatever JSON type the sender used, because the pong hands it back
        // unchanged; a ping without one gets 0.
        read.t = message.contains(QStringLiteral("t")) ? message.value(QStringLiteral("t")) : QJsonValue(0);
        return read;
    }
    // A task_start with a blank instruction yields no action here, so it falls through and is
    // shown as an ordinary incoming line instead of being answered.
    read.action = parseControlAction(message);
    if (read.action) {
        read.requestID = text::prefixCharacters(stringField(message, QStringLiteral("requestId")).value_or(QString()),
                                                kRequestIdLimit);
        return read;
    }
    if (read.type == QLatin1String("command") || read.type == QLatin1String("pong")) {
        return read;
    }
    const std::optional<QString> text = stringField(message, QStringLiteral("message"));
    read.incomingLine = feedLine(QStringLiteral("in: ") + (text ? *text : compactText(message)));
    return read;
}

void RemoteConnector::handle(const Frame &frame) {
    const QString &event = frame.event;
    const QJsonValue &payload = frame.payload;
    if (event == QLatin1String("phx_error")) {
        channelFailed(QStringLiteral("Realtime channel error"));
    } else if (event == QLatin1String("phx_close")) {
        channelFailed(QStringLiteral("Realtime channel closed"));
    } else if (event == QLatin1String("phx_reply")) {
        // Replies are not matched to the heartbeat's ref: any reply proves the service is still
        // answering.
        heartbeatUnanswered_ = false;
        // The first reply after the join decides it, whichever frame it
        // answers; later ones answer heartbeats.
        if (joined_) {
            return;
        }
        // A missing status counts as a refusal too.
        if (payload.toObject().value(QStringLiteral("status")) == QLatin1String("ok")) {
            joined_ = true;
            setState({State::Kind::joined, {}});
            log(QStringLiteral("joined room ") + roomID_);
        } else {
            channelFailed(QStringLiteral("Realtime authorization failed"));
        }
    } else if (event == QLatin1String("broadcast")) {
        handleAppMessage(frame.message);
    }
}

void RemoteConnector::handleAppMessage(const AppMessage &message) {
    // Counted before the message is sorted, so pings and rejected commands are included.
    ++messageCount_;
    emit changed();
    if (message.type == QLatin1String("ping")) {
        broadcast({{"type", "pong"}, {"t", message.t}, {"at", nowMs()}});
        return;
    }
    if (message.action) {
        answerControlAction(*message.action, message.requestID);
        return;
    }
    if (message.type == QLatin1String("command")) {
        log(QStringLiteral("legacy shell command rejected"));
        broadcast({{"type", "message"},
                   {"message", "Raw shell commands are no longer supported. Use the task controls in the dashboard."},
                   {"t", nowMs()}});
        return;
    }
    if (message.type == QLatin1String("pong")) {
        return;
    }
    log(message.incomingLine, ConnectorServer::Entry::Kind::incoming);
}

std::optional<RemoteConnector::ControlAction> RemoteConnector::parseControlAction(const QJsonObject &message) {
    const std::optional<QString> type = stringField(message, QStringLiteral("type"));
    if (!type) {
        return std::nullopt;
    }
    // Tested before the instruction is read, because a status request needs none while the other
    // kinds are refused without one.
    if (*type == QLatin1String("status_request")) {
        return ControlAction{ControlAction::Kind::requestStatus, {}};
    }
    const std::optional<QString> instruction = stringField(message, QStringLiteral("instruction"));
    if (!instruction) {
        return std::nullopt;
    }
    // Trimming comes before cutting so that leading blanks do not use up the limit: 5 spaces
    // followed by 4000 letters keep all 4000 letters.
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

void RemoteConnector::answerControlAction(const ControlAction &action, const QString &requestID) {
    ControlResult result;
    // The order picks the message: in preview the sign-in hint wins even when task control is off
    // as well. Status requests skip both refusals but still need a handler.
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
    // Without an id the sender gets no reply, yet the action has already been handled and is still
    // logged below.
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
    // After disconnect() a late error or close from the service must neither replace the idle
    // state nor start a retry.
    if (manualDisconnect_) {
        return;
    }
    tearDownSocket(end);
    setState(State::failed(description));
    log(QStringLiteral("connection lost, retrying"));
    scheduleReconnect();
}

void RemoteConnector::scheduleReconnect() {
    // A running timer is left alone, since starting it again would push the retry further back.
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

// Shared by failures and disconnect(). It clears what belongs to one connection: a leftover
// joined_ would make handle() ignore the next join's reply, and a leftover heartbeatUnanswered_
// would fail the new connection on its first beat. The reconnect timer is left to the callers.
void RemoteConnector::tearDownSocket(SocketEnd end) {
    heartbeat_->stop();
    tokenRefreshTimer_->stop();
    joined_ = false;
    heartbeatUnanswered_ = false;
    joinRef_.reset();
    if (socket_->isOpen()) {
        socket_->close(end);
    }
}

void RemoteConnector::disconnect() {
    // Set before the teardown, so that a failure reported while the socket closes is ignored by
    // channelFailed().
    manualDisconnect_ = true;
    reconnectTimer_->stop();
    tearDownSocket();
    setState({});
    log(QStringLiteral("disconnected"));
}

void RemoteConnector::toggle() {
    // In the failed state, even with a retry waiting, this connects at once rather than cancelling
    // the retry.
    if (state_.kind == State::Kind::joined || state_.kind == State::Kind::connecting) {
        disconnect();
    } else {
        connect();
    }
}

} // namespace korvane
