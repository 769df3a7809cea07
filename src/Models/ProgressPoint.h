#pragma once

#include <QString>
#include <QUuid>

namespace korvane {

// One sample of a goal's progress, taken at each evaluation.
struct ProgressPoint {
    QUuid id = QUuid::createUuid();
    qint64 iteration = 0;
    double percent = 0; // a percentage
    QString detail;

    bool operator==(const ProgressPoint &) const = default;
};

} // namespace korvane
