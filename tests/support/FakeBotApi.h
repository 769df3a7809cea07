#pragma once
// A Bot API of the test's own on 127.0.0.1 that behaves like the service:
// "getUpdates" hands out the pending updates (from the asked offset on, the
// earlier ones being confirmed and dropped; a negative offset counts from the
// end; at most "limit" of them, 100 by default), and every "sendMessage" and
// "sendPhoto" is kept with its chat and text or caption.
#include "support/LocalHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace korvane::test {

class FakeBotApi {
public:
    struct Sent {
        QByteArray method; // "sendMessage" or "sendPhoto"
        qint64 chatID = 0;
        QString text; // the message, or the photo's caption
        QByteArray photo;
    };

    FakeBotApi();

    QString baseAddress() const { return server_.baseAddress(); }
    // A text message of `chat`, delivered by the next "getUpdates".
    void queue(qint64 chat, const QString &text);
    // While refusing, every connection fails at once.
    void setRefusing(bool refusing) {
        if (refusing) {
            server_.stopListening();
        } else {
            server_.resumeListening();
        }
    }
    // A service gone silent: every later request is taken and never
    // answered, its connection left open.
    void setSilent(bool silent) { server_.setHoldingReplies(silent); }
    int unansweredRequestCount() const { return server_.heldReplyCount(); }
    // Writes each update's number after its message instead of before it
    // (JSON leaves the order of keys open).
    void setUpdateIDLast(bool last) { updateIDLast_ = last; }
    // The HTTP status of every later "sendPhoto" (200 accepts it).
    void setPhotoStatus(int status) { photoStatus_ = status; }

    const QList<Sent> &sent() const { return sent_; }
    QStringList textsTo(qint64 chat) const;
    // The "getUpdates" requests so far, each with the time it arrived.
    QList<QByteArray> updateRequests() const;
    const QList<qint64> &updateRequestTimesMs() const { return updateTimesMs_; }

private:
    HttpResponse answer(const HttpRequest &request);
    HttpResponse updates(const QByteArray &target);

    struct Update {
        qint64 id;
        qint64 chat;
        QString text;
    };
    LocalHttpServer server_;
    QList<Update> pending_;
    qint64 nextUpdateID_ = 500;
    int photoStatus_ = 200;
    bool updateIDLast_ = false;
    QList<Sent> sent_;
    QList<qint64> updateTimesMs_;
};

} // namespace korvane::test
