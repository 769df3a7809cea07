#pragma once

#include <QString>
#include <QUuid>

namespace korvane::ConnectorServer {

// One line of the dashboard connector's activity feed.
struct Entry {
    enum class Kind { incoming, outgoing, system, command };

    QUuid id;
    QString text;
    Kind kind = Kind::system;

    bool operator==(const Entry &) const = default;
};

} // namespace korvane::ConnectorServer
