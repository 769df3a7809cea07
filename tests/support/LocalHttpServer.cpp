/*
 * Listens on a loopback port the system picks, gathers each request until its body is complete,
 * and sends back the handler's response before closing the connection. Everything is driven by
 * socket signals, so the event loop must run for a client to be answered. A websocket handshake
 * leaves this path unread when an upgrade handler is set, and a reply may be delayed, parked until
 * released or never sent.
 */
#include "support/LocalHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

namespace korvane::test {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

struct RequestHead {
    HttpRequest request;
    qsizetype bodyStart = 0;
};

// The request line and headers, once they have all arrived.
std::optional<RequestHead> parseHead(const QByteArray &bytes) {
    const qsizetype headerEnd = bytes.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return std::nullopt;
    }
    RequestHead head;
    head.bodyStart = headerEnd + 4;
    // Splitting at the line feed leaves a carriage return on the lines, which trimmed() removes. A
    // short request line gives an empty method or target instead of failing.
    const QList<QByteArray> lines = bytes.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    head.request.method = requestLine.value(0);
    head.request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            head.request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
    }
    return head;
}

bool asksForUpgrade(const HttpRequest &request) {
    return request.headers.value("upgrade").toLower() == "websocket";
}

} // namespace

LocalHttpServer::LocalHttpServer(Handler handler, QObject *parent) : QObject(parent), handler_(std::move(handler)) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            ++connections_;
            serve(socket);
        }
    });
    server_.listen(QHostAddress::LocalHost, 0);
    // Remembered because a closed server no longer reports its port, and resumeListening must
    // return to the same one.
    port_ = server_.serverPort();
}

QString LocalHttpServer::baseAddress() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

bool LocalHttpServer::resumeListening() {
    return server_.isListening() || server_.listen(QHostAddress::LocalHost, port_);
}

void LocalHttpServer::releaseHeldReplies() {
    // Emptying the list first means a reply held from here on waits for the next release.
    const QList<HeldReply> replies = std::exchange(held_, {});
    for (const HeldReply &reply : replies) {
        // The pointer is null once the client's socket has been deleted.
        if (reply.socket) {
            answer(reply.socket, reply.response);
        }
    }
}

void LocalHttpServer::answer(QTcpSocket *socket, const HttpResponse &response) {
    const QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) +
                             "\r\nContent-Type: " + response.contentType +
                             "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                             "\r\nConnection: close\r\n\r\n" + response.body;
    const auto send = [socket, reply] {
        socket->write(reply);
        socket->disconnectFromHost();
    };
    // A negative delay, as kHold is, matches neither branch, so nothing is written and the
    // connection stays open.
    if (response.delayMs == 0) {
        send();
    } else if (response.delayMs > 0) {
        // Bound to the socket: a client that gave up meanwhile gets nothing.
        QTimer::singleShot(response.delayMs, socket, send);
    }
}

void LocalHttpServer::serve(QTcpSocket *socket) {
    // Both are shared with the read handler, which outlives this call: the buffer collects a
    // request across reads, and the connection lets the handler detach itself.
    auto buffer = std::make_shared<QByteArray>();
    auto readConnection = std::make_shared<QMetaObject::Connection>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    *readConnection = connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, readConnection] {
        if (buffer->isEmpty()) {
            // The head is only peeked at until it is known not to be an
            // upgrade, so a handshake reaches its own server unread.
            const std::optional<RequestHead> head = parseHead(socket->peek(socket->bytesAvailable()));
            if (!head) {
                return;
            }
            if (upgradeHandler_ && asksForUpgrade(head->request)) {
                // The socket now belongs to the upgrade handler, so this server must neither read
                // its bytes nor delete it on disconnect.
                QObject::disconnect(*readConnection);
                QObject::disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                upgradeHandler_(socket);
                return;
            }
        }
        buffer->append(socket->readAll());
        std::optional<RequestHead> head = parseHead(*buffer);
        if (!head) {
            return;
        }
        const qsizetype length = head->request.headers.value("content-length", "0").toLongLong();
        // Wait for the rest of the body: with bodyStart 60 and a content length of 10, nothing
        // happens before 70 bytes are in. Without that header the length is 0 and the head alone
        // completes the request.
        if (buffer->size() < head->bodyStart + length) {
            return;
        }
        head->request.body = buffer->mid(head->bodyStart, length);
        buffer->remove(0, head->bodyStart + length);
        requests_.append(head->request);
        const HttpResponse response = handler_ ? handler_(head->request) : HttpResponse{404, {}};
        if (holding_) {
            held_.append({socket, response});
        } else {
            answer(socket, response);
        }
    });
}

} // namespace korvane::test
