/*
 * Moves text messages through two queues: take() adds to unparsed_, a worker turns that batch into
 * frames, and parsed() adds them to ready_, from which deliverSome() feeds the handler. The queues
 * and flags have no lock, since the worker touches only its own batch and posts the result to the
 * application's main thread, where the reader must live.
 */
#include "Services/RealtimeFrameReader.h"

#include "Services/BackgroundWork.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

namespace korvane {

RealtimeFrameReader::RealtimeFrameReader(QWebSocket &socket, FrameHandler onFrame, DropHandler onDropped,
                                         QObject *parent)
    : QObject(parent), onFrame_(std::move(onFrame)), onDropped_(std::move(onDropped)) {
    socket.setMaxAllowedIncomingMessageSize(quint64(kMaxBufferedBytes));
    socket.setMaxAllowedIncomingFrameSize(quint64(kMaxBufferedBytes));
    connect(&socket, &QWebSocket::textMessageReceived, this, &RealtimeFrameReader::take);
}

RealtimeFrameReader::~RealtimeFrameReader() = default;

void RealtimeFrameReader::close() {
    closed_ = true;
    unparsed_.clear();
    ready_.clear();
}

qint64 RealtimeFrameReader::utf8Size(QStringView text) {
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

void RealtimeFrameReader::take(const QString &message) {
    if (closed_) {
        return;
    }
    // Every UTF-16 unit is at least one UTF-8 byte and at most three, so
    // only a message near the limit needs counting.
    const qint64 units = message.size();
    // Up to 349,525 units the triple is at most 1,048,575 and stays within the limit, so the unit
    // count serves without a scan.
    const qint64 bytes = units * 3 <= kMaxMessageBytes ? units : utf8Size(message);
    if (bytes > kMaxMessageBytes) {
        if (onDropped_) {
            onDropped_(bytes);
        }
        return;
    }
    unparsed_.append(message);
    // One batch at a time keeps arrival order; messages coming in meanwhile form the next batch.
    if (!parsing_) {
        startParsing();
    }
}

void RealtimeFrameReader::startParsing() {
    parsing_ = true;
    const QPointer<RealtimeFrameReader> guard(this);
    BackgroundWork::start([guard, batch = std::exchange(unparsed_, {})] {
        QList<RemoteConnector::Frame> frames;
        frames.reserve(batch.size());
        for (const QString &text : batch) {
            if (std::optional<RemoteConnector::Frame> frame = RemoteConnector::parseFrame(text)) {
                frames.append(std::move(*frame));
            }
        }
        // Posted to the application object because the reader may be gone by now; the guard is
        // tested only on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, frames = std::move(frames)] {
                if (guard) {
                    guard->parsed(frames);
                }
            },
            Qt::QueuedConnection);
    });
}

void RealtimeFrameReader::parsed(const QList<RemoteConnector::Frame> &frames) {
    parsing_ = false;
    if (closed_) {
        return;
    }
    ready_.append(frames);
    if (!unparsed_.isEmpty()) {
        startParsing();
    }
    if (!delivering_) {
        deliverSome();
    }
}

void RealtimeFrameReader::deliverSome() {
    delivering_ = true;
    // closed_ is tested again before each frame because the handler may call close().
    for (int handled = 0; handled < kFramesPerTurn && !ready_.isEmpty() && !closed_; ++handled) {
        onFrame_(ready_.takeFirst());
    }
    if (closed_ || ready_.isEmpty()) {
        delivering_ = false;
        return;
    }
    // delivering_ stays true until the queue is empty, so parsed() only appends meanwhile: 120
    // frames go out as 50, 50 and 20.
    QTimer::singleShot(0, this, &RealtimeFrameReader::deliverSome);
}

} // namespace korvane
