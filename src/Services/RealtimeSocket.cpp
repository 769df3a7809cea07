#include "Services/RealtimeSocket.h"

#include <QStringList>
#include <QTimer>
#include <QWebSocket>

namespace korvane {

// Lives on the socket thread and owns the connection's socket. It reports
// to the owner only by posting to it: the owner outlives the thread, since
// it waits for the thread to end before it goes.
class RealtimeSocket::Side : public QObject {
public:
    Side(RealtimeSocket &owner, int connection) : owner_(&owner), connection_(connection) {}

    void open(const QUrl &address) {
        socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        socket_->setMaxAllowedIncomingMessageSize(quint64(kMaxBufferedBytes));
        socket_->setMaxAllowedIncomingFrameSize(quint64(kMaxBufferedBytes));
        connect(socket_, &QWebSocket::connected, this, &Side::flush);
        connect(socket_, &QWebSocket::textMessageReceived, this, &Side::take);
        connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                [this] { lost(socket_->errorString()); });
        connect(socket_, &QWebSocket::disconnected, this, [this] {
            const QString reason = socket_->closeReason();
            lost(reason.isEmpty() ? QStringLiteral("The realtime connection closed") : reason);
        });
        socket_->open(address);
    }

    void send(const QString &text) {
        if (socket_->state() == QAbstractSocket::ConnectedState) {
            socket_->sendTextMessage(text);
        } else {
            pending_.append(text);
        }
    }

    // Only an open connection gets a closing handshake; one that broke or
    // is still opening is simply dropped. Either way this side goes.
    void close(End end) {
        pending_.clear();
        QObject::disconnect(socket_, nullptr, this, nullptr);
        if (end == End::broken || socket_->state() != QAbstractSocket::ConnectedState) {
            socket_->abort();
            deleteLater();
            return;
        }
        connect(socket_, &QWebSocket::disconnected, this, &QObject::deleteLater);
        QTimer::singleShot(kCloseGraceMs, this, &QObject::deleteLater);
        socket_->close(QWebSocketProtocol::CloseCodeGoingAway);
    }

private:
    void flush() {
        for (const QString &text : std::exchange(pending_, {})) {
            socket_->sendTextMessage(text);
        }
    }

    void take(const QString &message) {
        // Every UTF-16 unit is at least one UTF-8 byte and at most three, so
        // only a message near the limit needs counting.
        const qint64 units = message.size();
        const qint64 bytes = units * 3 <= kMaxMessageBytes ? units : utf8Size(message);
        if (bytes > kMaxMessageBytes) {
            report({Arrival::Kind::dropped, {}, bytes, {}});
        } else if (std::optional<RemoteConnector::Frame> frame = RemoteConnector::parseFrame(message)) {
            report({Arrival::Kind::frame, std::move(*frame), 0, {}});
        }
    }

    void lost(const QString &description) {
        if (!std::exchange(lostReported_, true)) {
            report({Arrival::Kind::lost, {}, 0, description});
        }
    }

    void report(Arrival arrival) {
        QMetaObject::invokeMethod(
            owner_,
            [owner = owner_, connection = connection_, arrival = std::move(arrival)] {
                owner->arrived(connection, arrival);
            },
            Qt::QueuedConnection);
    }

    RealtimeSocket *const owner_;
    const int connection_;
    QWebSocket *socket_ = nullptr;
    QStringList pending_;
    bool lostReported_ = false;
};

RealtimeSocket::RealtimeSocket(Handlers handlers, QObject *parent) : QObject(parent), handlers_(std::move(handlers)) {
    thread_.setObjectName(QStringLiteral("realtime socket"));
    threadContext_.moveToThread(&thread_);
}

RealtimeSocket::~RealtimeSocket() {
    if (!thread_.isRunning()) {
        return;
    }
    // The open connection is let go as on close(), and the thread ends once
    // everything handed to it before has run; sides still closing go with
    // it.
    close(End::goingAway);
    QMetaObject::invokeMethod(
        &threadContext_, [this] { thread_.quit(); }, Qt::QueuedConnection);
    thread_.wait();
}

void RealtimeSocket::open(const QUrl &address) {
    if (open_) {
        return;
    }
    if (!thread_.isRunning()) {
        thread_.start();
    }
    open_ = true;
    ready_.clear();
    side_ = new Side(*this, ++connection_);
    side_->moveToThread(&thread_);
    // A side still there when the thread ends goes with it.
    QObject::connect(&thread_, &QThread::finished, side_, &QObject::deleteLater);
    QMetaObject::invokeMethod(
        side_, [side = side_, address] { side->open(address); }, Qt::QueuedConnection);
}

void RealtimeSocket::send(const QString &text) {
    if (!side_) {
        return;
    }
    QMetaObject::invokeMethod(
        side_, [side = side_, text] { side->send(text); }, Qt::QueuedConnection);
}

void RealtimeSocket::close(End end) {
    open_ = false;
    ready_.clear();
    ++connection_;
    // Nothing is posted to the side after this: it goes once it has closed.
    if (Side *side = std::exchange(side_, nullptr)) {
        QMetaObject::invokeMethod(
            side, [side, end] { side->close(end); }, Qt::QueuedConnection);
    }
}

void RealtimeSocket::arrived(int connection, const Arrival &arrival) {
    if (connection != connection_ || !open_) {
        return;
    }
    ready_.append(arrival);
    if (!deliveryScheduled_) {
        deliveryScheduled_ = true;
        QTimer::singleShot(0, this, &RealtimeSocket::deliverSome);
    }
}

void RealtimeSocket::deliverSome() {
    deliveryScheduled_ = false;
    const int connection = connection_;
    for (int handled = 0; handled < kFramesPerTurn && connection == connection_ && !ready_.isEmpty(); ++handled) {
        const Arrival arrival = ready_.takeFirst();
        switch (arrival.kind) {
        case Arrival::Kind::frame:
            handlers_.frame(arrival.frame);
            break;
        case Arrival::Kind::dropped:
            handlers_.dropped(arrival.bytes);
            break;
        case Arrival::Kind::lost:
            handlers_.lost(arrival.description);
            break;
        }
    }
    if (!ready_.isEmpty() && !deliveryScheduled_) {
        deliveryScheduled_ = true;
        QTimer::singleShot(0, this, &RealtimeSocket::deliverSome);
    }
}

qint64 RealtimeSocket::utf8Size(QStringView text) {
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3; // a lone surrogate goes out as U+FFFD
        }
    }
    return bytes;
}

} // namespace korvane
