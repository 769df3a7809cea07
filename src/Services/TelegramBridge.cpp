#include "Services/TelegramBridge.h"

#include "Services/BackgroundWork.h"
#include "Services/CharacterSpans.h"
#include "Services/DebugLog.h"
#include "Services/FormEncoding.h"
#include "Services/Preferences.h"
#include "Services/Text.h"
#include "Services/TokenSafeAddress.h"
#include "Services/WholeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace korvane {

namespace {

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

bool TelegramBridge::Outcome::acceptedByApi() const {
    if (failure || status != 200) {
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() && document.object().value(QStringLiteral("ok")) == QJsonValue(true);
}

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
    get(QStringLiteral("getUpdates"), timing_.requestTimeout, [this, done = std::move(done)](const Outcome &outcome) {
        // Anything but the list of pending updates leaves them pending, and a
        // poll would deliver them.
        const bool drained = outcome.acceptedByApi() && isReadableReply(outcome.body);
        if (drained) {
            noteUpdates(outcome.body);
        } else if (outcome.failure) {
            logFailure("drain", *outcome.failure);
        } else {
            logFailure("drain", QStringLiteral("no list of updates (HTTP ") + QString::number(outcome.status) + u')');
        }
        if (done) {
            done(drained);
        }
    });
}

void TelegramBridge::poll(int timeoutSeconds, PollCompletion done) {
    const QString method = QStringLiteral("getUpdates?offset=") + QString::number(lastUpdateID_ + 1) +
                           QStringLiteral("&timeout=") + QString::number(timeoutSeconds);
    const std::chrono::milliseconds timeout = std::chrono::seconds(std::max(timeoutSeconds, 0)) + timing_.pollMargin;
    get(method, timeout, [this, done = std::move(done)](const Outcome &outcome) {
        PollResult result = PollResult::failed();
        if (outcome.failure) {
            logFailure("poll", *outcome.failure);
        } else {
            noteUpdates(outcome.body);
            result = PollResult{PollResult::Kind::messages, parseUpdates(outcome.body)};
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
        const std::optional<QByteArray> read = readWholeFile(path);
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

void TelegramBridge::noteUpdates(const QByteArray &reply) {
    if (const std::optional<qint64> highest = maxUpdateID(reply)) {
        lastUpdateID_ = *highest;
    }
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
    // The network layer has no time-out of its own by default; this one
    // bounds the whole request, so a stalled poll cannot hang the bot.
    auto timedOut = std::make_shared<bool>(false);
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    deadline->setTimerType(Qt::PreciseTimer);
    connect(deadline, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    deadline->start(timeout);
    connect(reply, &QNetworkReply::finished, this, [reply, timedOut, handler = std::move(handler)] {
        reply->deleteLater();
        Outcome outcome;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        if (*timedOut || error == QNetworkReply::TimeoutError) {
            outcome.failure = QStringLiteral("timeout");
        } else if (!status.isValid() || (error != QNetworkReply::NoError && error < kFirstContentError)) {
            outcome.failure = failureKind(error);
        } else {
            outcome.status = status.toInt();
            outcome.body = reply->readAll();
        }
        handler(outcome);
    });
}

} // namespace korvane
