#pragma once

#include "Models/PromptEntry.h"

#include <QList>
#include <QTimeZone>

namespace korvane {

// The rules for a session's prompt timeline: one-line clean-up, no repeat of
// the last entry, at most 200 entries, and how an entry's time reads.
namespace PromptTimeline {

inline constexpr qsizetype kMaxEntries = 200;

// The text on one line, as an entry keeps it: CR LF, LF, CR and tabs become
// spaces, runs of spaces fold to one, spaces and tabs are trimmed at the ends.
QString oneLine(const QString &text);

// The list with `text` added, unless it cleans up to nothing or repeats the
// last entry's text and kind.
QList<PromptEntry> appending(const QString &text, PromptEntry::Kind kind, const QDateTime &at,
                             const QList<PromptEntry> &list);

// The time of day as "h:mm AM" in the given zone, independent of the locale.
QString timeLabel(const QDateTime &date, const QTimeZone &zone);

} // namespace PromptTimeline

} // namespace korvane
