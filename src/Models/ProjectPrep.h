#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// The preparation of a planned project, shown stage by stage while it runs.
struct ProjectPrep {
    struct Stage {
        enum class State { pending, running, done };

        // Also the stage's identity.
        QString name;
        State state = State::pending;
        // Shown under the name.
        std::optional<QString> detail;

        bool operator==(const Stage &) const = default;
    };

    // Which model takes which role.
    struct Allocation {
        // Also the allocation's identity.
        QString role;
        QString model;
        QString why;

        bool operator==(const Allocation &) const = default;
    };

    QString brief;
    QList<Stage> stages;
    bool failed = false;
    std::optional<QString> planSummary;
    QList<Allocation> allocations;

    bool operator==(const ProjectPrep &) const = default;

    // The six stages from "Analyzing requirements" to "Launching agents",
    // all pending, for the project described by `brief`.
    static ProjectPrep initial(const QString &brief);

    // Moves the first stage named exactly `name` to `state`; a given detail
    // replaces the stage's, an absent one keeps it. An unknown name changes
    // nothing.
    void advance(const QString &name, Stage::State state, const std::optional<QString> &detail = std::nullopt);

    // The first running stage's name; nothing when no stage runs.
    std::optional<QString> currentStageName() const;
    // Stages done over all stages; 0 without stages.
    double fraction() const;
};

} // namespace korvane
