/*
 * Drives the chat-bot conversation as a chain of asynchronous steps, one request at a time.
 * start() drains the backlog, then the greeting goes out, then poll() fetches messages into
 * pending_, and handleNext() works them off one by one; each reply's callback calls handleNext()
 * again, and an empty list leads to a rest and the next poll. A failed drain or poll goes through
 * failed(), which counts it, reports it and repeats that same step after a growing pause.
 * Callbacks hold a QPointer, because the shared bridge can outlive the link.
 */
#include "Models/TelegramLink.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace korvane {

const QString TelegramLink::kListening = QStringLiteral("Connected, listening");
const QString TelegramLink::kNotAuthorized = QStringLiteral("\u26D4\uFE0F Not authorized.");

TelegramLink::TelegramLink(std::shared_ptr<TelegramBridge> bridge, qint64 allowedChatID, TelegramLinkTiming timing,
                           Hooks hooks, QObject *parent)
    : QObject(parent), bridge_(std::move(bridge)), chatID_(allowedChatID), timing_(timing), hooks_(std::move(hooks)) {}

QString TelegramLink::helpText() {
    static const QStringList lines{
        QStringLiteral("\U0001F5A5 Korvane bridge connected."),
        QString(),
        QStringLiteral("Flow:"),
        QStringLiteral("1. list \u2014 show terminals"),
        QStringLiteral("2. select N (or just send N) \u2014 pick one"),
        QStringLiteral("3. monitor \u2014 see its latest output"),
        QStringLiteral("4. > <cmd> \u2014 send a command to it"),
        QString(),
        QStringLiteral("Also:"),
        QStringLiteral("\u2022 screenshot \u2014 photo of the app it's working on"),
        QStringLiteral("  (screenshot <app> for a specific one \u00B7 screenshot list)"),
        QStringLiteral("\u2022 N> <cmd> \u2014 run in terminal N directly"),
        QStringLiteral("\u2022 read N / monitor N \u2014 read a specific terminal"),
        QStringLiteral("\u2022 new [cmd] \u2014 open a terminal (optionally run a command)"),
        QStringLiteral("\u2022 status \u2014 terminals + supervisor overview"),
        QString(),
        QStringLiteral("monitor gives a short summary when Claude is running, else the last output."),
    };
    return lines.join(u'\n');
}

std::chrono::milliseconds TelegramLink::pauseAfterFailures(int failures, std::chrono::milliseconds unit) {
    // The clamp keeps the shift between 0 and 5. Three failures give 1 << 2, so 4 units; from the
    // sixth on 1 << 5 would be 32, which the cap lowers to 30.
    const int exponent = std::clamp(failures, 1, 6) - 1;
    return unit * std::min(1 << exponent, kMaxBackoffUnits);
}

QString TelegramLink::reconnectingStatus(int failures) {
    return QStringLiteral("Reconnecting\u2026 (") + QString::number(failures) + u')';
}

void TelegramLink::start() {
    drain();
}

// Nothing is polled before a drain succeeded: a poll would deliver the
// messages sent while nobody listened, and they must never run.
void TelegramLink::drain() {
    const QPointer<TelegramLink> self(this);
    bridge_->drainBacklog([self](bool drained) {
        // The link may be gone by the time the bridge answers; the pointer is then null and the
        // chain ends here.
        if (!self) {
            return;
        }
        if (drained) {
            self->greet();
        } else {
            self->failed(&TelegramLink::drain);
        }
    });
}

void TelegramLink::greet() {
    const QPointer<TelegramLink> self(this);
    // The outcome of the greeting is ignored: polling starts even when it could not be delivered,
    // and the failures counted while draining are forgotten.
    bridge_->send(helpText(), chatID_, [self](bool) {
        if (!self) {
            return;
        }
        self->failures_ = 0;
        self->hooks_.status(kListening);
        self->poll();
    });
}

void TelegramLink::poll() {
    const QPointer<TelegramLink> self(this);
    bridge_->poll(timing_.pollTimeoutSeconds, [self](const TelegramBridge::PollResult &result) {
        if (!self) {
            return;
        }
        if (result.kind == TelegramBridge::PollResult::Kind::failed) {
            self->failed(&TelegramLink::poll);
            return;
        }
        // The listening line is reported again only after a failure, so quiet polls do not repeat
        // it.
        if (self->failures_ > 0) {
            self->failures_ = 0;
            self->hooks_.status(kListening);
        }
        // Replacing the list loses nothing, since the next poll is scheduled only once
        // handleNext() has found it empty.
        self->pending_ = result.messages;
        self->handleNext();
    });
}

// `retry` is the step that failed, so a failed drain is drained again and never skips ahead to
// polling.
void TelegramLink::failed(void (TelegramLink::*retry)()) {
    ++failures_;
    hooks_.status(reconnectingStatus(failures_));
    after(pauseAfterFailures(failures_, timing_.backoffUnit), retry);
}

void TelegramLink::handleNext() {
    if (pending_.isEmpty()) {
        after(timing_.rest, &TelegramLink::poll);
        return;
    }
    // Taken off the list before it is answered, so a message is handled once even when its reply
    // fails to send.
    const TelegramMessage message = pending_.takeFirst();
    if (message.chatID == chatID_) {
        reply(hooks_.answer(TelegramCommand::parse(message.text)));
        return;
    }
    // Another chat hears once that it may not command this one, and only the
    // first few such chats are remembered; after that, silence.
    if (refused_.contains(message.chatID) || refused_.size() >= kMaxRefusedChats) {
        handleNext();
        return;
    }
    // Remembered before the notice is sent and whatever becomes of it, so a failed notice is not
    // repeated.
    refused_.insert(message.chatID);
    const QPointer<TelegramLink> self(this);
    bridge_->send(kNotAuthorized, message.chatID, [self](bool) {
        if (self) {
            self->handleNext();
        }
    });
}

void TelegramLink::reply(const TelegramReply &reply) {
    const QPointer<TelegramLink> self(this);
    if (const QString *text = std::get_if<QString>(&reply)) {
        // A text that could not be sent is not retried; the next message follows either way.
        bridge_->send(*text, chatID_, [self](bool) {
            if (self) {
                self->handleNext();
            }
        });
        return;
    }
    const TelegramPhoto photo = std::get<TelegramPhoto>(reply);
    // The window's name is copied into the callback, because `photo` is gone when the upload ends.
    bridge_->sendPhoto(photo.path, photo.caption, chatID_, true, [self, name = photo.windowName](bool accepted) {
        if (!self) {
            return;
        }
        if (accepted) {
            self->handleNext();
            return;
        }
        self->hooks_.status(QStringLiteral("screenshot not sent: ") + name);
        // The chat gets a text instead of the photo. That takes the text branch above, which goes
        // on to the next message, so this cannot loop.
        self->reply(QStringLiteral("\U0001F4F8 Couldn't send the screenshot of ") + name + u'.');
    });
}

void TelegramLink::after(std::chrono::milliseconds pause, void (TelegramLink::*step)()) {
    // With `this` as the context object, Qt drops the timer's call if the link is destroyed during
    // the pause.
    QTimer::singleShot(pause, Qt::PreciseTimer, this, step);
}

} // namespace korvane
