#pragma once

#include "Models/Workspace.h"

#include <QList>

namespace korvane {

class Preferences;

// The saved workspaces, stored as one JSON array under "korvane.workspaces",
// newest first and at most 20 long.
class WorkspaceStore {
public:
    static constexpr const char *kPreferenceKey = "korvane.workspaces";
    static constexpr int kMaxWorkspaces = 20;

    WorkspaceStore() = delete;

    // The first 20 stored workspaces (saves store them newest first), each
    // sanitized, in stored order; any further ones, which a store written
    // elsewhere may hold, are left unread and go at the next save. Nothing
    // stored, or a value whose first 20 do not decode, gives an empty list;
    // the next save replaces it.
    static QList<Workspace> load(const Preferences &preferences);
    // Writes the list, each workspace sanitized.
    static void save(const QList<Workspace> &workspaces, Preferences &preferences);
    // The list with `workspace` (sanitized) in place of any of the same id,
    // newest saved first (stable), cut to 20.
    static QList<Workspace> upserting(const QList<Workspace> &workspaces, const Workspace &workspace);
};

} // namespace korvane
