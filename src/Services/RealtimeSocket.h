#pragma once

#include "Services/RemoteConnector.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>

#include <functional>

namespace korvane {

// The websocket to the realtime service, run on a thread of its own: the
// socket reads, decodes and parses every message there, so a large message
// or a flood of small ones never holds up the window. A message over the
// size limit is dropped (the connection stays up); the frames of the others
// come back on the owner's thread in arrival order, a bounded number per
// turn of its event loop, and so does the end of the connection. Once a
// connection is closed nothing more of it is delivered, also of messages
// that were already under way.
//
// One connection at a time; each open() after a close() is a new one. The
// thread starts with the first connection and ends with this object, which
// waits for it (never for a closing handshake).
class RealtimeSocket : public QObject {
    Q_OBJECT
public:
    // The largest message taken, in UTF-8 bytes. The dashboard's requests
    // are a few kilobytes at most (an instruction is cut to 4,000 characters
    // and a request id to 120), so this leaves a wide margin.
    static constexpr qint64 kMaxMessageBytes = qint64(1) << 20;
    // What the socket itself buffers of one message before it gives up and
    // closes the connection: only a message this large costs a reconnect.
    static constexpr qint64 kMaxBufferedBytes = qint64(64) << 20;
    // Frames handled in one turn of the event loop before it gets a turn of
    // its own.
    static constexpr int kFramesPerTurn = 50;
    // How long a connection closed with a handshake may take to finish it
    // before it is dropped anyway.
    static constexpr int kCloseGraceMs = 5000;

    struct Handlers {
        // Each parsed frame; text that is no frame is left out.
        std::function<void(const RemoteConnector::Frame &)> frame;
        // Each message over the limit, with its size in UTF-8 bytes.
        std::function<void(qint64 bytes)> dropped;
        // The connection broke or the service closed it; once per
        // connection, after the frames that came before.
        std::function<void(const QString &description)> lost;
    };

    using End = RemoteConnector::SocketEnd;

    explicit RealtimeSocket(Handlers handlers, QObject *parent = nullptr);
    ~RealtimeSocket() override;

    // A connection is open or opening.
    bool isOpen() const { return open_; }
    // Opens a connection to `address`; nothing happens while one is open.
    void open(const QUrl &address);
    // Sends a text message; one sent while the connection is still opening
    // goes out once it is open.
    void send(const QString &text);
    // Ends the connection and every delivery of it; safe to call from
    // inside a handler.
    void close(End end);

    // The size of `text` in UTF-8 bytes.
    static qint64 utf8Size(QStringView text);

private:
    // The connection's side on the socket thread.
    class Side;

    // What a connection brought, in the order it came.
    struct Arrival {
        enum class Kind { frame, dropped, lost };
        Kind kind = Kind::frame;
        RemoteConnector::Frame frame;
        qint64 bytes = 0;
        QString description;
    };

    void arrived(int connection, const Arrival &arrival);
    void deliverSome();

    const Handlers handlers_;
    QThread thread_;
    // Lives on the thread, for work handed to the thread as a whole.
    QObject threadContext_;
    // The open connection's side; only ever posted to, never touched here.
    Side *side_ = nullptr;
    // Counts connections, so what one that is closed still sends is dropped.
    int connection_ = 0;
    bool open_ = false;
    bool deliveryScheduled_ = false;
    QList<Arrival> ready_;
};

} // namespace korvane
