/*
 * Moves a plan forward by value: each step finds the first task in the status it needs, changes
 * that one and returns the plan, so a caller must keep the returned plan.
 */
#include "Services/SequentialTaskPlan.h"

#include "Services/EnumNames.h"

#include <algorithm>

namespace korvane::SequentialTaskPlan {

namespace {

constexpr EnumNames<Status, 4> kStatusNames{{{
    {Status::pending, u"pending"},
    {Status::inProgress, u"inProgress"},
    {Status::completed, u"completed"},
    {Status::blocked, u"blocked"},
}}};

} // namespace

QString rawValue(Status status) {
    return kStatusNames.name(status);
}

std::optional<Status> statusFromRawValue(QStringView raw) {
    return kStatusNames.value(raw);
}

namespace {

// The first task in `status`, or the end.
Plan::iterator firstWith(Plan &plan, Status status) {
    return std::find_if(plan.begin(), plan.end(), [status](const Task &task) { return task.status == status; });
}

// With no task in progress the plan comes back as it was, so advance on an untouched plan simply
// dispatches its first task.
Plan closeCurrent(Plan plan, Status closed) {
    const auto current = firstWith(plan, Status::inProgress);
    if (current != plan.end()) {
        current->status = closed;
    }
    return plan;
}

} // namespace

std::pair<Plan, std::optional<Task>> dispatchNext(Plan plan) {
    const auto next = firstWith(plan, Status::pending);
    if (next == plan.end()) {
        return {std::move(plan), std::nullopt};
    }
    next->status = Status::inProgress;
    // Copied after the status change, so it reads inProgress, and before the move, as `next`
    // points into the plan.
    Task dispatched = *next;
    return {std::move(plan), std::move(dispatched)};
}

Plan completeCurrent(Plan plan) {
    return closeCurrent(std::move(plan), Status::completed);
}

std::pair<Plan, Advance> advance(Plan plan, bool verified) {
    // Unverified, completed/inProgress/pending becomes completed/blocked/inProgress; a blocked
    // task is not picked again.
    auto [moved, dispatched] =
        dispatchNext(closeCurrent(std::move(plan), verified ? Status::completed : Status::blocked));
    // Finished means nothing is pending; some tasks may be blocked.
    if (!dispatched) {
        return {std::move(moved), Finished{}};
    }
    return {std::move(moved), Next{*dispatched}};
}

} // namespace korvane::SequentialTaskPlan
