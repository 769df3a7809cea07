#include "Models/WorkspaceStore.h"

#include "Services/FreedHeap.h"
#include "Services/JsonSupport.h"
#include "Services/Preferences.h"

#include <QJsonArray>

#include <algorithm>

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

// Whether the stored list was longer than what is kept and was cut.
bool cutToKept(Preferences &preferences) {
    const QString key = QString::fromLatin1(WorkspaceStore::kPreferenceKey);
    const QJsonArray all = preferences.jsonValue(key).value_or(QJsonValue()).toArray();
    if (all.size() <= WorkspaceStore::kMaxWorkspaces) {
        return false; // also whatever is not a list, which reads as an empty one
    }
    QJsonArray kept;
    for (qsizetype i = 0; i < WorkspaceStore::kMaxWorkspaces; ++i) {
        kept.append(all.at(i));
    }
    preferences.setJson(key, kept);
    return true;
}

} // namespace

QList<Workspace> WorkspaceStore::load(const Preferences &preferences) {
    return sanitizedAll(
        json::wholeRecordList<Workspace>(preferences.jsonValue(QString::fromLatin1(kPreferenceKey)), kMaxWorkspaces)
            .value_or(QList<Workspace>()));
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
