/*
 * Builds the starting set of shortcuts and turns a shortcut into a JSON object and back. toJson
 * and fromJson share four key names: renaming one means changing both, and objects stored under
 * the old name would no longer read back.
 */
#include "Models/Shortcut.h"

#include "Services/JsonSupport.h"

namespace korvane {

const QList<Shortcut> &Shortcut::defaults() {
    // Built on the first call and then kept. A list made anew each time would get new ids, and
    // since the id takes part in equality, it would compare unequal to the one before.
    static const QList<Shortcut> list = [] {
        const auto make = [](const char *label, const char *icon, const char *command) {
            return Shortcut{QUuid::createUuid(), QString::fromUtf8(label), QString::fromUtf8(icon),
                            QString::fromUtf8(command)};
        };
        return QList<Shortcut>{
            make("Clear", "trash", "clear"),
            make("List", "list.bullet", "ls -la"),
            make("Status", "arrow.triangle.branch", "git status"),
            make("Pull", "arrow.down.circle", "git pull"),
            make("Build", "hammer", "swift build"),
            make("Test", "checkmark.seal", "swift test"),
        };
    }();
    return list;
}

QJsonObject Shortcut::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("label"), label},
        {QStringLiteral("icon"), icon},
        {QStringLiteral("command"), command},
    };
}

std::optional<Shortcut> Shortcut::fromJson(const QJsonObject &object) {
    const std::optional<QUuid> id = json::uuidField(object, QStringLiteral("id"));
    const std::optional<QString> label = json::stringField(object, QStringLiteral("label"));
    const std::optional<QString> icon = json::stringField(object, QStringLiteral("icon"));
    const std::optional<QString> command = json::stringField(object, QStringLiteral("command"));
    // One absent field rejects the whole object, so the dereferences below always have a value.
    if (!id || !label || !icon || !command) {
        return std::nullopt;
    }
    return Shortcut{*id, *label, *icon, *command};
}

} // namespace korvane
