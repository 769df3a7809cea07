#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebSocketServer>

class QWebSocket;

namespace korvane::test {

class LocalHttpServer;

// The realtime side of a dashboard backend, for tests: it takes the
// websocket upgrades of a LocalHttpServer (so both share one address), speaks
// the channel protocol's JSON frames, answers joins and heartbeats, sends what
// the test asks for to the newest connection, and records every frame it got.
class LocalRealtimeServer : public QObject {
    Q_OBJECT
public:
    enum class JoinAnswer { ok, refused, none };

    explicit LocalRealtimeServer(LocalHttpServer &http, QObject *parent = nullptr);
    ~LocalRealtimeServer() override;

    void setJoinAnswer(JoinAnswer answer) { joinAnswer_ = answer; }
    // A service gone silent without closing anything: frames are still
    // recorded, but neither joins nor heartbeats are answered.
    void setSilent(bool silent) { silent_ = silent; }

    int connectionCount() const { return connectionCount_; }
    bool hasOpenConnection() const;
    // The address each connection asked for, path and query included.
    QList<QUrl> requestUrls() const { return requestUrls_; }
    // The close code of each connection that ended, as the client gave it.
    QList<int> closeCodes() const { return closeCodes_; }

    // Every frame received, oldest first, over all connections.
    QList<QJsonObject> frames() const { return frames_; }
    QList<QJsonObject> framesWithEvent(const QString &event) const;
    // The application messages inside the broadcasts received.
    QList<QJsonObject> broadcastMessages() const;

    // To the newest connection.
    void sendFrame(const QJsonObject &frame);
    void sendEvent(const QString &event, const QJsonObject &payload = {});
    // An application message in the broadcast envelope.
    void sendBroadcast(const QJsonObject &message);
    // Cuts the connection without a closing handshake.
    void dropConnection();

private:
    void accept(QWebSocket *socket);
    void receive(QWebSocket *socket, const QString &text);

    QWebSocketServer server_;
    QPointer<QWebSocket> newest_;
    JoinAnswer joinAnswer_ = JoinAnswer::ok;
    bool silent_ = false;
    int connectionCount_ = 0;
    QList<QUrl> requestUrls_;
    QList<int> closeCodes_;
    QList<QJsonObject> frames_;
    QString topic_;
};

} // namespace korvane::test
