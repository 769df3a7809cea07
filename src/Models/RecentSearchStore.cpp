/*
 * Edits the list of recent queries by value and moves it to and from the preferences. Adding and
 * removing store nothing themselves, so the caller has to save the list they return.
 */
#include "Models/RecentSearchStore.h"

#include "Services/Preferences.h"
#include "Services/Text.h"

#include <QJsonArray>

namespace korvane {

QStringList RecentSearchStore::adding(const QString &query, const QStringList &list) {
    const QString trimmed = text::trimmedWhitespace(query);
    if (trimmed.isEmpty()) {
        return list;
    }
    // Removing first turns a repeat into a move to the front with its new spelling: "Foo" added to
    // "bar", "foo" gives "Foo", "bar".
    QStringList next = removing(trimmed, list);
    next.prepend(trimmed);
    if (next.size() > kMaxEntries) {
        next.resize(kMaxEntries);
    }
    return next;
}

QStringList RecentSearchStore::removing(const QString &entry, const QStringList &list) {
    QStringList kept;
    for (const QString &existing : list) {
        if (existing.compare(entry, Qt::CaseInsensitive) != 0) {
            kept.append(existing);
        }
    }
    return kept;
}

void RecentSearchStore::save(const QStringList &list, Preferences &preferences) {
    // Cuts again, since the list given need not come from adding().
    preferences.setJson(QString::fromLatin1(kPreferenceKey), QJsonArray::fromStringList(list.mid(0, kMaxEntries)));
}

QStringList RecentSearchStore::load(const Preferences &preferences) {
    const std::optional<QJsonValue> stored = preferences.jsonValue(QString::fromLatin1(kPreferenceKey));
    if (!stored || !stored->isArray()) {
        return {};
    }
    QStringList list;
    for (const QJsonValue &value : stored->toArray()) {
        if (!value.isString()) {
            // One value of another type discards the whole list instead of leaving a partial one.
            return {};
        }
        list.append(value.toString());
    }
    return list;
}

} // namespace korvane
