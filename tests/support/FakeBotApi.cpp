/*
 * Plays a bot service over a local HTTP server: each request handed to answer() is told apart by
 * the last part of its path. Messages the test queues wait in one list, ordered by number, until a
 * "getUpdates" offset drops them, so the same update is handed out again if the client does not
 * move its offset on. What the client sends is decoded and kept for the test to look at.
 */
#include "support/FakeBotApi.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace korvane::test {

namespace {

const QByteArray kAccepted = R"({"ok":true,"result":{"message_id":1}})";

// The named fields of a multipart form body.
QHash<QByteArray, QByteArray> multipartFields(const HttpRequest &request) {
    const QByteArray type = request.headers.value("content-type");
    const QByteArray boundary = "--" + type.mid(type.indexOf("boundary=") + 9);
    QHash<QByteArray, QByteArray> fields;
    qsizetype at = request.body.indexOf(boundary);
    // A part lies between two boundary lines. The closing boundary has none after it, which ends
    // the loop.
    while (at >= 0) {
        const qsizetype next = request.body.indexOf(boundary, at + boundary.size());
        if (next < 0) {
            break;
        }
        // Leaves out the line break after this boundary and the one before the next. With a 3-byte
        // boundary at 0 and the next at 50, the part starts at 5 and is 43 bytes long, ending
        // before the break at 48.
        const QByteArray part = request.body.mid(at + boundary.size() + 2, next - at - boundary.size() - 4);
        const qsizetype headerEnd = part.indexOf("\r\n\r\n");
        const qsizetype nameAt = part.indexOf("name=\"");
        if (headerEnd > 0 && nameAt >= 0) {
            const QByteArray name = part.mid(nameAt + 6, part.indexOf('"', nameAt + 6) - nameAt - 6);
            fields.insert(name, part.mid(headerEnd + 4));
        }
        at = next;
    }
    return fields;
}

} // namespace

FakeBotApi::FakeBotApi() {
    server_.setHandler([this](const HttpRequest &request) { return answer(request); });
}

void FakeBotApi::queue(qint64 chat, const QString &text) {
    pending_.append({nextUpdateID_++, chat, text});
}

QStringList FakeBotApi::textsTo(qint64 chat) const {
    QStringList texts;
    for (const Sent &message : sent_) {
        if (message.chatID == chat) {
            texts.append(message.text);
        }
    }
    return texts;
}

QList<QByteArray> FakeBotApi::updateRequests() const {
    QList<QByteArray> targets;
    for (const HttpRequest &request : server_.requests()) {
        if (request.target.contains("/getUpdates")) {
            targets.append(request.target);
        }
    }
    return targets;
}

HttpResponse FakeBotApi::answer(const HttpRequest &request) {
    const QByteArray target = request.target;
    // "/x/getUpdates?offset=5" gives "getUpdates": the text after the last slash, cut at the
    // question mark.
    const QByteArray method = target.mid(target.lastIndexOf('/') + 1).split('?').first();
    if (method == "getUpdates") {
        updateTimesMs_.append(QDateTime::currentMSecsSinceEpoch());
        return updates(target);
    }
    if (method == "sendMessage") {
        const QUrlQuery form(QString::fromUtf8(request.body));
        sent_.append({method,
                      form.queryItemValue(QStringLiteral("chat_id")).toLongLong(),
                      form.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
                      {}});
        return {200, kAccepted};
    }
    if (method == "sendPhoto") {
        const QHash<QByteArray, QByteArray> fields = multipartFields(request);
        // Kept before the status is looked at, so a photo answered with an error is in sent() too.
        sent_.append({method, fields.value("chat_id").toLongLong(), QString::fromUtf8(fields.value("caption")),
                      fields.value("photo")});
        return {photoStatus_, photoStatus_ == 200 ? kAccepted : QByteArray(R"({"ok":false})")};
    }
    return {404, R"({"ok":false})"};
}

HttpResponse FakeBotApi::updates(const QByteArray &target) {
    const QUrlQuery query(QString::fromLatin1(target.mid(target.indexOf('?') + 1)));
    // Without a question mark the query above was parsed from the whole target, so it is not
    // searched for an offset.
    if (target.contains('?') && query.hasQueryItem(QStringLiteral("offset"))) {
        const qint64 offset = query.queryItemValue(QStringLiteral("offset")).toLongLong();
        // With three updates pending, -1 removes the first two and -5 removes none, as the count
        // is held at 0 or more.
        if (offset < 0) {
            // Counted from the end; the older ones are forgotten.
            pending_.remove(0, std::max<qsizetype>(0, pending_.size() + offset));
        } else {
            // Offset 502 drops 500 and 501 and keeps 502, the first one not yet confirmed.
            pending_.removeIf([offset](const Update &update) { return update.id < offset; });
        }
    }
    const qsizetype limit =
        query.hasQueryItem(QStringLiteral("limit")) ? query.queryItemValue(QStringLiteral("limit")).toLongLong() : 100;
    // Written by hand, as the service does, with each update's number first
    // unless the test asks otherwise.
    QByteArrayList result;
    // first() must not be asked for more than the list holds, hence the smaller of the two.
    // Handing an update out does not remove it.
    for (const Update &update : pending_.first(std::min(limit, pending_.size()))) {
        const QJsonObject message{{"chat", QJsonObject{{"id", update.chat}}}, {"text", update.text}};
        const QByteArray number = "\"update_id\":" + QByteArray::number(update.id);
        const QByteArray content = "\"message\":" + QJsonDocument(message).toJson(QJsonDocument::Compact);
        result.append('{' + (updateIDLast_ ? content + ',' + number : number + ',' + content) + '}');
    }
    return {200, "{\"ok\":true,\"result\":[" + result.join(',') + "]}"};
}

} // namespace korvane::test
