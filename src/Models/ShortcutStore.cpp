/*
 * Keeps the whole shortcut list as one JSON value, so a save replaces everything stored before.
 */
#include "Models/ShortcutStore.h"

#include "Services/JsonSupport.h"
#include "Services/Preferences.h"

namespace korvane {

QList<Shortcut> ShortcutStore::load(const Preferences &preferences) {
    // The defaults are returned but not written back, so until a save their ids differ from one
    // process to the next.
    return json::wholeRecordList<Shortcut>(preferences.jsonValue(QString::fromLatin1(kPreferenceKey)))
        .value_or(Shortcut::defaults());
}

void ShortcutStore::save(const QList<Shortcut> &shortcuts, Preferences &preferences) {
    preferences.setJson(QString::fromLatin1(kPreferenceKey), json::recordArray(shortcuts));
}

} // namespace korvane
