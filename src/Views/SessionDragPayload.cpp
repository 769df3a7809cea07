/*
 * Turns a session id into drag text and back through the JSON id helpers; an empty list gives no
 * id.
 */
#include "Views/SessionDragPayload.h"

#include "Services/JsonSupport.h"

namespace korvane {

QString SessionDragPayload::text(const QUuid &sessionID) {
    return json::uuidText(sessionID);
}

std::optional<QUuid> SessionDragPayload::sessionID(const QStringList &items) {
    if (items.isEmpty()) {
        return std::nullopt;
    }
    return json::parseUuid(items.first());
}

} // namespace korvane
