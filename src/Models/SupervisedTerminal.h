#pragma once

#include <QString>
#include <QUuid>

namespace korvane {

// One terminal the manual supervisor watches: what the last decision said
// about it, and what its screen showed at the last pass.
struct SupervisedTerminal {
    QUuid id;      // the attached session's id
    QString title; // the session's title when it was attached
    double progress = 0;
    QString summary = QStringLiteral("Idle");
    bool complete = false;
    // The last decision's correction, or its summary when it had none.
    QString lastReasoning;
    QString lastSeenText;
    // Passes in a row that found the screen unchanged.
    int idleCycles = 0;

    // A fresh entry for a session being attached.
    static SupervisedTerminal attached(const QUuid &id, const QString &title) {
        SupervisedTerminal entry;
        entry.id = id;
        entry.title = title;
        return entry;
    }

    // The same terminal in the same judged state; the title, reasoning and
    // screen memory do not take part.
    bool operator==(const SupervisedTerminal &other) const {
        return id == other.id && progress == other.progress && complete == other.complete && summary == other.summary;
    }
};

} // namespace korvane
