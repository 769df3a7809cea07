#pragma once

#include <QString>
#include <QStringList>

namespace korvane {

class Preferences;

// The queries the search palette ran last, newest first, at most 8 and none
// twice when letter case is ignored; stored as a JSON array of strings under
// "korvane.recentSearches".
class RecentSearchStore {
public:
    static constexpr const char *kPreferenceKey = "korvane.recentSearches";
    static constexpr int kMaxEntries = 8;

    RecentSearchStore() = delete;

    // The list with the query (trimmed of white space and line ends) at the
    // front, replacing any entry equal to it when case is ignored, cut to 8.
    // A blank query leaves the list as it is.
    static QStringList adding(const QString &query, const QStringList &list);
    // The list without every entry equal to `entry` when case is ignored.
    static QStringList removing(const QString &entry, const QStringList &list);
    // Writes the first 8 entries.
    static void save(const QStringList &list, Preferences &preferences);
    // The stored list as it is; empty unless it is an array of strings only.
    static QStringList load(const Preferences &preferences);
};

} // namespace korvane
