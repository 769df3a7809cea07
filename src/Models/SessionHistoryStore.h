#pragma once

#include "Models/SessionRecord.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace korvane {

class Preferences;

// The recent-sessions list: newest first, at most 40 records, no two with the
// same id, and no two for the same directory with the same launch command.
// Stored as one JSON array under "korvane.sessionHistory".
class SessionHistoryStore {
public:
    static constexpr const char *kPreferenceKey = "korvane.sessionHistory";
    static constexpr int kMaxRecords = 40;

    SessionHistoryStore() = delete;

    // The launch command as duplicates are compared: none counts as empty,
    // spaces and tabs trimmed at both ends, runs of spaces folded to one.
    static QString normalizedLaunchCommand(const std::optional<QString> &command);

    // `record` at the front, replacing every record with its id and every
    // record of the same directory with the same normalised command; then
    // ordered newest first (stable) and cut to the cap.
    static QList<SessionRecord> upserting(const SessionRecord &record, const QList<SessionRecord> &records);
    static QList<SessionRecord> removing(const QUuid &id, const QList<SessionRecord> &records);

    // The stored list, newest first and capped. Nothing stored, or a list
    // that does not decode whole, reads as an empty history.
    static QList<SessionRecord> load(const Preferences &preferences);
    // Writes the first kMaxRecords records.
    static void save(const QList<SessionRecord> &records, Preferences &preferences);

private:
    static QList<SessionRecord> newestFirstCapped(QList<SessionRecord> records);
};

} // namespace korvane
