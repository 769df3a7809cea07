#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>
#include <utility>
#include <variant>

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

// A terminal's tasks in order. Moved only by dispatchNext (once, at the
// start) and advance, a plan has at most one task in progress.
using Plan = QList<Task>;

// What advancing a plan gave: the task just dispatched, or the end.
struct Next {
    Task task;
    bool operator==(const Next &) const = default;
};
struct Finished {
    bool operator==(const Finished &) const = default;
};
using Advance = std::variant<Next, Finished>;

// The first pending task set in progress, with a copy of it; the plan
// unchanged and nothing when no task is pending.
std::pair<Plan, std::optional<Task>> dispatchNext(Plan plan);
// The first task in progress marked completed; unchanged when none is.
Plan completeCurrent(Plan plan);
// The task in progress closed (completed when `verified`, else blocked),
// then the next pending one dispatched.
std::pair<Plan, Advance> advance(Plan plan, bool verified);

} // namespace korvane::SequentialTaskPlan
