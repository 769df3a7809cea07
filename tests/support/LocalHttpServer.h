#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace korvane::test {

// One HTTP/1.1 request as the server received it.
struct HttpRequest {
    QByteArray method;
    QByteArray target;                     // path and query, as sent
    QHash<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;
};

struct HttpResponse {
    int status = 200;
    QByteArray body;
    // Milliseconds to hold the reply back, as a long poll does; kHold never
    // answers (the connection stays open until the client gives up).
    int delayMs = 0;

    static constexpr int kHold = -1;
    QByteArray contentType = "application/json";
};

// A tiny HTTP server on 127.0.0.1 that answers every request with what the
// test's handler returns, and keeps the requests it saw. Also counts raw
// connections, so a test can tell that nothing connected at all.
//
// Replies can be held back and released later, so a test decides when a
// client sees its answer; and a connection that asks to be upgraded (a
// websocket handshake) can be handed, unread, to a server of another protocol
// on the same port.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;
    // Takes over a connection whose request asks for an upgrade; the
    // handshake is still unread in the socket.
    using UpgradeHandler = std::function<void(QTcpSocket *)>;

    explicit LocalHttpServer(Handler handler = {}, QObject *parent = nullptr);

    bool isListening() const { return server_.isListening(); }
    // "http://127.0.0.1:<port>".
    QString baseAddress() const;
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    void setUpgradeHandler(UpgradeHandler handler) { upgradeHandler_ = std::move(handler); }

    // A service that is down: connections are refused until it listens
    // again, on the same address.
    void stopListening() { server_.close(); }
    bool resumeListening();

    int connectionCount() const { return connections_; }
    QList<HttpRequest> requests() const { return requests_; }

    // While holding, each request is recorded and its answer decided at once,
    // but sent only by releaseHeldReplies(), oldest first.
    void setHoldingReplies(bool holding) { holding_ = holding; }
    int heldReplyCount() const { return int(held_.size()); }
    void releaseHeldReplies();

private:
    struct HeldReply {
        QPointer<QTcpSocket> socket;
        HttpResponse response;
    };

    void serve(QTcpSocket *socket);
    static void answer(QTcpSocket *socket, const HttpResponse &response);

    QTcpServer server_;
    quint16 port_ = 0;
    Handler handler_;
    UpgradeHandler upgradeHandler_;
    int connections_ = 0;
    QList<HttpRequest> requests_;
    bool holding_ = false;
    QList<HeldReply> held_;
};

} // namespace korvane::test
