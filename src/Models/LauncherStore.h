#pragma once

#include "Models/LauncherTile.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvane {

class Preferences;

// The sidebar's launcher tiles, stored as one JSON array under
// "korvane.launcherTiles".
class LauncherStore {
public:
    static constexpr const char *kPreferenceKey = "korvane.launcherTiles";
    static constexpr int kMaxLabelCharacters = 24;

    LauncherStore() = delete;

    // A clean tile from the editor's input, with a fresh id: line breaks
    // inside the label and the command become spaces and both are trimmed;
    // the label keeps its first 24 characters; a blank icon becomes
    // "terminal" and a blank tint "gray". Nothing when the label is blank.
    static std::optional<LauncherTile> normalized(const QString &label, const QString &command, const QString &icon,
                                                  const QString &tint);

    // The tiles without the retired plain-shell tile (label "Shell", blank
    // command).
    static QList<LauncherTile> migrated(const QList<LauncherTile> &tiles);

    // The stored tiles, migrated, also when that leaves none. Nothing stored,
    // or a value that does not decode as a tile list, gives the defaults.
    static QList<LauncherTile> load(const Preferences &preferences);
    static void save(const QList<LauncherTile> &tiles, Preferences &preferences);
};

} // namespace korvane
