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
    // elsewhere may hold, are left unread (dropUnread() removes them). Nothing
    // stored, or a value whose first 20 do not decode, gives an empty list;
    // the next save replaces it.
    static QList<Workspace> load(const Preferences &preferences);
    // Cuts a stored list longer than 20 to its first 20, as stored, so the
    // preferences hold no more than load() reads: a store of 100,000 would
    // otherwise keep hundreds of megabytes alive for the process's life, which
    // every later allocation pays for. Anything else stored is left alone.
    static void dropUnread(Preferences &preferences);
    // Writes the list, each workspace sanitized.
    static void save(const QList<Workspace> &workspaces, Preferences &preferences);
    // The list with `workspace` (sanitized) in place of any of the same id,
    // newest saved first (stable), cut to 20.
    static QList<Workspace> upserting(const QList<Workspace> &workspaces, const Workspace &workspace);
};

} // namespace korvane
