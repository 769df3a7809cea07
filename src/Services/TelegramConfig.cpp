/*
 * Builds the bot settings from two small text files or from a JSON object, and checks whether they
 * are usable. Bad file content never raises an error: loadDefault turns it into an empty token or
 * chat 0, which isValid then rejects. fromJson is stricter and returns nothing for a bad object.
 * Its result fails isValid until a caller fills in the token.
 */
#include "Services/TelegramConfig.h"

#include "Services/JsonSupport.h"
#include "Services/Text.h"
#include "Services/WholeFile.h"

#include <QDir>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>

namespace korvane {

namespace {

// Each name brings its own leading slash, because loadDefault joins the parts by plain
// concatenation.
const QString kSettingsFolder = QStringLiteral("/.zuzoruvi-dovuvodi");
const QString kTokenFile = QStringLiteral("/.telegram-token");
const QString kChatFile = QStringLiteral("/.telegram-chat-id");
const QString kChatKey = QStringLiteral("allowedChatID");
const QString kEnabledKey = QStringLiteral("enabled");

// A token or a chat id is a line; a file far longer is not one of them.
constexpr qint64 kSettingFileBytes = 64 * 1024;

// A whole file as trimmed UTF-8 text; nothing when it is missing, unreadable,
// not a regular file, too long or not UTF-8.
std::optional<QString> readTrimmedText(const QString &path) {
    const std::optional<QByteArray> bytes = readRegularFile(path, kSettingFileBytes);
    if (!bytes) {
        return std::nullopt;
    }
    // Stateless makes a UTF-8 sequence cut off at the end of the file count as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text::trimmedWhitespace(text);
}

// A decimal 64-bit integer with an optional sign and nothing else around it.
std::optional<qint64> parseChatID(const QString &text) {
    // Characters outside Latin-1 become '?', which the number parser below refuses.
    const QByteArray ascii = text.toLatin1();
    if (ascii.size() != text.size() || ascii.isEmpty()) {
        return std::nullopt;
    }
    const char *begin = ascii.constData();
    const char *end = begin + ascii.size();
    if (*begin == '+') {
        ++begin; // from_chars takes a minus sign only
        // Without this check "+-5" would be read as -5.
        if (begin != end && *begin == '-') {
            return std::nullopt;
        }
    }
    qint64 value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // "12x" stops before the end, a lone "+" leaves nothing to parse, and 9223372036854775808 is
    // out of range by one; all give nothing.
    if (error != std::errc() || stop != end || begin == end) {
        return std::nullopt;
    }
    return value;
}

} // namespace

TelegramConfig TelegramConfig::loadDefault() {
    return loadDefault(QDir::homePath());
}

TelegramConfig TelegramConfig::loadDefault(const QString &homeFolder) {
    const QString folder = homeFolder + kSettingsFolder;
    TelegramConfig config;
    config.token = readTrimmedText(folder + kTokenFile).value_or(QString());
    if (const std::optional<QString> chat = readTrimmedText(folder + kChatFile)) {
        config.allowedChatID = parseChatID(*chat).value_or(0);
    }
    return config;
}

bool TelegramConfig::isValid() const {
    if (allowedChatID == 0) {
        return false;
    }
    const QString trimmed = text::trimmedWhitespace(token);
    const qsizetype colon = trimmed.indexOf(u':');
    // In "123:abc" the colon is at 3 of 7 characters and passes; ":abc" (0), "123:" (last) and
    // "123" (-1) fail.
    if (colon <= 0 || colon == trimmed.size() - 1) {
        return false;
    }
    // Whole code points are tested, since half of a surrogate pair is not a number on its own.
    const QList<uint> botNumber = QStringView(trimmed).left(colon).toUcs4();
    return std::all_of(botNumber.cbegin(), botNumber.cend(), [](uint scalar) { return QChar::isNumber(scalar); });
}

QJsonObject TelegramConfig::toJson() const {
    return {{kChatKey, QJsonValue(allowedChatID)}, {kEnabledKey, enabled}};
}

std::optional<TelegramConfig> TelegramConfig::fromJson(const QJsonValue &json) {
    if (!json.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = json.toObject();
    const std::optional<qint64> chat = json::integerField(object, kChatKey);
    const std::optional<bool> enabled = json::boolField(object, kEnabledKey);
    if (!chat || !enabled) {
        return std::nullopt;
    }
    TelegramConfig config;
    config.allowedChatID = *chat;
    config.enabled = *enabled;
    return config;
}

} // namespace korvane
