#include "Models/GoalHistoryStore.h"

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

} // namespace korvane
