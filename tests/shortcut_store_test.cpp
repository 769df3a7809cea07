/*
 * Pins how a list of shortcuts goes to and from preferences as a JSON array under one key. Tests
 * either pass a list through save and load, or put JSON under the key themselves to control the
 * exact stored form. Load answers with the built-in defaults when the key is absent or when an
 * element cannot be decoded, while a stored empty list stays empty. Each case starts from fresh
 * in-memory preferences, so nothing carries over.
 */
#include "Models/ShortcutStore.h"
#include "Services/Preferences.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

using korvane::Preferences;
using korvane::Shortcut;
using korvane::ShortcutStore;

namespace {

// Has to equal the key the store reads. With another key the JSON set here would go unseen, and
// the undecodable cases would pass merely because nothing was stored.
const QString kShortcutsKey = QStringLiteral("korvane.shortcuts");

// A complete, valid element with a lower-case id. A case that changes one entry of it therefore
// fails to decode because of that entry.
QJsonObject deployJson() {
    return QJsonObject{{"id", "0f6e4a1c-2b3d-4e5f-8a9b-0c1d2e3f4a5b"},
                       {"label", "Deploy"},
                       {"icon", "terminal"},
                       {"command", "make deploy"}};
}

QStringList commandsOf(const QList<Shortcut> &shortcuts) {
    QStringList commands;
    for (const Shortcut &shortcut : shortcuts) {
        commands.append(shortcut.command);
    }
    return commands;
}

} // namespace

TEST(ShortcutStore, NothingStoredGivesTheSixDefaultsInOrder) {
    auto preferences = Preferences::createInMemory();
    const QList<Shortcut> loaded = ShortcutStore::load(*preferences);
    EXPECT_EQ(commandsOf(loaded),
              (QStringList{"clear", "ls -la", "git status", "git pull", "swift build", "swift test"}));
    EXPECT_EQ(loaded[4].label, "Build");
    EXPECT_EQ(loaded[4].icon, "hammer");
    EXPECT_EQ(loaded, Shortcut::defaults()) << "the defaults keep their ids within one process";
}

TEST(ShortcutStore, SavedListReadsBackWholeAndAnEmptyListStaysEmpty) {
    auto preferences = Preferences::createInMemory();
    const QList<Shortcut> list{Shortcut{QUuid::createUuid(), "Deploy", "terminal", "make deploy"},
                               Shortcut{QUuid::createUuid(), "Lint", "hammer", "make lint"}};
    ShortcutStore::save(list, *preferences);
    EXPECT_EQ(ShortcutStore::load(*preferences), list);

    ShortcutStore::save({}, *preferences);
    EXPECT_TRUE(ShortcutStore::load(*preferences).isEmpty());
}

TEST(ShortcutStore, IdsAreWrittenUpperCaseAndReadInEitherCase) {
    auto preferences = Preferences::createInMemory();
    preferences->setJson(kShortcutsKey, QJsonArray{deployJson()});
    const QList<Shortcut> loaded = ShortcutStore::load(*preferences);
    ASSERT_EQ(loaded.size(), 1);
    ShortcutStore::save(loaded, *preferences);
    EXPECT_EQ(preferences->jsonValue(kShortcutsKey)->toArray().first().toObject().value("id").toString(),
              "0F6E4A1C-2B3D-4E5F-8A9B-0C1D2E3F4A5B");
}

TEST(ShortcutStore, UndecodableDataGivesTheDefaults) {
    const auto with = [](QJsonObject object, const QString &key, const QJsonValue &value) {
        object.insert(key, value);
        return object;
    };
    QJsonObject missingIcon = deployJson();
    missingIcon.remove("icon");
    // Two of the lists start with a valid element, so a load that merely skipped the bad one would
    // return Deploy and fail here.
    const QList<std::pair<const char *, QJsonValue>> cases{
        {"not a list", QJsonValue(QStringLiteral("clear"))},
        {"an element that is no object", QJsonArray{deployJson(), 7}},
        {"a missing key", QJsonArray{deployJson(), missingIcon}},
        {"a key of another type", QJsonArray{with(deployJson(), "label", 3)}},
        {"an id that is no UUID", QJsonArray{with(deployJson(), "id", "deploy")}},
    };
    for (const auto &[name, stored] : cases) {
        auto preferences = Preferences::createInMemory();
        preferences->setJson(kShortcutsKey, stored);
        EXPECT_EQ(ShortcutStore::load(*preferences), Shortcut::defaults()) << name;
    }
}
