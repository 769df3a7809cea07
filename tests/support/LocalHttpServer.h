#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>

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
    QByteArray contentType = "application/json";
    // Milliseconds to hold the reply back, as a long poll does; kHold never
    // answers (the connection stays open until the client gives up).
    int delayMs = 0;

    static constexpr int kHold = -1;
};

// A tiny HTTP server on 127.0.0.1 that answers every request with what the
// test's handler returns, and keeps the requests it saw. Also counts raw
// connections, so a test can tell that nothing connected at all.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    explicit LocalHttpServer(Handler handler = {}, QObject *parent = nullptr);

    bool isListening() const { return server_.isListening(); }
    // "http://127.0.0.1:<port>".
    QString baseAddress() const;
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    int connectionCount() const { return connections_; }
    // While refusing, the port is closed, so connecting fails at once as it
    // does when the service is down; the address stays the same.
    void setRefusingConnections(bool refusing);
    QList<HttpRequest> requests() const { return requests_; }

private:
    void serve(class QTcpSocket *socket);

    QTcpServer server_;
    quint16 port_ = 0;
    Handler handler_;
    int connections_ = 0;
    QList<HttpRequest> requests_;
};

} // namespace korvane::test
