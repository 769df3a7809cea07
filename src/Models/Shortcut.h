#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace korvane {

// One shortcut button of the sidebar: a labelled command line typed into the
// active session's shell.
struct Shortcut {
    QUuid id;
    QString label;
    // Name of a symbol image drawn on the button.
    QString icon;
    QString command;

    bool operator==(const Shortcut &) const = default;

    // The six buttons a new installation starts with; the ids are made once
    // per process.
    static const QList<Shortcut> &defaults();

    QJsonObject toJson() const;
    // All four keys are required with their types and a well-formed id.
    static std::optional<Shortcut> fromJson(const QJsonObject &object);
};

} // namespace korvane
