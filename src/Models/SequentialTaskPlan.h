#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace korvane::SequentialTaskPlan {

// Where one task of a terminal's plan stands.
enum class Status { pending, inProgress, completed, blocked };

// Stored and compared by the case name.
QString rawValue(Status status);
std::optional<Status> statusFromRawValue(QStringView raw);

// One focused task of a terminal's ordered plan.
struct Task {
    QUuid id;
    int index = 0; // 1-based position in the plan
    QString title;
    QString instruction; // what is typed to the agent
    Status status = Status::pending;

    bool operator==(const Task &) const = default;
};

} // namespace korvane::SequentialTaskPlan
