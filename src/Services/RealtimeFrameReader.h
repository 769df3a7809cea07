#pragma once

#include "Services/RemoteConnector.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QWebSocket;

namespace korvane {

// Reads the text messages of one realtime socket without letting them hold
// up the window: a message over the size limit is dropped (the connection
// stays up), the others are parsed on a worker, and their frames come back
// in arrival order on the reader's thread, a bounded number per turn of the
// event loop. Once closed, nothing more is delivered, also of work that is
// still under way.
class RealtimeFrameReader : public QObject {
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

    using FrameHandler = std::function<void(const RemoteConnector::Frame &)>;
    using DropHandler = std::function<void(qint64 bytes)>;

    // Reads `socket`'s text messages; `onFrame` gets each parsed frame (text
    // that is no frame is left out), `onDropped` each message over the limit.
    RealtimeFrameReader(QWebSocket &socket, FrameHandler onFrame, DropHandler onDropped, QObject *parent = nullptr);
    ~RealtimeFrameReader() override;

    // Stops every delivery for good; safe to call from inside a handler.
    void close();

    // The size of `text` in UTF-8 bytes.
    static qint64 utf8Size(QStringView text);

private:
    void take(const QString &message);
    void startParsing();
    void parsed(const QList<RemoteConnector::Frame> &frames);
    void deliverSome();

    FrameHandler onFrame_;
    DropHandler onDropped_;
    bool closed_ = false;
    bool parsing_ = false;
    bool delivering_ = false;
    QStringList unparsed_;
    QList<RemoteConnector::Frame> ready_;
};

} // namespace korvane
