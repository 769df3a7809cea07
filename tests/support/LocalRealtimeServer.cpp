/*
 * Plays the server end of a websocket channel protocol for tests. Sockets arrive through the HTTP
 * server's upgrade handler, go through the handshake in server_, which never listens on a port
 * itself, and reach accept(), which wires each one to receive(). Replies to joins and heartbeats
 * go back on the socket that asked, while what a test sends goes through sendFrame() to the newest
 * connection. The topic of the latest join is kept and stamped on later events, so a test should
 * let the client join before it calls sendEvent() or sendBroadcast().
 */
#include "support/LocalRealtimeServer.h"

#include "support/LocalHttpServer.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QWebSocket>

namespace korvane::test {

LocalRealtimeServer::LocalRealtimeServer(LocalHttpServer &http, QObject *parent)
    : QObject(parent), server_(QStringLiteral("korvane-test-realtime"), QWebSocketServer::NonSecureMode) {
    // One signal may stand for several waiting sockets, so the loop drains the queue until
    // nextPendingConnection() returns null.
    connect(&server_, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = server_.nextPendingConnection()) {
            accept(socket);
        }
    });
    // QWebSocketServer parses the handshake itself, so the request bytes must still be unread in
    // the socket. The handler holds a plain pointer to this object, which must exist whenever an
    // upgrade is passed on.
    http.setUpgradeHandler([this](QTcpSocket *socket) {
        server_.handleConnection(socket);
        // The handshake arrived before the server was listening to the
        // socket: tell it there is something to read.
        if (socket->bytesAvailable() > 0) {
            emit socket->readyRead();
        }
    });
}

LocalRealtimeServer::~LocalRealtimeServer() = default;

bool LocalRealtimeServer::hasOpenConnection() const {
    // The state check covers the time between a disconnect and the deferred deletion, when newest_
    // is not null yet.
    return newest_ && newest_->state() == QAbstractSocket::ConnectedState;
}

QList<QJsonObject> LocalRealtimeServer::framesWithEvent(const QString &event) const {
    QList<QJsonObject> found;
    for (const QJsonObject &frame : frames_) {
        if (frame.value(QStringLiteral("event")).toString() == event) {
            found.append(frame);
        }
    }
    return found;
}

QList<QJsonObject> LocalRealtimeServer::broadcastMessages() const {
    QList<QJsonObject> messages;
    for (const QJsonObject &frame : framesWithEvent(QStringLiteral("broadcast"))) {
        // The outer payload is the broadcast envelope and the inner one the message:
        // {"event":"broadcast","payload":{"event":"msg","payload":{"a":1}}} yields {"a":1}. A
        // missing level yields an empty object, so the list keeps one entry per broadcast frame.
        messages.append(frame.value(QStringLiteral("payload")).toObject().value(QStringLiteral("payload")).toObject());
    }
    return messages;
}

void LocalRealtimeServer::sendFrame(const QJsonObject &frame) {
    // Without a connection the frame is dropped silently.
    if (newest_) {
        newest_->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }
}

void LocalRealtimeServer::sendEvent(const QString &event, const QJsonObject &payload) {
    sendFrame({{"topic", topic_}, {"event", event}, {"payload", payload}, {"ref", QJsonValue::Null}});
}

void LocalRealtimeServer::sendBroadcast(const QJsonObject &message) {
    sendEvent(QStringLiteral("broadcast"), {{"type", "broadcast"}, {"event", "msg"}, {"payload", message}});
}

void LocalRealtimeServer::dropConnection() {
    if (newest_) {
        newest_->abort();
    }
}

void LocalRealtimeServer::accept(QWebSocket *socket) {
    ++connectionCount_;
    requestUrls_.append(socket->requestUrl());
    newest_ = socket;
    socket->setParent(this);
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &text) { receive(socket, text); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        closeCodes_.append(socket->closeCode());
        // Deferred, because the socket is still emitting this signal. The deletion also clears
        // newest_ if it points here.
        socket->deleteLater();
    });
}

void LocalRealtimeServer::receive(QWebSocket *socket, const QString &text) {
    // Text that is not a JSON object becomes an empty frame, which is recorded but gets no reply.
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    frames_.append(frame);
    if (silent_) {
        return;
    }
    const QString event = frame.value(QStringLiteral("event")).toString();
    QString status;
    if (event == QLatin1String("phx_join")) {
        // Stored before the answer is chosen, so a refused or unanswered join sets the topic too.
        topic_ = frame.value(QStringLiteral("topic")).toString();
        if (joinAnswer_ == JoinAnswer::none) {
            return;
        }
        status = joinAnswer_ == JoinAnswer::ok ? QStringLiteral("ok") : QStringLiteral("error");
    } else if (event == QLatin1String("heartbeat")) {
        status = QStringLiteral("ok");
    } else {
        return;
    }
    // Echoing ref and join_ref lets the client match the reply to its request. A key absent from
    // the request is undefined here, and QJsonObject then leaves it out.
    const QJsonObject reply{{"topic", frame.value(QStringLiteral("topic"))},
                            {"event", "phx_reply"},
                            {"payload", QJsonObject{{"status", status}, {"response", QJsonObject()}}},
                            {"ref", frame.value(QStringLiteral("ref"))},
                            {"join_ref", frame.value(QStringLiteral("join_ref"))}};
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
}

} // namespace korvane::test
