#include "Models/WorkspaceStore.h"

#include "Services/FreedHeap.h"
#include "Services/JsonSupport.h"
#include "Services/Preferences.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>
#include <vector>

namespace korvane {

namespace {

QList<Workspace> sanitizedAll(const QList<Workspace> &workspaces) {
    QList<Workspace> clean;
    clean.reserve(workspaces.size());
    for (const Workspace &workspace : workspaces) {
        clean.append(workspace.sanitized());
    }
    return clean;
}

// When a stored entry was saved, for choosing what is kept; one whose time
// does not read counts as the oldest.
double savedSeconds(const QJsonValue &entry) {
    const QJsonValue savedAt = entry.toObject().value(QStringLiteral("savedAt"));
    return savedAt.isDouble() ? savedAt.toDouble() : -std::numeric_limits<double>::infinity();
}

// The 20 newest entries of a longer stored list, by when each was saved
// (of equal times the earlier stored), in their stored order. A store made
// elsewhere (edited, merged, copied) need not be newest first.
QJsonArray newestKept(const QJsonArray &all) {
    struct Entry {
        double seconds;
        qsizetype position;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(all.size()));
    for (qsizetype i = 0; i < all.size(); ++i) {
        entries.push_back({savedSeconds(all.at(i)), i});
    }
    const auto kept = entries.begin() + WorkspaceStore::kMaxWorkspaces;
    std::partial_sort(entries.begin(), kept, entries.end(), [](const Entry &a, const Entry &b) {
        return a.seconds > b.seconds || (a.seconds == b.seconds && a.position < b.position);
    });
    std::sort(entries.begin(), kept, [](const Entry &a, const Entry &b) { return a.position < b.position; });
    QJsonArray newest;
    for (auto it = entries.begin(); it != kept; ++it) {
        newest.append(all.at(it->position));
    }
    return newest;
}

// Whether the stored list was longer than what is kept and was cut.
bool cutToKept(Preferences &preferences) {
    const QString key = QString::fromLatin1(WorkspaceStore::kPreferenceKey);
    const QJsonArray all = preferences.jsonValue(key).value_or(QJsonValue()).toArray();
    if (all.size() <= WorkspaceStore::kMaxWorkspaces) {
        return false; // also whatever is not a list, which reads as an empty one
    }
    preferences.setJson(key, newestKept(all));
    return true;
}

} // namespace

QList<Workspace> WorkspaceStore::load(const Preferences &preferences) {
    std::optional<QJsonValue> stored = preferences.jsonValue(QString::fromLatin1(kPreferenceKey));
    if (stored && stored->isArray() && stored->toArray().size() > kMaxWorkspaces) {
        stored = newestKept(stored->toArray());
    }
    return sanitizedAll(json::wholeRecordList<Workspace>(stored).value_or(QList<Workspace>()));
}

void WorkspaceStore::dropUnread(Preferences &preferences) {
    if (!cutToKept(preferences)) {
        return;
    }
    // Only now is the long list gone: every copy of it above has ended.
    FreedHeap::giveBackNow();
}

void WorkspaceStore::save(const QList<Workspace> &workspaces, Preferences &preferences) {
    preferences.setJson(QString::fromLatin1(kPreferenceKey), json::recordArray(sanitizedAll(workspaces)));
}

std::optional<Workspace> WorkspaceStore::nextToGo(const QList<Workspace> &workspaces) {
    if (workspaces.size() < kMaxWorkspaces) {
        return std::nullopt;
    }
    // What upserting() drops: the last after its stable sort, newest first.
    const auto oldest = std::min_element(workspaces.crbegin(), workspaces.crend(),
                                         [](const Workspace &a, const Workspace &b) { return a.savedAt < b.savedAt; });
    return *oldest;
}

QList<Workspace> WorkspaceStore::upserting(const QList<Workspace> &workspaces, const Workspace &workspace) {
    QList<Workspace> list{workspace.sanitized()};
    for (const Workspace &existing : workspaces) {
        if (existing.id != workspace.id) {
            list.append(existing);
        }
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const Workspace &a, const Workspace &b) { return a.savedAt > b.savedAt; });
    if (list.size() > kMaxWorkspaces) {
        list.resize(kMaxWorkspaces);
    }
    return list;
}

} // namespace korvane
