#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace korvane {

class Preferences;

// One incoming text message of the Bot API.
struct TelegramMessage {
    qint64 updateID = 0; // the update that carried it
    qint64 chatID = 0;   // the chat it came from
    QString text;        // never empty

    bool operator==(const TelegramMessage &) const = default;
};

// How long a Bot API request may take before it counts as failed.
struct TelegramBridgeTiming {
    std::chrono::milliseconds requestTimeout = std::chrono::seconds(60);
    // Added to a long poll's own seconds: the API holds the request open
    // that long before it answers.
    std::chrono::milliseconds pollMargin = std::chrono::seconds(10);
};

// The client of the Telegram Bot API for one connected chat-bot link: it
// skips the backlog of pending updates, long-polls for new ones, and sends
// texts and photos. Every operation is asynchronous on the main thread, which
// never waits for the network; image preparation runs on a worker thread.
//
// The bot token is a secret and stays inside this object: the request
// addresses carry it, so neither they nor the network layer's error texts
// (which quote the address) nor reply bodies reach a log or a caller.
// Failures are named by their kind only ("poll failed: timeout").
class TelegramBridge : public QObject {
    Q_OBJECT
public:
    // The Bot API's address; a setting, so a test can point it at a server
    // of its own. The token travels in every request's path: an address
    // that would carry it in the clear over a network (anything but https,
    // or http to a loopback host) gives none.
    static constexpr const char *kApiBaseKey = "korvane.telegram.apiBase";
    static constexpr const char *kDefaultApiBase = "https://api.telegram.org";
    static std::optional<QString> apiBase(const Preferences &preferences);

    static constexpr int kMaxTextCharacters = 4000;
    // The API's own limit, in UTF-16 units: one character may be made of
    // very many, so a text within the character limit can still be far over.
    static constexpr int kMaxTextUnits = 4096;
    static constexpr int kMaxCaptionCharacters = 1024;
    static constexpr qint64 kMaxPhotoBytes = 9'500'000;
    static constexpr int kMaxPhotoDimension = 4096;
    // The largest reply body read, in bytes. A poll brings at most 100
    // updates, each text at most 4,096 UTF-16 units (24 KB as JSON escapes
    // at worst), so real replies stay far below; a larger one is dropped
    // unread and the connection kept.
    static constexpr qint64 kMaxReplyBytes = qint64(4) << 20;

    using Timing = TelegramBridgeTiming;

    // The outcome of one poll: the text messages of a reply that arrived
    // (possibly none), or failed when no reply arrived at all.
    struct PollResult {
        enum class Kind { messages, failed };
        Kind kind = Kind::messages;
        QList<TelegramMessage> messages;

        static PollResult failed() { return {Kind::failed, {}}; }
        bool operator==(const PollResult &) const = default;
    };

    using DrainCompletion = std::function<void(bool drained)>;
    using PollCompletion = std::function<void(const PollResult &)>;
    // True only when the API accepted the message: HTTP 200 with "ok": true.
    using SendCompletion = std::function<void(bool accepted)>;

    // Makes no request.
    TelegramBridge(const QString &token, const QString &apiBase, Timing timing = {}, QObject *parent = nullptr);
    ~TelegramBridge() override;

    // The highest update number seen; the next poll asks for later ones.
    qint64 lastUpdateID() const { return lastUpdateID_; }

    // Skips the updates pending now. `drained` is true only when the API
    // answered HTTP 200 with "ok": true and a readable list of updates; the
    // backlog is skipped exactly then, so a link must not poll before.
    void drainBacklog(DrainCompletion done);
    // One long poll that the API holds open for up to `timeoutSeconds`.
    void poll(int timeoutSeconds, PollCompletion done);
    // A text to a chat, cut to the message limits (characters, then UTF-16
    // units, always at a character's edge); an empty text makes no request
    // and reports false.
    virtual void send(const QString &text, qint64 chatID, SendCompletion done = {});
    // The image file at `path` as a photo with a caption (may be empty),
    // shrunk to the upload limits when needed. False without a request when
    // the file is unreadable or empty. With `deleteAfter` the file is
    // removed whatever happens, also when this object goes away first.
    void sendPhoto(const QString &path, const QString &caption, qint64 chatID, bool deleteAfter,
                   SendCompletion done = {});

    // Reading a "getUpdates" reply. A reply is readable when it is a JSON
    // object whose "result", if present, is an array. Its updates are the
    // elements with an integer "update_id"; an update's message counts when
    // it has a chat with an integer "id" and a "text", if any, that is a
    // string. Whatever else an update holds is dropped, but its number still
    // counts, so one unreadable update never holds the bot up.
    // The highest update number of a readable reply with updates, message or
    // not; nothing otherwise.
    static std::optional<qint64> maxUpdateID(const QByteArray &reply);
    // The non-empty text messages in reply order; none for an unreadable
    // reply.
    static QList<TelegramMessage> parseUpdates(const QByteArray &reply);

    // The image as it is uploaded: bytes that are no readable image, or an
    // image within both limits, unchanged; otherwise redrawn with its longest
    // side at most `maxDimension` and encoded as PNG, else as JPEG of falling
    // quality until it fits (the last resort is returned whatever its size).
    static QByteArray prepareForUpload(const QByteArray &image, qint64 maxBytes, double maxDimension);
    // The "sendPhoto" form: the chat, the caption unless empty, and the image
    // as "screenshot.png".
    static QByteArray multipartPhotoBody(qint64 chatID, const QString &caption, const QByteArray &image,
                                         const QByteArray &boundary);

    // A reply body read whole, once, on a worker thread.
    struct ReadReply {
        // A JSON object with "ok": true.
        bool ok = false;
        // A list of updates (see maxUpdateID).
        bool readable = false;
        std::optional<qint64> highestUpdateID;
        QList<TelegramMessage> messages;
    };
    static ReadReply readReply(const QByteArray &reply);
    // The number of a reply's first update, wherever in the update it is
    // written; for a reply too large to be read whole.
    static std::optional<qint64> firstUpdateID(QByteArrayView reply);

private:
    // What came back for one request: a reply with its status and what its
    // body said, a reply whose body was over the limit, or the kind of
    // transport failure.
    struct Outcome {
        std::optional<QString> failure;
        int status = 0;
        ReadReply reply;
        bool oversized = false;
        // Of an oversized reply, the number of its first update.
        std::optional<qint64> firstUpdateID;

        bool acceptedByApi() const { return !failure && !oversized && status == 200 && reply.ok; }
    };
    using OutcomeHandler = std::function<void(const Outcome &)>;

    // Reports to `done` whether the API accepted a message, and notes a
    // failure in the log.
    static OutcomeHandler acceptance(const char *operation, SendCompletion done);

    QNetworkRequest request(const QString &method) const;
    void get(const QString &method, std::chrono::milliseconds timeout, OutcomeHandler handler);
    void post(const QString &method, const QByteArray &contentType, const QByteArray &body, OutcomeHandler handler);
    void watch(QNetworkReply *reply, std::chrono::milliseconds timeout, OutcomeHandler handler);
    void uploadPhoto(const QByteArray &image, const QString &caption, qint64 chatID, SendCompletion done);
    void drain(const QString &method, DrainCompletion done);
    void noteUpdates(const ReadReply &reply);
    // The messages of a reply not delivered before: none at or below the
    // highest update number seen so far, none twice.
    QList<TelegramMessage> unseenMessages(const QList<TelegramMessage> &messages) const;

    const QString token_;
    const QString apiBase_;
    const Timing timing_;
    qint64 lastUpdateID_ = 0;
    // After a poll reply over the size limit: updates are asked for one at a
    // time until the one that is too large is found and skipped, or none is
    // left.
    bool oneAtATime_ = false;
    // Made on the first request.
    QNetworkAccessManager *network_ = nullptr;
};

} // namespace korvane
