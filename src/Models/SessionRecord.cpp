/*
 * Converts a session record to and from the JSON object kept for it, and derives a short directory
 * name and a test for plain shells. Reading is all or nothing: a field that is missing or
 * unreadable yields no record, and the absent launch command is the one exception.
 */
#include "Models/SessionRecord.h"

#include "Services/JsonSupport.h"

#include <QStringList>

namespace korvane {

bool SessionRecord::isUnnamedPlainShell() const {
    return !launchCommand && title.startsWith(QStringLiteral("Terminal "));
}

QString SessionRecord::dirTail(const QString &path) {
    // Empty parts are skipped, so doubled or trailing slashes do not count: "/work//app/" gives
    // "work/app".
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    if (components.isEmpty()) {
        return path;
    }
    if (components.size() == 1) {
        return components.first();
    }
    return components[components.size() - 2] + u'/' + components.last();
}

QJsonObject SessionRecord::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("title"), title},
        {QStringLiteral("workingDir"), workingDir},
        {QStringLiteral("lastActive"), json::referenceSeconds(lastActive)},
    };
    json::insertIfPresent(object, QStringLiteral("launchCommand"), launchCommand);
    return object;
}

std::optional<SessionRecord> SessionRecord::fromJson(const QJsonObject &object) {
    const std::optional<QUuid> id = json::uuidField(object, QStringLiteral("id"));
    const std::optional<QString> title = json::stringField(object, QStringLiteral("title"));
    const std::optional<QString> workingDir = json::stringField(object, QStringLiteral("workingDir"));
    const std::optional<QDateTime> lastActive = json::dateField(object, QStringLiteral("lastActive"));
    if (!id || !title || !workingDir || !lastActive) {
        return std::nullopt;
    }
    const QJsonValue command = object.value(QStringLiteral("launchCommand"));
    // A command of another type refuses the record instead of passing for a plain shell.
    if (!command.isUndefined() && !command.isNull() && !command.isString()) {
        return std::nullopt;
    }
    // Values are matched to fields by position, so this order must follow the declaration;
    // swapping the two strings would still compile.
    return SessionRecord{*id, *title, *workingDir,
                         command.isString() ? std::optional<QString>(command.toString()) : std::nullopt, *lastActive};
}

} // namespace korvane
