/*
 * Checks the helpers that move dates, UUIDs and typed fields in and out of JSON objects. Dates are
 * numbers of seconds and UUIDs are strict text, and the first two tests pin these forms on their
 * own. The later tests read them and other types back through field functions, which answer with
 * an empty optional or an invalid date instead of converting a value of the wrong type.
 */
#include "Services/JsonSupport.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace json = korvane::json;

TEST(JsonSupport, DatesCountSecondsFrom2001) {
    const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(json::referenceSeconds(epoch), 0.0);
    EXPECT_EQ(json::dateFromReferenceSeconds(0), epoch);
    // Dates before the epoch are negative: 1970 to 2001 is 11,323 days of 86,400 seconds.
    EXPECT_EQ(json::referenceSeconds(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)), -978307200.0);
    // The same instant written in another zone gives the same number.
    const QDateTime paris(QDate(2024, 7, 1), QTime(14, 30, 15, 250), QTimeZone("Europe/Paris"));
    // Paris is two hours ahead of UTC in July, so this is 12:30:15.250 UTC, and the 250
    // milliseconds must survive as a fraction.
    const double seconds = json::referenceSeconds(paris);
    EXPECT_DOUBLE_EQ(seconds, json::referenceSeconds(paris.toUTC()));
    const QDateTime back = json::dateFromReferenceSeconds(seconds);
    EXPECT_EQ(back, paris);
    // Comparing two QDateTime values compares instants, not zones, so the check above would also
    // pass for a result in local time.
    EXPECT_EQ(back.timeSpec(), Qt::UTC);
    EXPECT_EQ(json::dateFromReferenceSeconds(-1.5), epoch.addMSecs(-1500));

    // Numbers that name no date give an invalid QDateTime; 1e300 is finite but far outside the
    // range.
    EXPECT_FALSE(json::dateFromReferenceSeconds(std::nan("")).isValid());
    EXPECT_FALSE(json::dateFromReferenceSeconds(std::numeric_limits<double>::infinity()).isValid());
    EXPECT_FALSE(json::dateFromReferenceSeconds(1e300).isValid());
}

// Writing gives one form, without braces and in upper case. Reading accepts either case or a mix,
// but demands the exact length and hyphens in their places, with no braces or spaces around.
TEST(JsonSupport, UuidsAreWrittenUpperCaseAndReadStrictly) {
    const QUuid uuid = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    EXPECT_EQ(json::uuidText(uuid), "0F8FAD5B-D9CB-469F-A165-70867728950E");

    struct Row {
        const char *text;
        bool accepted;
    };
    const Row rows[] = {
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},    {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"0f8fAD5B-d9cb-469F-a165-70867728950E", true},    {"00000000-0000-0000-0000-000000000000", true},
        {"{0F8FAD5B-D9CB-469F-A165-70867728950E}", false}, {" 0F8FAD5B-D9CB-469F-A165-70867728950E", false},
        {"0F8FAD5B-D9CB-469F-A165-70867728950E ", false},  {"0F8FAD5BD9CB469FA16570867728950E", false},
        {"0F8FAD5B-D9CB-469F-A165-70867728950", false},    {"0F8FAD5B-D9CB-469F-A165-70867728950EA", false},
        {"0F8FAD5B-D9CB-469FA-165-70867728950E", false},   {"0G8FAD5B-D9CB-469F-A165-70867728950E", false},
        {"0F8FAD5B_D9CB-469F-A165-70867728950E", false},   {"", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        const auto parsed = json::parseUuid(QString::fromLatin1(row.text));
        EXPECT_EQ(parsed.has_value(), row.accepted);
        // Accepted spellings of the sample UUID must also give the same value. The all-zero row is
        // accepted but has another value, so it is skipped here.
        if (parsed && QString::fromLatin1(row.text).startsWith("0f8f", Qt::CaseInsensitive)) {
            EXPECT_EQ(*parsed, uuid);
        }
    }
}

TEST(JsonSupport, FieldsReadTypedAndOptionalOnesAreLeftOut) {
    QJsonObject record;
    json::insertIfPresent(record, "title", std::optional<QString>("Terminal 1"));
    // An empty optional leaves the key out altogether; it is not written as null.
    json::insertIfPresent(record, "missing", std::optional<QString>());
    json::insertIfPresent(record, "count", std::optional<double>(2));
    record.insert("id", "0f8fad5b-d9cb-469f-a165-70867728950e");
    record.insert("when", 86400.0);
    // The text "true" is deliberately not a boolean, so that boolField has something to refuse.
    record.insert("flag", "true");
    EXPECT_FALSE(record.contains("missing"));
    EXPECT_EQ(json::stringField(record, "title"), std::optional<QString>("Terminal 1"));
    EXPECT_FALSE(json::stringField(record, "count"));
    EXPECT_EQ(json::numberField(record, "count"), std::optional<double>(2));
    EXPECT_FALSE(json::boolField(record, "flag"));
    EXPECT_TRUE(json::uuidField(record, "id").has_value());
    // The title is a string, so it is the UUID parsing that fails here and not the type check.
    EXPECT_FALSE(json::uuidField(record, "title"));
    // 86,400 seconds are one day after the start of 2001.
    EXPECT_EQ(json::dateField(record, "when"), QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC));
    EXPECT_FALSE(json::dateField(record, "title"));
}

// What counts is the value, not how it is written: 42.0 reads as 42 and -0.0 as 0, while 4.5 is
// refused and not rounded.
TEST(JsonSupport, IntegerFieldsAreWholeNumbersOf64Bits) {
    const QJsonObject record = QJsonDocument::fromJson(R"({
        "plain": 42, "zero": 0, "negativeZero": -0.0, "wholeDouble": 42.0, "fraction": 4.5,
        "negative": -1001234567890123, "tooLarge": 1e20, "text": "42", "flag": true
    })")
                                   .object();
    EXPECT_EQ(json::integerField(record, "plain"), std::optional<qint64>(42));
    EXPECT_EQ(json::integerField(record, "zero"), std::optional<qint64>(0));
    EXPECT_EQ(json::integerField(record, "negativeZero"), std::optional<qint64>(0));
    EXPECT_EQ(json::integerField(record, "wholeDouble"), std::optional<qint64>(42));
    // This value does not fit in 32 bits, so it would be damaged by a detour through int.
    EXPECT_EQ(json::integerField(record, "negative"), std::optional<qint64>(-1001234567890123));
    EXPECT_FALSE(json::integerField(record, "fraction"));
    // 1e20 is whole but above the 64-bit maximum of about 9.22e18, so it is refused instead of
    // clamped.
    EXPECT_FALSE(json::integerField(record, "tooLarge"));
    EXPECT_FALSE(json::integerField(record, "text"));
    EXPECT_FALSE(json::integerField(record, "flag"));
    // A missing key gives the same empty answer as a value of the wrong type; callers that must
    // tell them apart have to ask the object itself.
    EXPECT_FALSE(json::integerField(record, "absent"));
}
