#pragma once

#include <QString>

namespace korvane {

// The strict grader's verdict on an agent's claim that its work is done.
struct CompletionGrade {
    bool passed = false;
    // The proof the grader saw; one line, at most 200 characters plus "…".
    QString evidence;
    // The one thing still needed; one line, at most 200 characters plus
    // "…"; usually empty when passed.
    QString missing;

    bool operator==(const CompletionGrade &) const = default;
};

} // namespace korvane
