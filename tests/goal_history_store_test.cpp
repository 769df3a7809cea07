/*
 * Exercises the stored list of finished goals through in-memory Preferences. The tests either put
 * hand-written JSON under kPreferenceKey and load it, or call add and look at both the list it
 * returns and the raw JSON left behind. Together they pin the rules: newest first, at most fifty,
 * an unusable element dropped without its neighbours, and one copy per added id. The helpers at
 * the top build a valid record, spoil single keys of it and reduce a result to its goal texts.
 */
#include "Models/GoalHistoryStore.h"
#include "Services/JsonSupport.h"
#include "Services/Preferences.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

using korvane::GoalHistoryStore;
using korvane::GoalRecord;
using korvane::Preferences;

namespace {

// A readable stored record whose goal text is `goal`.
QJsonObject recordJson(const QString &goal) {
    // The records all carry this one id, and the cases below still expect several of them back, so
    // loading does not merge equal ids; add does that.
    return QJsonObject{
        {"id", "0F6E4A1C-2B3D-4E5F-8A9B-0C1D2E3F4A5B"},
        {"goal", goal},
        {"outcome", "completed"},
        {"iterations", 3},
        {"finalProgress", 100},
        {"summary", "all checks pass"},
        {"criteria", QJsonArray{QJsonObject{{"text", "builds"}, {"passed", true}}}},
        {"finishedAt", 700000000.5},
    };
}

QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value) {
    object.insert(key, value);
    return object;
}

QJsonObject without(QJsonObject object, const QString &key) {
    object.remove(key);
    return object;
}

QStringList goalsOf(const QList<GoalRecord> &records) {
    QStringList goals;
    for (const GoalRecord &record : records) {
        goals << record.goal;
    }
    return goals;
}

// An empty `stored` means the key is never written, which is not the same as storing a JSON null
// or an empty list.
struct LoadCase {
    const char *name;
    std::optional<QJsonValue> stored;
    QStringList expectedGoals;
};

TEST(GoalHistoryStore, LoadsTheReadableRecordsInStoredOrder) {
    const QJsonObject good = recordJson("good");
    QJsonArray sixty;
    QStringList firstFifty;
    // Goals 0 to 59 are stored and only 0 to 49 are expected, so the cut must fall on the tail,
    // where the oldest goals lie.
    for (int i = 0; i < 60; ++i) {
        sixty.append(recordJson(QStringLiteral("goal %1").arg(i)));
        if (i < 50) {
            firstFifty << QStringLiteral("goal %1").arg(i);
        }
    }

    // A wrong outer type gives an empty list, while a bad element costs only itself: in the
    // outcome case, "abandoned" removes b and leaves a, c and d. Numbers are judged by value and
    // not by spelling, so 2.0 iterations pass and 2.5 do not. Unknown extra keys are ignored.
    const std::vector<LoadCase> cases = {
        {"nothing stored", std::nullopt, {}},
        {"an empty list", QJsonArray{}, {}},
        {"an object instead of a list", QJsonValue(good), {}},
        {"text instead of a list", QJsonValue("[{\"goal\": \"x\"}]"), {}},
        {"a number instead of a list", QJsonValue(42), {}},
        {"three readable records", QJsonArray{recordJson("a"), recordJson("b"), recordJson("c")}, {"a", "b", "c"}},
        {"a record without a summary",
         QJsonArray{recordJson("a"), without(recordJson("b"), "summary"), recordJson("c")},
         {"a", "c"}},
        {"an unknown outcome",
         QJsonArray{recordJson("a"), with(recordJson("b"), "outcome", "abandoned"),
                    with(recordJson("c"), "outcome", "stalled"), with(recordJson("d"), "outcome", "stopped")},
         {"a", "c", "d"}},
        {"a finishing time as a date string",
         QJsonArray{with(recordJson("a"), "finishedAt", "2023-11-14T22:13:20Z"), recordJson("b")},
         {"b"}},
        {"elements that are not objects",
         QJsonArray{recordJson("a"), 7, "text", true, QJsonValue(), QJsonArray{recordJson("nested")}, recordJson("b")},
         {"a", "b"}},
        {"sixty records", sixty, firstFifty},
        {"a lower-case id", QJsonArray{with(recordJson("a"), "id", "0f6e4a1c-2b3d-4e5f-8a9b-0c1d2e3f4a5b")}, {"a"}},
        {"an id that is no UUID", QJsonArray{with(recordJson("a"), "id", "not-a-uuid"), recordJson("b")}, {"b"}},
        {"a fractional iteration count", QJsonArray{with(recordJson("a"), "iterations", 2.5), recordJson("b")}, {"b"}},
        {"a whole number written with a fraction", QJsonArray{with(recordJson("a"), "iterations", 2.0)}, {"a"}},
        {"progress as text", QJsonArray{with(recordJson("a"), "finalProgress", "100"), recordJson("b")}, {"b"}},
        {"a criterion of the wrong shape",
         QJsonArray{with(recordJson("a"), "criteria", QJsonArray{QJsonObject{{"text", "x"}, {"passed", "yes"}}}),
                    with(recordJson("b"), "criteria", QJsonArray{"builds"}), recordJson("c")},
         {"c"}},
        {"criteria that are not a list",
         QJsonArray{with(recordJson("a"), "criteria", QJsonObject{}), recordJson("b")},
         {"b"}},
        {"a null goal", QJsonArray{with(recordJson("a"), "goal", QJsonValue()), recordJson("b")}, {"b"}},
        {"keys beyond the record's", QJsonArray{with(recordJson("a"), "extra", QJsonArray{1, 2})}, {"a"}},
    };
    for (const LoadCase &c : cases) {
        // A store of its own for each case, so a skipped setJson really means an absent key and
        // not the previous case's value.
        std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
        if (c.stored) {
            preferences->setJson(GoalHistoryStore::kPreferenceKey, *c.stored);
        }
        EXPECT_EQ(goalsOf(GoalHistoryStore::load(*preferences)), c.expectedGoals) << c.name;
    }
}

// The record is parsed from text with its keys in another order than recordJson's, and its fields
// have distinct values, so two swapped fields would show.
TEST(GoalHistoryStore, ReadsEveryFieldOfAStoredRecord) {
    const QByteArray stored = R"([{
        "finishedAt": 721692800.375,
        "criteria": [{"text": "tests pass", "passed": true}, {"text": "lint is clean", "passed": false}],
        "summary": "two of three checks",
        "finalProgress": 67,
        "iterations": 12,
        "outcome": "stalled",
        "goal": "make the build green",
        "id": "A1B2C3D4-E5F6-4789-9ABC-DEF012345678"
    }])";
    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    preferences->setJson(GoalHistoryStore::kPreferenceKey, QJsonDocument::fromJson(stored).array());

    const QList<GoalRecord> records = GoalHistoryStore::load(*preferences);
    ASSERT_EQ(records.size(), 1);
    const GoalRecord &record = records.front();
    EXPECT_EQ(record.id, QUuid("{a1b2c3d4-e5f6-4789-9abc-def012345678}"));
    EXPECT_EQ(record.goal, "make the build green");
    EXPECT_EQ(record.outcome, GoalRecord::Outcome::Stalled);
    EXPECT_EQ(record.iterations, 12);
    EXPECT_EQ(record.finalProgress, 67);
    EXPECT_EQ(record.summary, "two of three checks");
    EXPECT_EQ(record.criteria, (QList<GoalRecord::CriterionSnapshot>{{"tests pass", true}, {"lint is clean", false}}));
    // 721692800 s after 2001-01-01 UTC is 2023-11-14 22:13:20 UTC.
    EXPECT_EQ(record.finishedAt().toUTC(), QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20, 375), QTimeZone::utc()));
}

// A new UUID on each call makes the records distinct to add, even with equal goals. The criteria
// are out of alphabetical order, so sorting them would show, and .375 s is exact in binary, so
// times can be compared for equality. `index` moves the finishing time on by that many seconds.
GoalRecord makeRecord(const QString &goal, int index = 0) {
    GoalRecord record{QUuid::createUuid(),
                      goal,
                      GoalRecord::Outcome::Stalled,
                      7,
                      42,
                      "4/10 tests passing",
                      {{"zeta", true}, {"alpha", false}, {"mid", true}}};
    record.setFinishedAt(QDateTime(QDate(2026, 3, 1), QTime(9, 30, 15, 375), QTimeZone::utc()).addSecs(index));
    return record;
}

// What another writer stored beyond 32-bit counts or millisecond times is
// read as it is and written back unchanged when a goal is added.
TEST(GoalHistoryStore, LargeCountsAndFineTimesSurviveBeingReadAndWrittenBack) {
    // Both counts overflow 32 bits in a way that would look plausible: cut down, 5'000'000'000
    // becomes 705'032'704 and -4'294'967'297 becomes -1. The time has digits below the
    // millisecond, which a trip through QDateTime would lose.
    const QJsonObject odd = with(
        with(with(recordJson("odd"), "iterations", qint64(5'000'000'000)), "finalProgress", qint64(-4'294'967'297)),
        "finishedAt", 721692800.123456789);
    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    preferences->setJson(GoalHistoryStore::kPreferenceKey, QJsonArray{odd});

    const QList<GoalRecord> loaded = GoalHistoryStore::load(*preferences);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.front().iterations, 5'000'000'000);
    EXPECT_EQ(loaded.front().finalProgress, -4'294'967'297);
    EXPECT_EQ(loaded.front().finishedAtSeconds, 721692800.123456789);

    // add puts the new record in front, so the odd one is rewritten at index 1. Reading the raw
    // JSON there checks the writing side on its own.
    GoalHistoryStore::add(makeRecord("newer"), *preferences);
    const QJsonArray stored = preferences->jsonValue(GoalHistoryStore::kPreferenceKey)->toArray();
    ASSERT_EQ(stored.size(), 2);
    const QJsonObject rewritten = stored.at(1).toObject();
    EXPECT_EQ(rewritten.value("iterations").toInteger(), 5'000'000'000);
    EXPECT_EQ(rewritten.value("finalProgress").toInteger(), -4'294'967'297);
    EXPECT_EQ(rewritten.value("finishedAt").toDouble(), 721692800.123456789);
}

TEST(GoalHistoryStore, AnAddedRecordComesBackWholeInTheStoredFormat) {
    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    const GoalRecord record = makeRecord("ship the cart");
    EXPECT_EQ(GoalHistoryStore::add(record, *preferences), QList<GoalRecord>{record});
    EXPECT_EQ(GoalHistoryStore::load(*preferences), QList<GoalRecord>{record})
        << "criteria order and the fraction of a second survive";

    // The JSON is inspected directly because a mistake made alike in writing and reading would
    // cancel out in the round trip above.
    const QJsonArray stored = preferences->jsonValue(GoalHistoryStore::kPreferenceKey)->toArray();
    ASSERT_EQ(stored.size(), 1);
    const QJsonObject object = stored.first().toObject();
    EXPECT_EQ(object.value("id").toString(), record.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(object.value("outcome").toString(), "stalled");
    // 2026-03-01 is 9190 days after 2001-01-01, or 794016000 s; 09:30:15.375 adds 34215.375 s.
    EXPECT_DOUBLE_EQ(object.value("finishedAt").toDouble(), 794050215.375);
    // QJsonObject returns its keys sorted, so this compares the exact set: a missing key fails as
    // well as an extra one.
    EXPECT_EQ(object.keys(), (QStringList{"criteria", "finalProgress", "finishedAt", "goal", "id", "iterations",
                                          "outcome", "summary"}));
}

TEST(GoalHistoryStore, AddingRereadsTheStoredListAndKeepsFifty) {
    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    // Two sessions that loaded the same (empty) history each add a goal.
    const GoalRecord first = makeRecord("first session's goal");
    const GoalRecord second = makeRecord("second session's goal");
    GoalHistoryStore::add(first, *preferences);
    EXPECT_EQ(goalsOf(GoalHistoryStore::add(second, *preferences)),
              (QStringList{"second session's goal", "first session's goal"}));

    // The same record again replaces its earlier copy.
    GoalRecord again = first;
    // The id stays and the summary changes, so matching whole records would keep both copies and
    // give three entries. The replacement also moves to the front.
    again.summary = "written twice";
    const QList<GoalRecord> replaced = GoalHistoryStore::add(again, *preferences);
    ASSERT_EQ(replaced.size(), 2);
    EXPECT_EQ(replaced.first().summary, "written twice");

    QList<GoalRecord> fifty;
    for (int i = 0; i < 50; ++i) {
        fifty.append(makeRecord(QStringLiteral("goal %1").arg(i), i));
    }
    // Written straight to the preferences in list order, which makes goal 0 the newest. Adding one
    // more gives 51, so goal 49 at the end falls off and goal 48 becomes the last.
    preferences->setJson(GoalHistoryStore::kPreferenceKey, korvane::json::recordArray(fifty));
    const QList<GoalRecord> added = GoalHistoryStore::add(makeRecord("newest"), *preferences);
    ASSERT_EQ(added.size(), 50);
    EXPECT_EQ(added.first().goal, "newest");
    EXPECT_EQ(added.last().goal, "goal 48");
    EXPECT_EQ(GoalHistoryStore::load(*preferences), added);
}

} // namespace
