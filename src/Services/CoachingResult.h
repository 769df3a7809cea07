#pragma once

#include "Services/ClickAction.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace korvane {

// The coaching model's answer about one window: what to do next, step by
// step, and the clicks it proposes.
struct CoachingResult {
    QString headline;           // never empty
    QStringList steps;          // 1 to 5, none empty
    QString tip;                // may be empty
    QList<ClickAction> actions; // 0 to 5

    bool operator==(const CoachingResult &) const = default;
};

} // namespace korvane
