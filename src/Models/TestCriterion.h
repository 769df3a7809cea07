#pragma once

#include <QString>
#include <QUuid>

namespace korvane {

// One acceptance check of a goal and whether it holds. Every creation draws a
// fresh id, so two checks with the same wording are still two entries.
struct TestCriterion {
    QUuid id = QUuid::createUuid();
    QString text;
    bool passed = false;

    bool operator==(const TestCriterion &) const = default;
};

} // namespace korvane
