#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace korvane {

// A session dragged between a card's handle, the stage's panes and the
// sidebar's rows travels as plain text: its id, 36 characters with hyphens.
struct SessionDragPayload {
    // The text a drag of the session offers (upper-case, as ids are stored).
    static QString text(const QUuid &sessionID);
    // The session a drop names: only the first item counts, and it must be
    // exactly an id in either case; anything else names none.
    static std::optional<QUuid> sessionID(const QStringList &items);
};

} // namespace korvane
