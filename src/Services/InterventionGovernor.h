#pragma once

#include <QDateTime>
#include <QString>

namespace korvane {

// Whether a correction proposed for an agent is typed into its terminal now.
enum class InterventionVerdict {
    send,        // type it now
    skip,        // nothing to type: empty, goal complete, or no agent runs
    coolingDown, // the last correction was typed less than the cooldown ago
    duplicate,   // it says the same as the last correction
    deferred,    // not now: the user is typing or the agent is busy
    capReached,  // enough corrections have been typed
};

// The rule that keeps supervision from typing blindly into a terminal. It
// keeps no state: the caller passes the time, text and number of the
// corrections it typed before.
struct InterventionGovernor {
    double cooldown = 20;     // seconds between two typed corrections
    int maxInterventions = 4; // no more are typed after this many

    // `lastAt`: when the last correction was typed; the distant past (or an
    // invalid date) when none was. `lastText`: empty when none was.
    InterventionVerdict decide(const QString &proposed, bool complete, bool agentRunning, bool userTyping,
                               bool agentBusy, const QDateTime &now, const QDateTime &lastAt, const QString &lastText,
                               int count) const;

    // Lower-cased, blanks and line breaks collapsed to single spaces, and
    // the marks ".", "!", "?" and "…" trimmed from both ends.
    static QString normalize(const QString &text);

    bool operator==(const InterventionGovernor &) const = default;
};

} // namespace korvane
