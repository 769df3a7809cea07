#include "Services/FirstUpdateIDScanner.h"
#include "Services/JsonSupport.h"
#include "Services/TelegramBridge.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace korvane {

namespace {

// One update of a "getUpdates" reply, as far as the bot reads it.
struct Update {
    qint64 updateID = 0;
    bool hasMessage = false;
    qint64 chatID = 0;
    std::optional<QString> text;
};

// A key that is absent or null counts as left out.
bool isLeftOut(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    return value.isUndefined() || value.isNull();
}

// An update whose number cannot be read is dropped: there is no way to ask
// past it. One whose number reads but whose message does not is counted
// without a message, so the next poll moves past it.
std::optional<Update> readUpdate(const QJsonValue &value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const std::optional<qint64> id = json::integerField(object, QStringLiteral("update_id"));
    if (!id) {
        return std::nullopt;
    }
    Update update;
    update.updateID = *id;
    const QString messageKey = QStringLiteral("message");
    if (isLeftOut(object, messageKey) || !object.value(messageKey).isObject()) {
        return update;
    }
    const QJsonObject message = object.value(messageKey).toObject();
    const QJsonValue chat = message.value(QStringLiteral("chat"));
    const std::optional<qint64> chatID =
        chat.isObject() ? json::integerField(chat.toObject(), QStringLiteral("id")) : std::nullopt;
    const QString textKey = QStringLiteral("text");
    const std::optional<QString> text =
        isLeftOut(message, textKey) ? std::optional<QString>() : json::stringField(message, textKey);
    if (!chatID || (!isLeftOut(message, textKey) && !text)) {
        return update;
    }
    update.hasMessage = true;
    update.chatID = *chatID;
    update.text = text;
    return update;
}

// A reply is readable when it is a JSON object whose "result", if any, is a
// list; of that list, the updates that can be read.
std::optional<QList<Update>> readUpdates(const QJsonDocument &document) {
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QString resultKey = QStringLiteral("result");
    QList<Update> updates;
    if (isLeftOut(document.object(), resultKey)) {
        return updates;
    }
    const QJsonValue result = document.object().value(resultKey);
    if (!result.isArray()) {
        return std::nullopt;
    }
    for (const QJsonValue &element : result.toArray()) {
        if (std::optional<Update> update = readUpdate(element)) {
            updates.append(*update);
        }
    }
    return updates;
}

std::optional<qint64> highestOf(const QList<Update> &updates) {
    if (updates.isEmpty()) {
        return std::nullopt;
    }
    return std::max_element(updates.cbegin(), updates.cend(),
                            [](const Update &a, const Update &b) { return a.updateID < b.updateID; })
        ->updateID;
}

QList<TelegramMessage> messagesOf(const QList<Update> &updates) {
    QList<TelegramMessage> messages;
    for (const Update &update : updates) {
        if (update.hasMessage && update.text && !update.text->isEmpty()) {
            messages.append({update.updateID, update.chatID, *update.text});
        }
    }
    return messages;
}

} // namespace

std::optional<qint64> TelegramBridge::maxUpdateID(const QByteArray &reply) {
    return highestOf(readUpdates(QJsonDocument::fromJson(reply)).value_or(QList<Update>()));
}

QList<TelegramMessage> TelegramBridge::parseUpdates(const QByteArray &reply) {
    return messagesOf(readUpdates(QJsonDocument::fromJson(reply)).value_or(QList<Update>()));
}

TelegramBridge::ReadReply TelegramBridge::readReply(const QByteArray &reply) {
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    ReadReply read;
    read.ok = document.isObject() && document.object().value(QStringLiteral("ok")) == QJsonValue(true);
    if (const std::optional<QList<Update>> updates = readUpdates(document)) {
        read.readable = true;
        read.highestUpdateID = highestOf(*updates);
        read.messages = messagesOf(*updates);
    }
    return read;
}

std::optional<qint64> TelegramBridge::firstUpdateID(QByteArrayView reply) {
    FirstUpdateIDScanner scanner;
    scanner.feed(reply);
    return scanner.found();
}

} // namespace korvane
