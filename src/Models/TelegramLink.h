#pragma once

#include "Models/TelegramCommand.h"
#include "Models/TelegramReply.h"
#include "Services/TelegramBridge.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace korvane {

// The waits of a chat-bot link; tests shorten them.
struct TelegramLinkTiming {
    // The pause after the first failed request; it doubles with each further
    // failure up to 30 units.
    std::chrono::milliseconds backoffUnit = std::chrono::seconds(1);
    // The rest after each answered poll.
    std::chrono::milliseconds rest = std::chrono::milliseconds(1500);
    // How long a new terminal's shell gets before a command is typed into it.
    std::chrono::milliseconds typingDelay = std::chrono::milliseconds(600);
    // How long the Bot API holds a poll open while nothing is pending.
    int pollTimeoutSeconds = 5;
};

// One running chat-bot link: it skips the backlog, greets the allowed chat,
// then long-polls for ever, answering the allowed chat's messages one after
// another through `answer` and refusing every other chat once. Status lines
// go to `status`. It runs on the main thread without ever waiting there (the
// bridge is asynchronous); destroying it stops it, with nothing sent.
class TelegramLink : public QObject {
    Q_OBJECT
public:
    // Other chats refused, and remembered as refused, at most.
    static constexpr int kMaxRefusedChats = 50;
    // The most a failed request's pause grows to, in back-off units.
    static constexpr int kMaxBackoffUnits = 30;

    struct Hooks {
        std::function<void(const QString &)> status;
        std::function<TelegramReply(const TelegramCommand &)> answer;
    };

    TelegramLink(std::shared_ptr<TelegramBridge> bridge, qint64 allowedChatID, TelegramLinkTiming timing, Hooks hooks,
                 QObject *parent = nullptr);

    // Starts with the drain; call once.
    void start();

    // The greeting, and the answer to "help".
    static QString helpText();
    // The pause after `failures` consecutive failed requests (at least 1):
    // 1, 2, 4, 8, 16, then 30 units.
    static std::chrono::milliseconds pauseAfterFailures(int failures, std::chrono::milliseconds unit);

    static QString reconnectingStatus(int failures);
    static const QString kListening;
    static const QString kNotAuthorized;

private:
    void drain();
    void greet();
    void poll();
    void failed(void (TelegramLink::*retry)());
    void handleNext();
    void reply(const TelegramReply &reply);
    void after(std::chrono::milliseconds pause, void (TelegramLink::*step)());

    std::shared_ptr<TelegramBridge> bridge_;
    const qint64 chatID_;
    const TelegramLinkTiming timing_;
    const Hooks hooks_;
    int failures_ = 0;
    QSet<qint64> refused_;
    QList<TelegramMessage> pending_;
};

} // namespace korvane
