#pragma once

#include "Models/Workspace.h"

#include <QList>

#include <optional>

namespace korvane {

class Preferences;

// The saved workspaces, stored as one JSON array under "korvane.workspaces",
// newest first and at most 20 long. A store written elsewhere may be longer
// and in any order: what is kept of it goes by when each was saved.
class WorkspaceStore {
public:
    static constexpr const char *kPreferenceKey = "korvane.workspaces";
    static constexpr int kMaxWorkspaces = 20;

    WorkspaceStore() = delete;

    // The 20 newest stored workspaces by saved time (of equal times the
    // earlier stored), each sanitized, in stored order; any older ones, which
    // a store written elsewhere may hold, are left unread (dropUnread()
    // removes them). Nothing stored, or a value whose 20 newest do not
    // decode, gives an empty list; the next save replaces it.
    static QList<Workspace> load(const Preferences &preferences);
    // Cuts a stored list longer than 20 to what load() reads, so the
    // preferences hold no more than load() reads: a store of 100,000 would
    // otherwise keep hundreds of megabytes alive for the process's life, which
    // every later allocation pays for. Anything else stored is left alone.
    static void dropUnread(Preferences &preferences);
    // Writes the list, each workspace sanitized.
    static void save(const QList<Workspace> &workspaces, Preferences &preferences);
    // The list with `workspace` (sanitized) in place of any of the same id,
    // newest saved first (stable), cut to 20.
    static QList<Workspace> upserting(const QList<Workspace> &workspaces, const Workspace &workspace);
    // The workspace that saving one more would remove from a full list: the
    // oldest saved (of equal times the later listed); nothing while there is
    // room.
    static std::optional<Workspace> nextToGo(const QList<Workspace> &workspaces);
};

} // namespace korvane
