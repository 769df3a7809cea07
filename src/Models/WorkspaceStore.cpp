#include "Models/WorkspaceStore.h"

#include "Services/JsonSupport.h"
#include "Services/Preferences.h"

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

} // namespace

QList<Workspace> WorkspaceStore::load(const Preferences &preferences) {
    return sanitizedAll(
        json::wholeRecordList<Workspace>(preferences.jsonValue(QString::fromLatin1(kPreferenceKey)), kMaxWorkspaces)
            .value_or(QList<Workspace>()));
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
