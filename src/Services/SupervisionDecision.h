#pragma once

#include <QList>
#include <QString>

namespace korvane {

// The supervising model's judgement of one agent at work in a terminal: is
// the goal done, how far it is, what to type to the agent to correct it,
// which checks were run, whether a parallel terminal should open, and
// whether an output of this terminal should be relayed to another one.
struct SupervisionDecision {
    // One acceptance check the model ran.
    struct TestCheck {
        QString name; // 1 to 100 characters
        bool passed = false;

        bool operator==(const TestCheck &) const = default;
    };

    bool complete = false;
    double progress = 0; // percent, 0 to 100
    QString summary;     // never empty
    // One line, at most 500 characters; empty for none.
    QString intervention;
    QList<TestCheck> tests; // at most 8, in reply order
    // One line, at most 300 characters: the instruction for a new parallel
    // terminal; empty for none.
    QString spawn;
    // The terminal that should receive a relay (terminal 2 is 2); 0 for none.
    qint64 handoffTo = 0;
    // One line, at most 500 characters; empty exactly when handoffTo is 0.
    QString handoffMessage;

    bool operator==(const SupervisionDecision &) const = default;
};

} // namespace korvane
