/*
 * Exercises the session history as a list of records: merging one in, removing one, and saving and
 * loading the list through preferences. The list operations take a history and return the changed
 * one, while save and load go through a JSON array under a single key. Dates are offsets from a
 * fixed noon, so the expected order does not depend on the clock.
 */
#include "Models/SessionHistoryStore.h"
#include "Services/JsonSupport.h"
#include "Services/Preferences.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

using namespace korvane;

namespace {

// Spelled out so the tests can inspect what save wrote and plant JSON for load; it has to match
// the key the store uses.
const QString kHistoryKey = QStringLiteral("korvane.sessionHistory");
const QDateTime kNoon = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// Each call makes a new id, so two records built here can only count as the same entry through
// their directory and command. The minute may be negative: -5 gives 11:55.
SessionRecord record(const QString &title, const QString &dir, std::optional<QString> command, int minute) {
    return SessionRecord{QUuid::createUuid(), title, dir, std::move(command), kNoon.addSecs(60 * minute)};
}

QStringList titlesOf(const QList<SessionRecord> &records) {
    QStringList titles;
    for (const SessionRecord &r : records) {
        titles.append(r.title);
    }
    return titles;
}

TEST(SessionHistoryStore, UpsertingReplacesTheSameEntryAndKeepsNewestFirst) {
    const SessionRecord api = record("api", "/work/api", QStringLiteral("claude --dangerously-skip-permissions"), 1);
    const SessionRecord web = record("web", "/work/web", std::nullopt, 2);
    const QList<SessionRecord> history{web, api};

    // A copy keeps the id, so this is the same entry with a new title and a date of 12:10.
    SessionRecord sameSessionLater = web;
    sameSessionLater.title = "web again";
    sameSessionLater.lastActive = kNoon.addSecs(600);

    // An entry is replaced when the id matches, or when directory and command both match. Commands
    // are compared with outer blanks trimmed and runs of spaces folded, and a blank one equals no
    // command. Directories are compared as written, so "/work/api/" and "/work/api" are two
    // entries.
    const struct {
        const char *name;
        SessionRecord added;
        QStringList titles;
    } cases[] = {
        {"a new entry goes in by date", record("docs", "/work/docs", std::nullopt, 3), {"docs", "web", "api"}},
        {"the same id replaces its record", sameSessionLater, {"web again", "api"}},
        {"the same command with doubled and trailing spaces in the same directory",
         record("api 2", "/work/api", QStringLiteral("  claude  --dangerously-skip-permissions "), 5),
         {"api 2", "web"}},
        {"two plain shells in the same directory are one entry",
         record("shell", "/work/web", std::nullopt, 4),
         {"shell", "api"}},
        {"an empty command counts as none", record("shell", "/work/web", QStringLiteral(" \t"), 4), {"shell", "api"}},
        {"the same command in another directory is another entry",
         record("api elsewhere", "/work/api/", QStringLiteral("claude --dangerously-skip-permissions"), 6),
         {"api elsewhere", "web", "api"}},
        {"tabs inside the command are not folded",
         record("tabbed", "/work/api", QStringLiteral("claude\t--dangerously-skip-permissions"), 6),
         {"tabbed", "web", "api"}},
        {"an older record is sorted behind newer ones", record("old", "/tmp", std::nullopt, -5), {"web", "api", "old"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(titlesOf(SessionHistoryStore::upserting(c.added, history)), c.titles) << c.name;
    }
}

TEST(SessionHistoryStore, UpsertingKeepsTheFortyNewest) {
    QList<SessionRecord> history;
    // Each record gets its own directory; with a shared one, these commandless records would
    // replace each other and the list would never fill.
    for (int i = 0; i < SessionHistoryStore::kMaxRecords; ++i) {
        history = SessionHistoryStore::upserting(record(QString::number(i), "/d" + QString::number(i), {}, i), history);
    }
    ASSERT_EQ(history.size(), 40);
    // Minute 100 makes this the newest of 41, so record "0" at minute 0 falls off and "1" becomes
    // the last.
    history = SessionHistoryStore::upserting(record("41st", "/d41", {}, 100), history);
    ASSERT_EQ(history.size(), 40);
    EXPECT_EQ(history.first().title, "41st");
    EXPECT_EQ(history.last().title, "1") << "the oldest record is dropped";
}

TEST(SessionHistoryStore, EqualDatesKeepTheirOrderWithTheNewRecordFirst) {
    const SessionRecord a = record("a", "/a", {}, 0);
    const SessionRecord b = record("b", "/b", {}, 0);
    // All three dates are equal, so the order shows that ties put the added record first and leave
    // a before b.
    EXPECT_EQ(titlesOf(SessionHistoryStore::upserting(record("c", "/c", {}, 0), {a, b})), (QStringList{"c", "a", "b"}));
}

TEST(SessionHistoryStore, RemovingDropsOnlyThatId) {
    const SessionRecord a = record("a", "/a", {}, 0);
    const SessionRecord b = record("b", "/b", {}, 1);
    EXPECT_EQ(SessionHistoryStore::removing(a.id, {b, a}), (QList<SessionRecord>{b}));
    // An id that is not in the list leaves it unchanged.
    EXPECT_EQ(SessionHistoryStore::removing(QUuid::createUuid(), {b, a}), (QList<SessionRecord>{b, a}));
}

TEST(SessionHistoryStore, OnlyUnnamedPlainShellsAreSkipped) {
    // Skipping needs both a missing command and a title of "Terminal", a space and a number.
    // Losing the number or the space makes it a chosen name, and a command keeps the record
    // whatever its title.
    const struct {
        const char *title;
        std::optional<QString> command;
        bool skipped;
    } cases[] = {
        {"Terminal 3", std::nullopt, true}, {"Terminal 12", std::nullopt, true},
        {"build", std::nullopt, false},     {"Terminal 3", QStringLiteral("claude"), false},
        {"Terminal", std::nullopt, false},  {"Terminal3", std::nullopt, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(record(c.title, "/w", c.command, 0).isUnnamedPlainShell(), c.skipped) << c.title;
    }
}

TEST(SessionHistoryStore, SavedHistoryReadsBackWithAndWithoutCommands) {
    auto preferences = Preferences::createInMemory();
    const QList<SessionRecord> history{record("a", "/a", QStringLiteral("codex resume"), 2),
                                       record("b", "/b", std::nullopt, 1)};
    SessionHistoryStore::save(history, *preferences);
    // The history is already newest first, so the sorting done by load does not disturb this
    // comparison.
    EXPECT_EQ(SessionHistoryStore::load(*preferences), history);

    const QJsonArray stored = preferences->jsonValue(kHistoryKey)->toArray();
    EXPECT_FALSE(stored[1].toObject().contains("launchCommand")) << "an absent command leaves the key out";
    EXPECT_EQ(stored[0].toObject().value("id").toString(), json::uuidText(history[0].id));
    EXPECT_DOUBLE_EQ(stored[0].toObject().value("lastActive").toDouble(),
                     json::referenceSeconds(history[0].lastActive));

    SessionHistoryStore::save({}, *preferences);
    // Saving an empty history stores an empty array; the key itself stays present.
    EXPECT_EQ(preferences->jsonValue(kHistoryKey), QJsonValue(QJsonArray{}));
}

TEST(SessionHistoryStore, LoadSortsNewestFirstAndCaps) {
    auto preferences = Preferences::createInMemory();
    QJsonArray stored;
    // Stored oldest first, so load has to reorder them. All 45 share a directory and have no
    // command, yet 40 come back: load does not merge matching entries as upserting does.
    for (int i = 0; i < 45; ++i) {
        stored.append(record(QString::number(i), "/d", {}, i).toJson());
    }
    preferences->setJson(kHistoryKey, stored);
    const QList<SessionRecord> loaded = SessionHistoryStore::load(*preferences);
    ASSERT_EQ(loaded.size(), 40);
    EXPECT_EQ(loaded.first().title, "44");
    // Minutes 44 down to 5 are the 40 newest; 0 to 4 are cut.
    EXPECT_EQ(loaded.last().title, "5");
}

TEST(SessionHistoryStore, AnyUndecodableRecordLosesTheWholeList) {
    const QJsonObject good = record("good", "/g", {}, 0).toJson();
    // Both helpers change a copy, so good stays valid for every row.
    const auto without = [&](const char *key) {
        QJsonObject object = good;
        object.remove(key);
        return object;
    };
    const auto with = [&](const char *key, const QJsonValue &value) {
        QJsonObject object = good;
        object.insert(key, value);
        return object;
    };
    // One bad element gives 0 even beside a good record, whether it comes first or last. A null
    // launch command is accepted like an absent one, but a number is not. The string "[]" is not
    // parsed as JSON text.
    const struct {
        const char *name;
        QJsonValue stored;
        qsizetype loaded;
    } cases[] = {
        {"nothing wrong", QJsonArray{good}, 1},
        {"a null launch command", QJsonArray{with("launchCommand", QJsonValue::Null)}, 1},
        {"unknown keys are ignored", QJsonArray{with("pinned", true)}, 1},
        {"no lastActive", QJsonArray{good, without("lastActive")}, 0},
        {"no title", QJsonArray{without("title"), good}, 0},
        {"a numeric command", QJsonArray{with("launchCommand", 3)}, 0},
        {"an id that is no UUID", QJsonArray{with("id", "abc")}, 0},
        {"an element that is no object", QJsonArray{good, "x"}, 0},
        {"not an array", QJsonValue(QStringLiteral("[]")), 0},
    };
    for (const auto &c : cases) {
        auto preferences = Preferences::createInMemory();
        preferences->setJson(kHistoryKey, c.stored);
        EXPECT_EQ(SessionHistoryStore::load(*preferences).size(), c.loaded) << c.name;
    }
    // With nothing stored under the key, load gives an empty list.
    EXPECT_TRUE(SessionHistoryStore::load(*Preferences::createInMemory()).isEmpty());
}

TEST(SessionRecord, DirTailKeepsTheLastTwoComponents) {
    // Empty components are dropped, so "/x//y/" gives "x/y". A path with a single component
    // returns just that, and the root stays "/" instead of becoming empty.
    const struct {
        const char *path;
        const char *tail;
    } cases[] = {
        {"/Users/me/work/app", "work/app"}, {"/tmp", "tmp"}, {"/", "/"}, {"", ""}, {"a/b/c", "b/c"}, {"/x//y/", "x/y"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SessionRecord::dirTail(QString::fromUtf8(c.path)), QString::fromUtf8(c.tail)) << c.path;
    }
}

} // namespace
