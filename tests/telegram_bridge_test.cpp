#include "Services/FirstUpdateIDScanner.h"
#include "Services/Preferences.h"
#include "Services/TelegramBridge.h"

#include "support/FakeBotApi.h"
#include "support/LocalHttpServer.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

using namespace korvane;
using test::HttpRequest;
using test::HttpResponse;
using test::LocalHttpServer;

namespace {

using PollResult = TelegramBridge::PollResult;

// Has the shape number, colon, secret. The part after the colon is what the token test searches
// for in the logs, and the whole value is part of every path built by apiPath.
const QString kToken = QStringLiteral("7301948265:AAH-sEcReT_t0ken_value");
// Negative on purpose: the minus sign has to survive in the form body, in the multipart field and
// in the boundary, which therefore shows two hyphens in a row.
constexpr qint64 kChat = -1001234567890;
const QByteArray kAccepted = R"({"ok":true,"result":{"message_id":1}})";

// Wraps a list of updates in a successful API envelope. An empty list gives a valid reply with
// nothing pending, which is a different case from a reply without a result.
QByteArray updates(const QJsonArray &result) {
    return QJsonDocument(QJsonObject{{"ok", true}, {"result", result}}).toJson(QJsonDocument::Compact);
}

// Builds an update with only the fields these tests need. Callers that want a malformed one
// replace its message afterwards or build the object by hand.
QJsonObject textUpdate(qint64 id, qint64 chat, const QString &text) {
    return {{"update_id", id}, {"message", QJsonObject{{"chat", QJsonObject{{"id", chat}}}, {"text", text}}}};
}

// A Bot API stand-in on 127.0.0.1: "getUpdates" and the two send methods
// answer with what the test put in place; every request is kept.
struct BotApi {
    // The handler captures this and reads the reply members when a request arrives, so a test can
    // change updatesReply or sendReply between two calls and the next request gets the new value.
    // The object must stay where it was built for that pointer to hold.
    BotApi() {
        server.setHandler([this](const HttpRequest &request) {
            const QByteArray path = request.target.split('?').first();
            if (path.endsWith("/getUpdates")) {
                return updatesReply;
            }
            // Whatever is not a request for updates gets this reply, so sendMessage and sendPhoto
            // share it.
            return sendReply;
        });
        EXPECT_TRUE(server.isListening());
    }

    // The bridge is made on first use and then kept, so its update count carries over from one
    // call to the next. The timing argument counts only on the call that makes it; a test that
    // needs its own timing must call this before drain, poll or a send.
    TelegramBridge &bridge(TelegramBridge::Timing timing = {}) {
        if (!made) {
            made = std::make_unique<TelegramBridge>(kToken, server.baseAddress(), timing);
        }
        return *made;
    }

    // Turns the callback into a return value by running the event loop until it fires. If it never
    // does, the expectation records the failure and false is returned, so the test goes on without
    // reading an empty optional.
    bool drain() {
        std::optional<bool> drained;
        bridge().drainBacklog([&](bool result) { drained = result; });
        EXPECT_TRUE(test::waitUntil([&] { return drained.has_value(); }));
        return drained.value_or(false);
    }

    // The fallback value equals a poll that brought no messages, so a callback that never came
    // shows up through the failed wait and not through the returned result.
    PollResult poll(int timeoutSeconds = 5) {
        std::optional<PollResult> result;
        bridge().poll(timeoutSeconds, [&](const PollResult &polled) { result = polled; });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        return result.value_or(PollResult{});
    }

    bool send(const QString &text, qint64 chat = kChat) {
        std::optional<bool> accepted;
        bridge().send(text, chat, [&](bool result) { accepted = result; });
        EXPECT_TRUE(test::waitUntil([&] { return accepted.has_value(); }));
        return accepted.value_or(false);
    }

    // Waits up to 30 seconds, longer than the text helpers ask for, because an image may have to
    // be redrawn and encoded before the upload starts.
    bool sendPhoto(const QString &path, const QString &caption, bool deleteAfter = true) {
        std::optional<bool> accepted;
        bridge().sendPhoto(path, caption, kChat, deleteAfter, [&](bool result) { accepted = result; });
        EXPECT_TRUE(test::waitUntil([&] { return accepted.has_value(); }, 30000));
        return accepted.value_or(false);
    }

    // The reply for one kind of request; nothing refuses every connection.
    void answerWith(HttpResponse BotApi::*slot, const std::optional<HttpResponse> &reply) {
        // The member pointer picks which of the two replies to set, so one table loop serves
        // drains and sends alike. With no reply the server stops listening, which leaves the
        // bridge with a refused connection instead of an HTTP answer.
        if (reply) {
            this->*slot = *reply;
        } else {
            server.stopListening();
        }
    }

    // With no requests yet the index is -1, and value() then gives a default request instead of
    // reading out of range. A comparison with an expected path simply fails.
    HttpRequest lastRequest() const { return server.requests().value(server.requests().size() - 1); }
    QByteArray apiPath(const QByteArray &method) const { return "/bot" + kToken.toLatin1() + '/' + method; }

    HttpResponse updatesReply{200, updates({})};
    HttpResponse sendReply{200, kAccepted};
    LocalHttpServer server;
    // Declared last so that it is destroyed first: the bridge goes while the server still exists,
    // and the server goes before the replies its handler reads.
    std::unique_ptr<TelegramBridge> made;
};

// ===== replies over the size limit =====

// Drives polls the way the link does until the bot has seen `last`, or gives
// up after `maxPolls`.
QList<TelegramMessage> pollUntil(TelegramBridge &bridge, const QString &last, int maxPolls) {
    // Messages are gathered over several polls because one poll may bring nothing while an
    // oversized reply is being worked around. Each poll must still report the kind messages:
    // dropping a large reply is not a failed connection. If the last text never comes, the loop
    // ends after maxPolls and the caller's comparison shows what is absent.
    QList<TelegramMessage> received;
    for (int polls = 0; polls < maxPolls; ++polls) {
        std::optional<PollResult> result;
        bridge.poll(0, [&](const PollResult &polled) { result = polled; });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 30000));
        EXPECT_EQ(result.value_or(PollResult::failed()).kind, PollResult::Kind::messages);
        received.append(result.value_or(PollResult{}).messages);
        if (!received.isEmpty() && received.last().text == last) {
            break;
        }
    }
    return received;
}

// A reply too large to read is dropped unread and the link goes on: the
// update that made it too large is skipped once, wherever its number is
// written, and the messages before and after it still arrive, each once.
TEST(TelegramBridgeLimits, AnUpdateOverTheLimitIsSkippedOnceAndTheOthersStillArrive) {
    // Both orders matter because the number has to be picked out of a reply that is not kept. With
    // the number first it comes before the large text; with the number last, the whole text has to
    // stream past before it is known.
    for (const bool numberLast : {false, true}) {
        SCOPED_TRACE(numberLast ? "number after the message" : "number first");
        test::FakeBotApi api;
        api.setUpdateIDLast(numberLast);
        TelegramBridge bridge(kToken, api.baseAddress());
        api.queue(kChat, QStringLiteral("list"));
        // The text alone is longer than the reply limit, so a batch holding this update is too
        // large and so is a reply holding only this one. The fake API numbers from 500, which
        // makes it update 501, between the two small ones.
        api.queue(kChat, QString(TelegramBridge::kMaxReplyBytes + 1000, QLatin1Char('x')));
        api.queue(kChat, QStringLiteral("status"));

        const QList<TelegramMessage> received = pollUntil(bridge, QStringLiteral("status"), 8);
        EXPECT_EQ(received, QList<TelegramMessage>({{500, kChat, "list"}, {502, kChat, "status"}}));
        EXPECT_EQ(bridge.lastUpdateID(), 502);
        // After the whole batch, one at a time: the large update is asked
        // for alone once, and skipped.
        const QList<QByteArray> asked = api.updateRequests();
        // Once 500 has been delivered, the next offset is 501. A second request with that offset
        // would mean the large update was asked for again instead of being passed over.
        EXPECT_EQ(std::count_if(asked.cbegin(), asked.cend(),
                                [](const QByteArray &target) { return target.contains("offset=501"); }),
                  1);

        // Back to whole batches once it is past.
        api.queue(kChat, QStringLiteral("1"));
        api.queue(kChat, QStringLiteral("2"));
        // Only one poll is allowed here, so both messages must come in the same reply. A bridge
        // still asking for one update at a time would return 503 alone and fail.
        EXPECT_EQ(pollUntil(bridge, QStringLiteral("2"), 1),
                  QList<TelegramMessage>({{503, kChat, "1"}, {504, kChat, "2"}}));
    }
}

// The number of a reply's first update, read as the reply streams past in
// pieces of any size: only the update's own key counts, wherever it is.
TEST(TelegramBridgeLimits, TheFirstUpdatesNumberIsFoundWhereverItIs) {
    // The decoys are an update_id nested in the message, one quoted inside a text with escaped
    // quotes, and one in the second update. Taking 99 or 4 from them would move the offset past
    // updates nobody has seen, so when the first update has no whole number of its own the answer
    // is nothing.
    const struct {
        const char *name;
        QByteArray reply;
        std::optional<qint64> found;
    } cases[] = {
        {"first", R"({"ok":true,"result":[{"update_id":7,"message":{"text":"a"}},{"update_id":8}]})", 7},
        {"after the message", R"({"ok":true,"result":[{"message":{"chat":{"id":5},"text":"a"},"update_id":9}]})", 9},
        {"last, spaced", R"({"ok":true,"result":[{"message":{"text":"a"} , "update_id" : -9 }]})", -9},
        {"a nested key first", R"({"result":[{"message":{"update_id":99},"update_id":12}]})", 12},
        {"the key inside a text first", R"({"result":[{"message":{"text":"\",\"update_id\":99"},"update_id":13}]})",
         13},
        {"a fraction", R"({"result":[{"update_id":1.5}]})", std::nullopt},
        {"none in the first update", R"({"result":[{"message":{}},{"update_id":4}]})", std::nullopt},
        {"no updates", R"({"ok":true,"result":[]})", std::nullopt},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TelegramBridge::firstUpdateID(row.reply), row.found);
        // Fed one byte at a time, each key, number and escape sequence is split at every possible
        // place, so the scanner must carry its state from one piece to the next. The result has to
        // match the one for the whole reply.
        FirstUpdateIDScanner byteByByte;
        for (const char c : row.reply) {
            byteByByte.feed(QByteArrayView(&c, 1));
        }
        EXPECT_EQ(byteByByte.found(), row.found);
    }
}

// A backlog too large to read is still skipped, up to its newest update.
TEST(TelegramBridgeLimits, ABacklogOverTheLimitIsSkippedToItsNewestUpdate) {
    test::FakeBotApi api;
    TelegramBridge bridge(kToken, api.baseAddress());
    api.queue(kChat, QString(TelegramBridge::kMaxReplyBytes + 1000, QLatin1Char('x')));
    api.queue(kChat, QStringLiteral("old"));
    std::optional<bool> drained;
    bridge.drainBacklog([&](bool result) { drained = result; });
    ASSERT_TRUE(test::waitUntil([&] { return drained.has_value(); }, 30000));
    EXPECT_TRUE(*drained);
    // The large update is 500 and the small one 501, so reaching 501 shows that the drain did not
    // stop at the one it could not read.
    EXPECT_EQ(bridge.lastUpdateID(), 501);
    api.queue(kChat, QStringLiteral("new"));
    EXPECT_EQ(pollUntil(bridge, QStringLiteral("new"), 1), QList<TelegramMessage>({{502, kChat, "new"}}));
}

// ===== draining and polling =====

TEST(TelegramBridgePolling, DrainSkipsTheBacklogAndTheNextPollAsksForLaterUpdates) {
    BotApi api;
    // The numbers have gaps, and two updates have no message at all. The count must follow the
    // highest number, 45, not the amount of updates, and the text in 41 must not turn up later as
    // a message.
    api.updatesReply.body =
        updates({QJsonObject{{"update_id", 40}}, textUpdate(41, kChat, "list"), QJsonObject{{"update_id", 45}}});
    EXPECT_TRUE(api.drain());
    EXPECT_EQ(api.lastRequest().method, "GET");
    // The target is compared whole, so a drain asks without an offset or a timeout. The next poll
    // then asks from 45 + 1 = 46, which by the Bot API's rules also confirms the older updates.
    EXPECT_EQ(api.lastRequest().target, api.apiPath("getUpdates"));
    EXPECT_EQ(api.bridge().lastUpdateID(), 45);

    api.updatesReply.body = updates({});
    EXPECT_EQ(api.poll(5), PollResult{});
    EXPECT_EQ(api.lastRequest().target, api.apiPath("getUpdates?offset=46&timeout=5"));
}

TEST(TelegramBridgePolling, APollDeliversTextMessagesAndCountsEveryUpdate) {
    BotApi api;
    QJsonObject noText = textUpdate(48, kChat, "");
    // Replaces the message with one that has a chat but no text field, as for a sticker or a
    // photo. An empty text, sent as update 50 further down, is a separate case with the same
    // outcome: counted, not delivered.
    noText["message"] = QJsonObject{{"chat", QJsonObject{{"id", kChat}}}};
    api.updatesReply.body = updates({textUpdate(46, kChat, "list"), QJsonObject{{"update_id", 47}}, noText});

    EXPECT_EQ(api.poll(5).messages, QList<TelegramMessage>({{46, kChat, "list"}}));
    EXPECT_EQ(api.bridge().lastUpdateID(), 48);
    // Without a drain the last number is 0, so the first poll asks from 1.
    EXPECT_EQ(api.lastRequest().target, api.apiPath("getUpdates?offset=1&timeout=5"));

    // The bridge does not filter by chat or trim the text: a message from chat 777 arrives with
    // its spaces and its chat id, and deciding whom to obey is left to the caller.
    api.updatesReply.body = updates({textUpdate(49, 777, " other chat, kept as sent "), textUpdate(50, kChat, "")});
    EXPECT_EQ(api.poll(5).messages, QList<TelegramMessage>({{49, 777, " other chat, kept as sent "}}));
    EXPECT_EQ(api.lastRequest().target, api.apiPath("getUpdates?offset=49&timeout=5"));
    EXPECT_EQ(api.bridge().lastUpdateID(), 50);
}

// A server that hands out an update again, or one below the offset already
// confirmed, gets no second action: only numbers above the highest one seen
// before the reply are delivered, and the count never goes back.
TEST(TelegramBridgePolling, AnUpdateSeenBeforeIsNeverDeliveredAgain) {
    const struct {
        const char *name;
        QJsonArray result;
        QList<TelegramMessage> delivered;
    } cases[] = {
        {"the last update replayed", {textUpdate(11, kChat, "list")}, {}},
        {"replayed with a new one",
         {textUpdate(11, kChat, "list"), textUpdate(12, kChat, "status")},
         {{12, kChat, "status"}}},
        {"an old number", {textUpdate(5, kChat, "1> rm -rf ~")}, {}},
        {"a new number twice",
         {textUpdate(12, kChat, "status"), textUpdate(12, kChat, "status")},
         {{12, kChat, "status"}}},
    };
    // Each row starts from the same state: the drain brings the count to 10 and one poll delivers
    // 11. The row's reply then answers a request from offset 12, so 5 and 11 are numbers the
    // server should no longer send, and 12 is new but may be acted on only once even when it comes
    // twice in one reply.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        BotApi api;
        api.updatesReply.body = updates({QJsonObject{{"update_id", 10}}});
        ASSERT_TRUE(api.drain());
        api.updatesReply.body = updates({textUpdate(11, kChat, "list")});
        ASSERT_EQ(api.poll(5).messages, QList<TelegramMessage>({{11, kChat, "list"}}));

        api.updatesReply.body = updates(row.result);
        EXPECT_EQ(api.poll(5).messages, row.delivered);
        EXPECT_EQ(api.bridge().lastUpdateID(), row.delivered.isEmpty() ? 11 : 12);
        EXPECT_EQ(api.lastRequest().target, api.apiPath("getUpdates?offset=12&timeout=5"));
    }
}

// A poll that got an answer over HTTP is not a failed poll, even when that answer is a 502 page or
// says ok false. It gives an empty result, and the count stays at 10 so that no update is passed
// over. Numbers written as strings do not count either.
TEST(TelegramBridgePolling, RepliesThatCarryNothingGiveNoMessagesAndKeepTheCount) {
    const struct {
        const char *name;
        HttpResponse reply;
    } cases[] = {
        {"an empty result", {200, updates({})}},
        {"ok false without result", {200, R"({"ok":false,"description":"Conflict"})"}},
        {"an update without a number", {200, updates({QJsonObject{{"update_id", "62"}}})}},
        {"a result that is no list", {200, R"({"ok":true,"result":{"update_id":63}})"}},
        {"a body that is no JSON", {502, "<html>Bad Gateway</html>"}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        BotApi api;
        api.updatesReply.body = updates({QJsonObject{{"update_id", 10}}});
        ASSERT_TRUE(api.drain());
        api.updatesReply = row.reply;
        EXPECT_EQ(api.poll(5), PollResult{});
        EXPECT_EQ(api.bridge().lastUpdateID(), 10);
    }
}

// An update that cannot be understood is dropped, the rest of its reply
// still delivered, and the next poll asks past it: one odd update never
// silences the bot.
TEST(TelegramBridgePolling, UnreadableUpdatesAreSkippedAndCounted) {
    const auto withMessage = [](qint64 id, const QJsonValue &message) {
        return QJsonObject{{"update_id", id}, {"message", message}};
    };
    const struct {
        const char *name;
        QJsonObject odd;
    } cases[] = {
        {"a chat id that is text",
         withMessage(70, QJsonObject{{"chat", QJsonObject{{"id", "not-a-number"}}}, {"text", "x"}})},
        {"no chat id", withMessage(70, QJsonObject{{"chat", QJsonObject{}}, {"text", "x"}})},
        {"no chat", withMessage(70, QJsonObject{{"text", "x"}})},
        {"a text that is no string", withMessage(70, QJsonObject{{"chat", QJsonObject{{"id", kChat}}}, {"text", 5}})},
        {"a message that is no object", withMessage(70, "hello")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        BotApi api;
        // The odd update has the highest readable number, 70, so the count must come from it
        // although its message is dropped. The one numbered by the string "71" adds nothing, which
        // is why the next poll asks from 71. Update 68 follows 69 but is still delivered, because
        // both are above the 0 seen before this reply.
        api.updatesReply.body = updates({textUpdate(69, kChat, "before"), row.odd, QJsonObject{{"update_id", "71"}},
                                         textUpdate(68, kChat, "after")});
        EXPECT_EQ(api.poll(5).messages, QList<TelegramMessage>({{69, kChat, "before"}, {68, kChat, "after"}}));
        EXPECT_EQ(api.bridge().lastUpdateID(), 70);

        api.updatesReply.body = updates({textUpdate(72, kChat, "status")});
        EXPECT_EQ(api.poll(5).messages, QList<TelegramMessage>({{72, kChat, "status"}}));
        EXPECT_EQ(api.lastRequest().target, api.apiPath("getUpdates?offset=71&timeout=5"));
    }
}

TEST(TelegramBridgePolling, APollWithoutAReplyFails) {
    BotApi refused;
    refused.server.stopListening();
    EXPECT_EQ(refused.poll(5), PollResult::failed());

    BotApi held;
    held.updatesReply.delayMs = HttpResponse::kHold;
    TelegramBridge::Timing timing;
    // The time allowed for a poll is its own seconds plus this margin. A short margin lets the
    // one-second poll below end soon after its second is over, while the server goes on holding
    // the reply.
    timing.pollMargin = std::chrono::milliseconds(300);
    // Makes the bridge with this timing now; left to the poll below, it would be made with the
    // default one.
    held.bridge(timing);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(held.poll(1), PollResult::failed());
    EXPECT_GE(clock.elapsed(), 1000) << "gave up before the API's own hold time";

    // A reply that comes within the poll's own seconds is a reply.
    held.updatesReply = {200, updates({textUpdate(3, kChat, "late")})};
    held.updatesReply.delayMs = 400;
    EXPECT_EQ(held.poll(1).messages, QList<TelegramMessage>({{3, kChat, "late"}}));
}

// A drain is stricter than a poll: it needs status 200, ok true and a list in result, and
// otherwise reports failure without moving the count, even if the reply holds update 8. What the
// list contains is not held against it: a number like 8.5 is ignored and the drain still succeeds
// with the count at 0.
TEST(TelegramBridgePolling, ADrainSucceedsOnlyWithTheListOfPendingUpdates) {
    const struct {
        const char *name;
        std::optional<HttpResponse> reply; // nothing: the connection is refused
        bool drained;
        qint64 lastUpdateID;
    } cases[] = {
        {"a backlog", HttpResponse{200, updates({QJsonObject{{"update_id", 8}}})}, true, 8},
        {"no backlog", HttpResponse{200, updates({})}, true, 0},
        {"refused connection", std::nullopt, false, 0},
        {"ok false", HttpResponse{200, R"({"ok":false,"error_code":429,"result":[{"update_id":8}]})"}, false, 0},
        {"an error status", HttpResponse{401, R"({"ok":true,"result":[{"update_id":8}]})"}, false, 0},
        {"no JSON", HttpResponse{200, "<html></html>"}, false, 0},
        {"an update without a whole number", HttpResponse{200, updates({QJsonObject{{"update_id", 8.5}}})}, true, 0},
        {"an update with an unreadable message",
         HttpResponse{200, updates({QJsonObject{{"update_id", 8}, {"message", QJsonObject{{"chat", 1}}}}})}, true, 8},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        BotApi api;
        api.answerWith(&BotApi::updatesReply, row.reply);
        EXPECT_EQ(api.drain(), row.drained);
        EXPECT_EQ(api.bridge().lastUpdateID(), row.lastUpdateID);
    }
}

// ===== sending texts =====

// The text field of a "sendMessage" form body, still encoded.
QByteArray encodedText(const HttpRequest &request) {
    // If the body does not begin with the expected chat and text fields, the whole body comes back
    // in a marked form, so the failed comparison shows what was really sent.
    const QByteArray prefix = "chat_id=" + QByteArray::number(kChat) + "&text=";
    return request.body.startsWith(prefix) ? request.body.mid(prefix.size()) : "<body: " + request.body + '>';
}

QString repeatedPiece(const QString &piece, int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

TEST(TelegramBridgeSending, TextsGoOutAsAFormWithTheirOwnEncoding) {
    // Spaces must become %20, not a plus sign, and a real plus must be escaped, since form
    // decoding turns a bare plus into a space. Letters, combining marks and digits of other
    // scripts go out as raw UTF-8, while a symbol such as the check mark is escaped as its three
    // bytes.
    const struct {
        const char *name;
        QString text;
        QByteArray encoded;
    } cases[] = {
        {"space and ampersand", "a b&c", "a%20b%26c"},
        {"plus and line feed", "1+1\n", "1%2B1%0A"},
        {"the four unreserved marks", "-._~", "-._~"},
        {"reserved characters", "/?=%#", "%2F%3F%3D%25%23"},
        {"Cyrillic and German letters stay raw", "Привет Grüße", "Привет%20Grüße"},
        {"combining marks and other digits stay raw", "e\u0301\u0663", "e\u0301\u0663"},
        {"a symbol is escaped byte by byte", "\u2713", "%E2%9C%93"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        BotApi api;
        EXPECT_TRUE(api.send(row.text));
        const HttpRequest request = api.lastRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, api.apiPath("sendMessage"));
        EXPECT_EQ(request.headers.value("content-type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(encodedText(request), row.encoded);
    }
}

// Cut at the character limit as the user counts, and at the API's limit in
// UTF-16 units, always between whole characters.
TEST(TelegramBridgeSending, LongTextsAreCutByCharactersAsTheUserSeesThem) {
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD"); // one character, two scalars
    // Two limits apply, 4000 visible characters and 4096 UTF-16 units, and the ellipsis counts
    // towards both. 4001 letters become 3999 plus the ellipsis. One thumb takes 4 units, so 1024
    // fit exactly, while 1025 are cut to 1023 (4092 + 1 units), since 1024 and an ellipsis would
    // make 4097. In the last row 3094 + 250 * 4 + 1 = 4095, and one more thumb would go over.
    const struct {
        const char *name;
        QString text;
        QString sent;
    } cases[] = {
        {"4000 letters", repeatedPiece("a", 4000), repeatedPiece("a", 4000)},
        {"4001 letters", repeatedPiece("a", 4001), repeatedPiece("a", 3999) + QChar(0x2026)},
        {"1024 emoji within the API's 4096 units", repeatedPiece(thumb, 1024), repeatedPiece(thumb, 1024)},
        {"1025 emoji, cut to whole ones within 4096 units", repeatedPiece(thumb, 1025),
         repeatedPiece(thumb, 1023) + QChar(0x2026)},
        {"4000 letters then a long emoji", repeatedPiece("a", 3999) + thumb, repeatedPiece("a", 3999) + thumb},
        {"letters then emoji past 4096 units", repeatedPiece("a", 3094) + repeatedPiece(thumb, 300),
         repeatedPiece("a", 3094) + repeatedPiece(thumb, 250) + QChar(0x2026)},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        BotApi api;
        EXPECT_TRUE(api.send(row.text));
        EXPECT_EQ(QUrl::fromPercentEncoding(encodedText(api.lastRequest())), row.sent);
    }

    // One character of 300,001 units: where inside it the cut falls is not
    // the point, only that the API's limit holds.
    BotApi api;
    // The letter with its 300,000 combining accents counts as a single character, so the character
    // limit lets it through and only the limit in units can cut it.
    EXPECT_TRUE(api.send("a" + repeatedPiece(QChar(0x0301), 300000)));
    const QString sent = QUrl::fromPercentEncoding(encodedText(api.lastRequest()));
    EXPECT_LE(sent.size(), TelegramBridge::kMaxTextUnits);
    EXPECT_TRUE(sent.startsWith(u'a') && sent.endsWith(QChar(0x2026))) << sent.left(10).toStdString();
}

TEST(TelegramBridgeSending, ASendIsTrueOnlyWhenTheApiAcceptedIt) {
    // Acceptance needs both status 200 and a JSON ok that is the boolean true. Neither a 500 that
    // claims ok nor the string "true" is enough.
    const struct {
        const char *name;
        std::optional<HttpResponse> reply; // nothing: the connection is refused
        bool accepted;
    } cases[] = {
        {"200 with ok true", HttpResponse{200, kAccepted}, true},
        {"200 with ok false", HttpResponse{200, R"({"ok":false,"description":"chat not found"})"}, false},
        {"ok as a string", HttpResponse{200, R"({"ok":"true"})"}, false},
        {"an error status", HttpResponse{400, R"({"ok":false})"}, false},
        {"an error status claiming ok", HttpResponse{500, kAccepted}, false},
        {"no JSON", HttpResponse{200, "accepted"}, false},
        {"refused connection", std::nullopt, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        BotApi api;
        api.answerWith(&BotApi::sendReply, row.reply);
        EXPECT_EQ(api.send("hello"), row.accepted);
    }

    BotApi empty;
    EXPECT_FALSE(empty.send(""));
    // The false result alone could also come from a failed request; the connection count shows
    // that an empty text is turned down before the network is used.
    EXPECT_EQ(empty.server.connectionCount(), 0);
}

// ===== photos =====

struct PhotoFile {
    PhotoFile() { EXPECT_TRUE(dir.isValid()); }
    // The file object is closed when this returns, so the bytes are on disk before the bridge
    // opens the path. The directory belongs to this object and removes leftover files at the end
    // of the test.
    QString write(const QByteArray &bytes, const QString &name = "korvane_shot_7.png") {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

TEST(TelegramBridgePhotos, TheUploadIsAMultipartFormWithTheChatTheCaptionAndTheImage) {
    // Bytes that are no image go out as read.
    const QByteArray image("not a picture\r\n\0\xff", 17);
    // Made from the chat id and the image's byte count, 17 here: 13 letters and spaces, CR, LF, a
    // zero byte and 0xFF. The image is built with an explicit length because it would otherwise
    // end at the zero byte.
    const QByteArray boundary = "korvane--1001234567890-17";
    const QByteArray chatField = "--" + boundary +
                                 "\r\nContent-Disposition: form-data; name=\"chat_id\"\r\n\r\n"
                                 "-1001234567890\r\n";
    const QByteArray photoPart = "--" + boundary +
                                 "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"screenshot.png\"\r\n"
                                 "Content-Type: image/png\r\n\r\n" +
                                 image + "\r\n--" + boundary + "--\r\n";
    // One character over the caption limit of 1024, so 1023 letters and the ellipsis must remain.
    // Each letter takes two bytes in UTF-8, so a cut counted in bytes would give a different body.
    const QString longCaption = repeatedPiece("\u00e9", 1025);
    const struct {
        const char *name;
        QString caption;
        QByteArray body;
    } cases[] = {
        {"with a caption", "\U0001F4F8 Terminal 2",
         chatField + "--" + boundary +
             "\r\nContent-Disposition: form-data; name=\"caption\"\r\n\r\n"
             "\xF0\x9F\x93\xB8 Terminal 2\r\n" +
             photoPart},
        {"without a caption", "", chatField + photoPart},
        {"with a caption over the limit", longCaption,
         chatField + "--" + boundary + "\r\nContent-Disposition: form-data; name=\"caption\"\r\n\r\n" +
             (repeatedPiece("\u00e9", 1023) + QChar(0x2026)).toUtf8() + "\r\n" + photoPart},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        BotApi api;
        PhotoFile file;
        EXPECT_TRUE(api.sendPhoto(file.write(image), row.caption));
        const HttpRequest request = api.lastRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, api.apiPath("sendPhoto"));
        EXPECT_EQ(request.headers.value("content-type"), "multipart/form-data; boundary=" + boundary);
        EXPECT_EQ(request.body, row.body);
    }
}

TEST(TelegramBridgePhotos, TheFileIsGoneAfterwardsWhateverHappened) {
    const HttpResponse accepted{200, kAccepted};
    // An empty content and no content differ: the first makes a file of zero bytes, which must be
    // deleted though it is never sent, and the second makes no file. A refused connection gives 0
    // requests because nothing reaches the server.
    const struct {
        const char *name;
        std::optional<HttpResponse> reply; // nothing: the connection is refused
        std::optional<QByteArray> content; // nothing: there is no file
        bool deleteAfter;
        bool accepted;
        qsizetype requests;
    } cases[] = {
        {"accepted", accepted, "image", true, true, 1},
        {"refused by the API", HttpResponse{400, R"({"ok":false,"description":"PHOTO_INVALID"})"}, "image", true, false,
         1},
        {"no connection", std::nullopt, "image", true, false, 0},
        {"an empty file is not sent", accepted, "", true, false, 0},
        {"a missing file is not sent", accepted, std::nullopt, true, false, 0},
        {"kept when not asked to delete", accepted, "image", false, true, 1},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        BotApi api;
        api.answerWith(&BotApi::sendReply, row.reply);
        PhotoFile file;
        const QString path = row.content ? file.write(*row.content) : file.dir.filePath("missing.png");
        EXPECT_EQ(api.sendPhoto(path, "caption", row.deleteAfter), row.accepted);
        EXPECT_EQ(QFile::exists(path), row.content && !row.deleteAfter);
        EXPECT_EQ(api.server.requests().size(), row.requests);
    }
}

TEST(TelegramBridgePhotos, TheFileIsGoneAlsoWhenTheBridgeGoesAwayFirst) {
    BotApi api;
    api.sendReply.delayMs = HttpResponse::kHold;
    PhotoFile file;
    const QString path = file.write("image");
    bool called = false;
    api.bridge().sendPhoto(path, "caption", kChat, true, [&](bool) { called = true; });
    // The request must have arrived before the bridge is destroyed, so that it goes away in the
    // middle of an upload. The reply is held back, so the callback cannot have run by then.
    ASSERT_TRUE(test::waitUntil([&] { return !api.server.requests().isEmpty(); }));
    api.made.reset();
    // Waits instead of checking once, since the file may be removed a moment after the bridge
    // itself is gone. The callback must stay silent, because whoever passed it may no longer
    // exist.
    EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(path); }));
    EXPECT_FALSE(called);
}

// ===== image preparation =====

QByteArray encodedImage(const QImage &image, const char *format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// A single colour compresses to very little, so such an image can exceed the pixel limit while
// staying far below the byte limit.
QImage flatImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(QColor(30, 120, 200));
    return image;
}

// Opaque random pixels, which no encoder can make small.
QImage noiseImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    // A fixed seed gives the same pixels in every run, so the encoded sizes do not vary between
    // runs of the same encoder.
    QRandomGenerator random(40);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = random.generate() | 0xFF000000u; // alpha is the top byte in little-endian RGBA
        }
    }
    return image;
}

// Trailing bytes after the image's end, which readers ignore.
QByteArray paddedTo(QByteArray bytes, qint64 size) {
    EXPECT_LE(bytes.size(), size);
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

struct Decoded {
    QByteArray format;
    QSize size;
};

Decoded decoded(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format is detected from the content, and asked for before reading moves the device past
    // the image. Bytes that are no image give an empty format and a size of 0 by 0.
    const QByteArray format = reader.format();
    return {format, reader.read().size()};
}

TEST(TelegramBridgeImages, ImagesAreRedrawnOnlyWhenTheyExceedALimit) {
    constexpr qint64 kLimit = TelegramBridge::kMaxPhotoBytes;
    const QByteArray wide = encodedImage(flatImage(4096, 100), "png");
    // The longer side comes down to 4096 and the other follows: 2000 * 4096 / 5000 = 1638.4, kept
    // as 1638. Padding puts the byte size exactly at the limit or one above it without touching
    // the pixels. Bytes that cannot be read as an image come back as they were, even over the
    // limit.
    const struct {
        const char *name;
        QByteArray source;
        bool unchanged;
        QSize size; // when redrawn
    } cases[] = {
        {"too many pixels", encodedImage(flatImage(5000, 2000), "png"), false, {4096, 1638}},
        {"too many pixels, upright", encodedImage(flatImage(2000, 5000), "jpeg"), false, {1638, 4096}},
        {"both limits met exactly", paddedTo(wide, kLimit), true, {}},
        {"one byte over", paddedTo(wide, kLimit + 1), false, {4096, 100}},
        {"one pixel over", encodedImage(flatImage(4097, 100), "png"), false, {4096, 100}},
        {"a fitting image", paddedTo(encodedImage(flatImage(1600, 1000), "png"), 2'000'000), true, {}},
        {"no image at all", QByteArray(kLimit + 10, 'x'), true, {}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const QByteArray prepared =
            TelegramBridge::prepareForUpload(row.source, kLimit, TelegramBridge::kMaxPhotoDimension);
        if (row.unchanged) {
            // Compared inside EXPECT_TRUE so that a mismatch does not print the whole image.
            EXPECT_TRUE(prepared == row.source);
            continue;
        }
        const Decoded result = decoded(prepared);
        EXPECT_EQ(result.format, "png");
        EXPECT_EQ(result.size, row.size);
        EXPECT_LE(prepared.size(), kLimit);
    }
}

TEST(TelegramBridgeImages, AnImageThatStaysTooLargeWalksDownTheEncodings) {
    const QImage noise = noiseImage(160, 120);
    const QByteArray png = encodedImage(noise, "png");
    const QList<int> qualities = {80, 60, 40, 25, 20};
    QList<qsizetype> jpegSizes;
    for (const int quality : qualities) {
        jpegSizes.append(encodedImage(noise, "jpeg", quality).size());
    }
    // The table below works only if the sizes strictly fall from PNG through JPEG 80 down to 20.
    // These checks make sure of it: read backwards the JPEG sizes rise, and no two neighbours are
    // equal, so a given limit selects exactly one encoding.
    ASSERT_GT(png.size(), jpegSizes.first());
    ASSERT_TRUE(std::is_sorted(jpegSizes.rbegin(), jpegSizes.rend()));
    ASSERT_EQ(std::adjacent_find(jpegSizes.cbegin(), jpegSizes.cend()), jpegSizes.cend());

    // Over the limit as given, so it is encoded anew at its size.
    const QByteArray source = png + QByteArray(64, '\0');
    // Each limit sits on a border. The exact size of an encoding still fits, and one byte less
    // moves on to the next: jpegSizes[1] gives quality 60, jpegSizes[1] - 1 gives 40. Below the
    // size at quality 20 there is nothing smaller to try, so that one is returned although it
    // exceeds the limit.
    const struct {
        const char *name;
        qint64 limit;
        QByteArray format;
        qsizetype size;
    } cases[] = {
        {"PNG fits", png.size(), "png", png.size()},
        {"JPEG 80 fits", png.size() - 1, "jpeg", jpegSizes[0]},
        {"JPEG 60 fits", jpegSizes[1], "jpeg", jpegSizes[1]},
        {"JPEG 40 fits", jpegSizes[1] - 1, "jpeg", jpegSizes[2]},
        {"JPEG 25 fits", jpegSizes[3], "jpeg", jpegSizes[3]},
        {"nothing fits: JPEG 20 regardless", jpegSizes[4] - 1, "jpeg", jpegSizes[4]},
        {"far below everything", 10, "jpeg", jpegSizes[4]},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const QByteArray prepared = TelegramBridge::prepareForUpload(source, row.limit, 4096);
        const Decoded result = decoded(prepared);
        EXPECT_EQ(result.format, row.format);
        EXPECT_EQ(result.size, noise.size());
        EXPECT_EQ(prepared.size(), row.size);
    }
}

TEST(TelegramBridgeImages, PreparingAPhotoLeavesTheMainThreadFree) {
    // Over the pixel limit, and noise, so it is scaled and then encoded as
    // PNG and at least once as JPEG.
    const QByteArray source = encodedImage(noiseImage(4300, 2000), "jpeg", 95);
    QElapsedTimer clock;
    clock.start();
    // Run once here on the main thread only to measure how long this machine needs, which gives
    // the pause limit below a yardstick that fits slow and fast machines.
    TelegramBridge::prepareForUpload(source, TelegramBridge::kMaxPhotoBytes, TelegramBridge::kMaxPhotoDimension);
    const qint64 preparation = clock.elapsed();

    BotApi api;
    PhotoFile file;
    const QString path = file.write(source);
    QList<qint64> ticks;
    QTimer ticker;
    // The timer fires on the main thread's event loop, so a stretch in which that thread is busy
    // shows up as a gap between two recorded times.
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticks.append(clock.elapsed()); });
    ticker.start(10);
    clock.restart();
    std::optional<bool> accepted;
    api.bridge().sendPhoto(path, "", kChat, true, [&](bool result) { accepted = result; });
    ticks.append(clock.elapsed());
    ASSERT_TRUE(test::waitUntil([&] { return !api.server.requests().isEmpty(); }, 60000));
    // Closes the last gap, from the latest tick to the moment the upload was seen.
    ticks.append(clock.elapsed());
    ticker.stop();

    qint64 longestPause = 0;
    for (qsizetype i = 1; i < ticks.size(); ++i) {
        longestPause = std::max(longestPause, ticks[i] - ticks[i - 1]);
    }
    // Were the preparation to run in the event loop, one gap would be about as long as the
    // measured time. Half of it leaves room for ordinary scheduling delays.
    EXPECT_LT(longestPause, preparation / 2) << "the preparation alone takes " << preparation << " ms";
    ASSERT_TRUE(test::waitUntil([&] { return accepted.has_value(); }));
    // The extra 1000 bytes cover the multipart headers and boundaries around the image.
    EXPECT_LE(api.lastRequest().body.size(), TelegramBridge::kMaxPhotoBytes + 1000);
}

// ===== the token =====

TEST(TelegramBridgeToken, TheTokenReachesNoLogLineAndNoMessage) {
    QTemporaryDir dir;
    const QString logPath = dir.filePath("debug.log");
    test::ScopedEnvironment environment;
    environment.set("KORVANE_DEBUGLOG", logPath.toUtf8());

    // Static because a Qt message handler is a plain function pointer and its lambda can capture
    // nothing. It keeps its content if the test is repeated in one process, hence the clear.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { messages.append(message); });

    {
        // The inner scope destroys the bridge while the handler is still installed, so messages
        // printed during its teardown are checked too.
        BotApi api;
        api.server.stopListening();
        EXPECT_FALSE(api.drain());
        EXPECT_EQ(api.poll(5), PollResult::failed());
        EXPECT_FALSE(api.send("hello"));
    }
    {
        // An API that quotes the address back in its error replies.
        BotApi api;
        // The request target holds the token, so this error text carries it back to the bridge,
        // where logging the description as received would leak it.
        api.server.setHandler([](const HttpRequest &request) {
            return HttpResponse{404, R"({"ok":false,"description":"no such path )" + request.target + "\"}"};
        });
        EXPECT_FALSE(api.drain());
        EXPECT_EQ(api.poll(5), PollResult{});
        EXPECT_FALSE(api.send("hello"));
    }
    qInstallMessageHandler(previous);

    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    // These lines must be there first: an empty log would also be free of the token and would
    // prove nothing.
    EXPECT_TRUE(logged.contains("poll failed: connection refused")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("drain failed")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("send failed")) << logged.toStdString();
    // Only the part after the colon, so a log line that holds the secret without the number before
    // it is caught as well.
    const QString secret = kToken.section(':', 1);
    EXPECT_FALSE(logged.contains(secret)) << logged.toStdString();
    for (const QString &message : std::as_const(messages)) {
        EXPECT_FALSE(message.contains(secret)) << message.toStdString();
    }
}

TEST(TelegramBridgeSettings, TheApiAddressIsASettingWithThePublicDefaultAndNeverCarriesTheTokenInTheClear) {
    auto preferences = Preferences::createInMemory();
    EXPECT_EQ(TelegramBridge::apiBase(*preferences), "https://api.telegram.org");
    // Since the token is part of the request path, plain http is accepted only for loopback hosts,
    // and a private network address is refused like a public one. An entry without a scheme or a
    // host is refused too.
    const struct {
        const char *setting;
        bool usable;
    } cases[] = {
        {"http://127.0.0.1:9", true},       {"http://localhost:9", true},       {"http://[::1]:9", true},
        {"https://bots.example.com", true}, {"http://bots.example.com", false}, {"http://10.0.0.7:8081", false},
        {"ftp://127.0.0.1", false},         {"api.telegram.org", false},        {"https://", false},
    };
    for (const auto &c : cases) {
        preferences->setString(TelegramBridge::kApiBaseKey, c.setting);
        // A usable setting comes back unchanged. An unusable one gives no address at all; it does
        // not fall back to the public default, so a mistyped setting cannot quietly send the bot's
        // traffic there.
        EXPECT_EQ(TelegramBridge::apiBase(*preferences), c.usable ? std::optional<QString>(c.setting) : std::nullopt)
            << c.setting;
    }
}

} // namespace
