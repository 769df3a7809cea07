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

    // The stored workspaces, each sanitized, in stored order. Nothing stored,
    // or a value that does not decode as a whole, gives an empty list; the
    // next save replaces it.
    static QList<Workspace> load(const Preferences &preferences);
    // Writes the list, each workspace sanitized.
    static void save(const QList<Workspace> &workspaces, Preferences &preferences);
    // The list with `workspace` (sanitized) in place of any of the same id,
    // newest saved first (stable), cut to 20.
    static QList<Workspace> upserting(const QList<Workspace> &workspaces, const Workspace &workspace);
};

} // namespace korvane
