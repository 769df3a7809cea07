/*
 * List operations on the recent sessions, with the preferences touched only on loading and saving.
 * No state is kept here, so a caller holds the list, passes it through an upsert or a removal, and
 * saves what comes back. Loading and upserting share one helper that sorts and cuts; removing
 * keeps the order it was given.
 */
#include "Models/SessionHistoryStore.h"

#include "Services/JsonSupport.h"
#include "Services/Preferences.h"
#include "Services/Text.h"

#include <algorithm>

namespace korvane {

QString SessionHistoryStore::normalizedLaunchCommand(const std::optional<QString> &command) {
    if (!command) {
        return {};
    }
    QString normalized = text::trimmedSpacesAndTabs(*command);
    // One pass only about halves a run, so four spaces become two and then one; tabs inside the
    // command stay.
    while (normalized.contains(QStringLiteral("  "))) {
        normalized.replace(QStringLiteral("  "), QStringLiteral(" "));
    }
    return normalized;
}

QList<SessionRecord> SessionHistoryStore::newestFirstCapped(QList<SessionRecord> records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const SessionRecord &a, const SessionRecord &b) { return a.lastActive > b.lastActive; });
    if (records.size() > kMaxRecords) {
        records.resize(kMaxRecords);
    }
    return records;
}

QList<SessionRecord> SessionHistoryStore::upserting(const SessionRecord &record, const QList<SessionRecord> &records) {
    const QString command = normalizedLaunchCommand(record.launchCommand);
    // Being first matters for ties: the stable sort keeps this record ahead of others with the
    // same time, but an older time still moves it down.
    QList<SessionRecord> result{record};
    for (const SessionRecord &existing : records) {
        const bool sameEntry =
            existing.workingDir == record.workingDir && normalizedLaunchCommand(existing.launchCommand) == command;
        if (existing.id != record.id && !sameEntry) {
            result.append(existing);
        }
    }
    return newestFirstCapped(std::move(result));
}

QList<SessionRecord> SessionHistoryStore::removing(const QUuid &id, const QList<SessionRecord> &records) {
    QList<SessionRecord> result;
    for (const SessionRecord &record : records) {
        if (record.id != id) {
            result.append(record);
        }
    }
    return result;
}

QList<SessionRecord> SessionHistoryStore::load(const Preferences &preferences) {
    // One bad record loses the whole list; the next save rewrites it.
    return newestFirstCapped(
        json::wholeRecordList<SessionRecord>(preferences.jsonValue(QString::fromLatin1(kPreferenceKey)))
            .value_or(QList<SessionRecord>()));
}

void SessionHistoryStore::save(const QList<SessionRecord> &records, Preferences &preferences) {
    // Cuts without sorting, so the list must already be newest first or recent records could be
    // dropped.
    preferences.setJson(QString::fromLatin1(kPreferenceKey), json::recordArray(records.mid(0, kMaxRecords)));
}

} // namespace korvane
