#pragma once

#include "Models/GoalRecord.h"

#include <QList>

namespace korvane {

class Preferences;

// The persisted history of finished goals, newest first, under the
// preference "korvane.goalHistory".
class GoalHistoryStore {
public:
    static constexpr const char *kPreferenceKey = "korvane.goalHistory";
    static constexpr int kMaxRecords = 50;

    GoalHistoryStore() = delete;

    // The readable records, in stored order, at most kMaxRecords. A stored
    // value that is not a list loads as an empty history; within the list,
    // an element that is not a readable record is skipped and the rest
    // survive. Never fails.
    static QList<GoalRecord> load(const Preferences &preferences);

    // Adds a finished goal and returns the new list: the stored list is read
    // again, so goals that other sessions ended since this one loaded its
    // copy are kept; a record with the same id is dropped from it, the new
    // record goes first, and the list, cut to kMaxRecords, is stored.
    static QList<GoalRecord> add(const GoalRecord &record, Preferences &preferences);
};

} // namespace korvane
