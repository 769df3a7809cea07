#include "support/LocalHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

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
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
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
    port_ = server_.serverPort();
}

QString LocalHttpServer::baseAddress() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void LocalHttpServer::setRefusingConnections(bool refusing) {
    if (refusing) {
        server_.close();
    } else if (!server_.isListening()) {
        server_.listen(QHostAddress::LocalHost, port_);
    }
}

void LocalHttpServer::serve(QTcpSocket *socket) {
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        HttpRequest request;
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer->size() < headerEnd + 4 + length) {
            return;
        }
        request.body = buffer->mid(headerEnd + 4, length);
        buffer->remove(0, headerEnd + 4 + length);
        requests_.append(request);
        const HttpResponse response = handler_ ? handler_(request) : HttpResponse{404, {}};
        const QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                                 reasonPhrase(response.status) + "\r\nContent-Type: " + response.contentType +
                                 "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + response.body;
        const auto answer = [socket, reply] {
            socket->write(reply);
            socket->disconnectFromHost();
        };
        if (response.delayMs == 0) {
            answer();
        } else if (response.delayMs > 0) {
            // Bound to the socket: a client that gave up meanwhile gets
            // nothing.
            QTimer::singleShot(response.delayMs, socket, answer);
        }
    });
}

} // namespace korvane::test
