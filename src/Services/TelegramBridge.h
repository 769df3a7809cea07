#pragma once

#include <QString>

namespace korvane {

// The chat-bot client of a connected link, as the hub uses it: one text
// message to one chat. Sending is asynchronous; the client deals with its
// own failures and reports none to the caller.
class TelegramBridge {
public:
    virtual ~TelegramBridge() = default;
    virtual void send(const QString &text, qint64 chatID) = 0;
};

} // namespace korvane
