#include "Services/TelegramBridge.h"

#include "Services/BackgroundWork.h"
#include "Services/CharacterSpans.h"
#include "Services/DebugLog.h"
#include "Services/FirstUpdateIDScanner.h"
#include "Services/FormEncoding.h"
#include "Services/Preferences.h"
#include "Services/Text.h"
#include "Services/TokenSafeAddress.h"
#include "Services/WholeFile.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace korvane {

namespace {

// A picture to send is a screenshot, at most a few tens of megabytes; the
// file is read whole before it is made small enough to send.
constexpr qint64 kMaxPhotoSourceBytes = qint64(256) << 20;

// The kind of a transport failure, never the network layer's own text: that
// quotes the request address, and the address holds the token.
QString failureKind(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("connection closed");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("host not found");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("timeout");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("cancelled");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("TLS handshake failed");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("network unavailable");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("unusable address");
    default:
        return QStringLiteral("network error ") + QString::number(int(error));
    }
}

// Errors below this code belong to the connection or a proxy; above it the
// server answered with an HTTP error status, and its reply still counts.
constexpr int kFirstContentError = QNetworkReply::ContentAccessDenied;

void logFailure(const char *operation, const QString &kind) {
    appendDebugLogLine(QStringLiteral("telegram: %1 failed: %2").arg(QLatin1String(operation), kind));
}

// Removes a file when the last holder lets go of it, so that every way out
// of an upload (also a bridge destroyed halfway) leaves the file gone.
class FileRemoval {
public:
    explicit FileRemoval(QString path) : path_(std::move(path)) {}
    FileRemoval(const FileRemoval &) = delete;
    FileRemoval &operator=(const FileRemoval &) = delete;
    ~FileRemoval() {
        if (!path_.isEmpty()) {
            QFile::remove(path_);
        }
    }

private:
    QString path_;
};

} // namespace

std::optional<QString> TelegramBridge::apiBase(const Preferences &preferences) {
    const QString base =
        preferences.stringValue(QString::fromLatin1(kApiBaseKey)).value_or(QString::fromLatin1(kDefaultApiBase));
    if (!isTokenSafeAddress(QUrl(base))) {
        return std::nullopt;
    }
    return base;
}

TelegramBridge::TelegramBridge(const QString &token, const QString &apiBase, Timing timing, QObject *parent)
    : QObject(parent), token_(token), apiBase_(apiBase), timing_(timing) {}

TelegramBridge::~TelegramBridge() = default;

void TelegramBridge::drainBacklog(DrainCompletion done) {
    drain(QStringLiteral("getUpdates"), std::move(done));
}

void TelegramBridge::drain(const QString &method, DrainCompletion done) {
    // The API's "offset=-1" hands out only the newest update and forgets
    // the older ones: all a drain needs when the whole backlog is too large.
    static const QString newestOnly = QStringLiteral("getUpdates?offset=-1");
    get(method, timing_.requestTimeout, [this, method, done = std::move(done)](const Outcome &outcome) mutable {
        if (outcome.oversized && method != newestOnly) {
            logFailure(
                "drain",
                QStringLiteral("reply over %1 bytes dropped, asking for the newest update only").arg(kMaxReplyBytes));
            drain(newestOnly, std::move(done));
            return;
        }
        // Anything but the list of pending updates leaves them pending, and a
        // poll would deliver them.
        bool drained = outcome.acceptedByApi() && outcome.reply.readable;
        if (drained) {
            noteUpdates(outcome.reply);
        } else if (outcome.failure) {
            logFailure("drain", *outcome.failure);
        } else if (outcome.oversized && outcome.firstUpdateID) {
            lastUpdateID_ = std::max(lastUpdateID_, *outcome.firstUpdateID);
            drained = true;
            logFailure("drain", QStringLiteral("reply over %1 bytes dropped, skipped to update %2")
                                    .arg(kMaxReplyBytes)
                                    .arg(lastUpdateID_));
        } else {
            logFailure("drain", QStringLiteral("no list of updates (HTTP ") + QString::number(outcome.status) + u')');
        }
        if (done) {
            done(drained);
        }
    });
}

void TelegramBridge::poll(int timeoutSeconds, PollCompletion done) {
    QString method = QStringLiteral("getUpdates?offset=") + QString::number(lastUpdateID_ + 1) +
                     QStringLiteral("&timeout=") + QString::number(timeoutSeconds);
    if (oneAtATime_) {
        method += QStringLiteral("&limit=1");
    }
    const std::chrono::milliseconds timeout = std::chrono::seconds(std::max(timeoutSeconds, 0)) + timing_.pollMargin;
    get(method, timeout, [this, done = std::move(done)](const Outcome &outcome) {
        PollResult result = PollResult::failed();
        if (outcome.failure) {
            logFailure("poll", *outcome.failure);
        } else if (outcome.oversized) {
            // A reply arrived, so the poll did not fail; its updates are
            // asked for again one by one, and a single update too large to
            // read is skipped.
            result = PollResult{PollResult::Kind::messages, {}};
            if (oneAtATime_ && outcome.firstUpdateID && *outcome.firstUpdateID > lastUpdateID_) {
                lastUpdateID_ = *outcome.firstUpdateID;
                oneAtATime_ = false;
                logFailure("poll", QStringLiteral("reply over %1 bytes dropped, update %2 skipped")
                                       .arg(kMaxReplyBytes)
                                       .arg(lastUpdateID_));
            } else {
                oneAtATime_ = true;
                logFailure(
                    "poll",
                    QStringLiteral("reply over %1 bytes dropped, asking for one update at a time").arg(kMaxReplyBytes));
            }
        } else {
            if (oneAtATime_ && outcome.reply.readable && !outcome.reply.highestUpdateID) {
                oneAtATime_ = false; // nothing pending any more
            }
            result = PollResult{PollResult::Kind::messages, unseenMessages(outcome.reply.messages)};
            noteUpdates(outcome.reply);
        }
        if (done) {
            done(result);
        }
    });
}

void TelegramBridge::send(const QString &text, qint64 chatID, SendCompletion done) {
    QString capped = text::cappedWithEllipsis(text, kMaxTextCharacters);
    if (capped.size() > kMaxTextUnits) {
        capped = capped.first(text::characterBoundaryBefore(capped, kMaxTextUnits)) + QChar(0x2026);
    }
    if (capped.isEmpty()) {
        if (done) {
            QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
        }
        return;
    }
    const QByteArray body = "chat_id=" + QByteArray::number(chatID) + "&text=" + formPercentEncoded(capped);
    post(QStringLiteral("sendMessage"), "application/x-www-form-urlencoded", body, acceptance("send", std::move(done)));
}

void TelegramBridge::sendPhoto(const QString &path, const QString &caption, qint64 chatID, bool deleteAfter,
                               SendCompletion done) {
    // Reading, decoding and re-encoding a large image takes long enough to
    // stall the window, so it happens on a worker. The file goes when the
    // last holder of its removal lets go: at the end of the upload, or when
    // the result is dropped because the bridge is gone.
    auto removal = std::make_shared<FileRemoval>(deleteAfter ? path : QString());
    const QPointer<TelegramBridge> guard(this);
    BackgroundWork::start([guard, path, caption, chatID, removal, done = std::move(done)]() mutable {
        const std::optional<QByteArray> read = readRegularFile(path, kMaxPhotoSourceBytes);
        std::optional<QByteArray> prepared;
        if (read && !read->isEmpty()) {
            prepared = prepareForUpload(*read, kMaxPhotoBytes, kMaxPhotoDimension);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, caption, chatID, removal = std::move(removal), prepared = std::move(prepared),
             done = std::move(done)]() mutable {
                if (!guard) {
                    return;
                }
                if (!prepared) {
                    logFailure("photo", QStringLiteral("unreadable or empty file"));
                    removal.reset();
                    if (done) {
                        done(false);
                    }
                    return;
                }
                guard->uploadPhoto(*prepared, caption, chatID,
                                   [removal = std::move(removal), done = std::move(done)](bool accepted) mutable {
                                       removal.reset();
                                       if (done) {
                                           done(accepted);
                                       }
                                   });
            },
            Qt::QueuedConnection);
    });
}

void TelegramBridge::uploadPhoto(const QByteArray &image, const QString &caption, qint64 chatID, SendCompletion done) {
    const QByteArray boundary =
        "korvane-" + QByteArray::number(chatID) + '-' + QByteArray::number(qint64(image.size()));
    const QByteArray body =
        multipartPhotoBody(chatID, text::cappedWithEllipsis(caption, kMaxCaptionCharacters), image, boundary);
    post(QStringLiteral("sendPhoto"), "multipart/form-data; boundary=" + boundary, body,
         acceptance("photo", std::move(done)));
}

TelegramBridge::OutcomeHandler TelegramBridge::acceptance(const char *operation, SendCompletion done) {
    return [operation, done = std::move(done)](const Outcome &outcome) {
        const bool accepted = outcome.acceptedByApi();
        if (outcome.failure) {
            logFailure(operation, *outcome.failure);
        } else if (!accepted) {
            logFailure(operation, QStringLiteral("not accepted (HTTP ") + QString::number(outcome.status) + u')');
        }
        if (done) {
            done(accepted);
        }
    };
}

void TelegramBridge::noteUpdates(const ReadReply &reply) {
    if (reply.highestUpdateID) {
        lastUpdateID_ = std::max(lastUpdateID_, *reply.highestUpdateID);
    }
}

QList<TelegramMessage> TelegramBridge::unseenMessages(const QList<TelegramMessage> &messages) const {
    // A server that hands out an update again, or one the offset already
    // confirmed, must not have it acted on twice.
    QList<TelegramMessage> unseen;
    QSet<qint64> taken;
    for (const TelegramMessage &message : messages) {
        if (message.updateID > lastUpdateID_ && !taken.contains(message.updateID)) {
            taken.insert(message.updateID);
            unseen.append(message);
        }
    }
    return unseen;
}

QNetworkRequest TelegramBridge::request(const QString &method) const {
    // The token goes into the path as one segment: characters that would end
    // it or start a query are escaped.
    const QString address =
        apiBase_ + QStringLiteral("/bot") + QString::fromLatin1(QUrl::toPercentEncoding(token_, ":")) + u'/' + method;
    return QNetworkRequest(QUrl(address));
}

void TelegramBridge::get(const QString &method, std::chrono::milliseconds timeout, OutcomeHandler handler) {
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
    }
    watch(network_->get(request(method)), timeout, std::move(handler));
}

void TelegramBridge::post(const QString &method, const QByteArray &contentType, const QByteArray &body,
                          OutcomeHandler handler) {
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
    }
    QNetworkRequest request = this->request(method);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    watch(network_->post(request, body), timing_.requestTimeout, std::move(handler));
}

void TelegramBridge::watch(QNetworkReply *reply, std::chrono::milliseconds timeout, OutcomeHandler handler) {
    struct Watch {
        bool timedOut = false;
        bool oversized = false;
        // The body as it came, a piece per arrival, joined on a worker:
        // reading it whole would copy megabytes on the window's thread.
        // Reading exactly what one arrival brought takes that piece over
        // without a copy.
        QByteArrayList pieces;
        // Of an oversized body only its first update number is looked for,
        // as it streams past.
        FirstUpdateIDScanner scanner;
        void take(QNetworkReply &reply) {
            QByteArray piece = reply.read(reply.bytesAvailable());
            scanner.feed(piece);
            if (!oversized) {
                pieces.append(std::move(piece));
            }
        }
        // An oversized body is read on only until its first update number
        // is known.
        void endIfOversized(QNetworkReply &reply) const {
            if (oversized && scanner.isDone()) {
                reply.abort();
            }
        }
    };
    auto watch = std::make_shared<Watch>();
    // The network layer has no time-out of its own by default; this one
    // bounds the whole request, so a stalled poll cannot hang the bot.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    deadline->setTimerType(Qt::PreciseTimer);
    connect(deadline, &QTimer::timeout, reply, [reply, watch] {
        watch->timedOut = true;
        reply->abort();
    });
    deadline->start(timeout);
    connect(reply, &QNetworkReply::readyRead, reply, [reply, watch] {
        watch->take(*reply);
        watch->endIfOversized(*reply);
    });
    // A body over the limit is never kept whole: once its announced or
    // received size passes the limit, the rest is only scanned for the
    // number of its first update, and the request ends when that is known.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, watch](qint64 received, qint64 total) {
        if (watch->oversized || (received <= kMaxReplyBytes && total <= kMaxReplyBytes)) {
            return;
        }
        watch->take(*reply);
        watch->oversized = true;
        watch->pieces.clear();
        watch->endIfOversized(*reply);
    });
    const QPointer<TelegramBridge> guard(this);
    connect(reply, &QNetworkReply::finished, this, [guard, reply, watch, handler = std::move(handler)]() mutable {
        reply->deleteLater();
        Outcome outcome;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        if (watch->oversized) {
            outcome.status = status.toInt();
            outcome.oversized = true;
            outcome.firstUpdateID = watch->scanner.found();
        } else if (watch->timedOut || error == QNetworkReply::TimeoutError) {
            outcome.failure = QStringLiteral("timeout");
        } else if (!status.isValid() || (error != QNetworkReply::NoError && error < kFirstContentError)) {
            outcome.failure = failureKind(error);
        } else {
            // A body of a few megabytes takes long enough to parse to stall
            // the window; it is read on a worker, and what it said comes back
            // unless the bridge is gone by then.
            outcome.status = status.toInt();
            watch->take(*reply);
            BackgroundWork::start([guard, pieces = std::exchange(watch->pieces, {}), outcome = std::move(outcome),
                                   handler = std::move(handler)]() mutable {
                outcome.reply = readReply(pieces.join());
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard, outcome = std::move(outcome), handler = std::move(handler)] {
                        if (guard) {
                            handler(outcome);
                        }
                    },
                    Qt::QueuedConnection);
            });
            return;
        }
        handler(outcome);
    });
}

} // namespace korvane
