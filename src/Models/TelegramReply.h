#pragma once

#include <QString>

#include <variant>

namespace korvane {

// A PNG file to send as a photo; the file is removed once it is sent (or the
// sending failed). `windowName` names the photographed window in the report
// of a failed upload.
struct TelegramPhoto {
    QString path;
    QString caption;
    QString windowName;

    bool operator==(const TelegramPhoto &) const = default;
};

// The hub's answer to one chat-bot command: a text message or a photo.
using TelegramReply = std::variant<QString, TelegramPhoto>;

} // namespace korvane
