#pragma once

#include "Models/Shortcut.h"

#include <QList>

namespace korvane {

class Preferences;

// The shortcut buttons, stored as one JSON array under "korvane.shortcuts".
class ShortcutStore {
public:
    static constexpr const char *kPreferenceKey = "korvane.shortcuts";

    ShortcutStore() = delete;

    // The stored list, also when it is empty. Nothing stored, or a list that
    // does not read back whole (not an array, or any element unreadable),
    // gives the defaults: a damaged list is replaced rather than half kept.
    static QList<Shortcut> load(const Preferences &preferences);
    static void save(const QList<Shortcut> &shortcuts, Preferences &preferences);
};

} // namespace korvane
