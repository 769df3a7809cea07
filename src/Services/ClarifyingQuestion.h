#pragma once

#include <QStringList>
#include <QUuid>

namespace korvane {

// One question the model asks about a planned project before planning it.
struct ClarifyingQuestion {
    QUuid id;
    QString question;
    // Quick-pick answers in the model's order; none means a free-text answer.
    QStringList options;
    // Several options may be picked together.
    bool multiSelect = false;

    bool operator==(const ClarifyingQuestion &) const = default;
};

} // namespace korvane
