#include "Models/ShortcutStore.h"

#include "Services/Preferences.h"

#include <QJsonArray>

namespace korvane {

QList<Shortcut> ShortcutStore::load(const Preferences &preferences) {
    const std::optional<QJsonValue> stored = preferences.jsonValue(QString::fromLatin1(kPreferenceKey));
    if (!stored || !stored->isArray()) {
        return Shortcut::defaults();
    }
    QList<Shortcut> shortcuts;
    for (const QJsonValue &element : stored->toArray()) {
        std::optional<Shortcut> shortcut =
            element.isObject() ? Shortcut::fromJson(element.toObject()) : std::nullopt;
        if (!shortcut) {
            return Shortcut::defaults();
        }
        shortcuts.append(std::move(*shortcut));
    }
    return shortcuts;
}

void ShortcutStore::save(const QList<Shortcut> &shortcuts, Preferences &preferences) {
    QJsonArray array;
    for (const Shortcut &shortcut : shortcuts) {
        array.append(shortcut.toJson());
    }
    preferences.setJson(QString::fromLatin1(kPreferenceKey), array);
}

} // namespace korvane
