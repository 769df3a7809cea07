/*
 * Converts a task's status to its name and back through one table, so both directions agree.
 */
#include "Models/SequentialTaskPlan.h"

#include "Services/EnumNames.h"

namespace korvane::SequentialTaskPlan {

namespace {

// Renaming an entry would leave names already stored unmatched.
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

} // namespace korvane::SequentialTaskPlan
