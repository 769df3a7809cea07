#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace korvane {

// The chat-bot settings: the bot token, the one chat the bot obeys, and a
// stored flag that nothing reads yet. The token is a secret: it is kept in
// the secret store, never in the preferences or a log (see
// TelegramSettingsStore), so the JSON form leaves it out.
struct TelegramConfig {
    QString token;
    qint64 allowedChatID = 0;
    bool enabled = false;

    bool operator==(const TelegramConfig &) const = default;

    // The settings the user gave in the two files of the hidden folder of
    // their home; without them there is no token and no chat, so the
    // settings are invalid until the user provides them.
    static TelegramConfig loadDefault();
    static TelegramConfig loadDefault(const QString &homeFolder);

    // A chat other than 0 and a token of the Bot API's form: digits, a colon,
    // then at least one more character.
    bool isValid() const;

    // {"allowedChatID": integer, "enabled": bool}; the token stays out.
    QJsonObject toJson() const;
    // Both keys are required with their types, other keys (a "token" among
    // them) are ignored; the token of the result is empty.
    static std::optional<TelegramConfig> fromJson(const QJsonValue &json);
};

} // namespace korvane
