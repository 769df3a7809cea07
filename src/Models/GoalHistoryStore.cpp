/*
 * Keeps finished goals as one JSON array in the preferences. Adding goes through loading, so
 * elements that loading skips as unreadable are also gone from storage after the next add.
 */
#include "Models/GoalHistoryStore.h"

#include "Services/JsonSupport.h"
#include "Services/Preferences.h"

#include <QJsonArray>

namespace korvane {

QList<GoalRecord> GoalHistoryStore::load(const Preferences &preferences) {
    const std::optional<QJsonValue> stored = preferences.jsonValue(QString::fromLatin1(kPreferenceKey));
    if (!stored || !stored->isArray()) {
        return {};
    }
    QList<GoalRecord> records;
    for (const QJsonValue &element : stored->toArray()) {
        // Counts the records kept so far, not the elements seen, so skipped elements do not use up
        // the limit.
        if (records.size() == kMaxRecords) {
            break;
        }
        if (!element.isObject()) {
            continue;
        }
        if (std::optional<GoalRecord> record = GoalRecord::fromJson(element.toObject())) {
            records.append(std::move(*record));
        }
    }
    return records;
}

QList<GoalRecord> GoalHistoryStore::add(const GoalRecord &record, Preferences &preferences) {
    QList<GoalRecord> records = load(preferences);
    // Removing before prepending leaves this id in the list once. With 50 records and a new id the
    // list grows to 51 and loses its last, oldest entry.
    records.removeIf([&](const GoalRecord &stored) { return stored.id == record.id; });
    records.prepend(record);
    if (records.size() > kMaxRecords) {
        records.resize(kMaxRecords);
    }
    preferences.setJson(QString::fromLatin1(kPreferenceKey), json::recordArray(records));
    return records;
}

} // namespace korvane
