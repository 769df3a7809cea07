/*
 * Decides whether a session matches a typed query, as a plain substring search that ignores case.
 */
#include "Services/ClaudeSession.h"

namespace korvane {

bool ClaudeSession::matches(const QString &query) const {
    // QString::toLower is the locale-independent Unicode mapping.
    const QString needle = query.toLower();
    if (needle.isEmpty()) {
        return true;
    }
    // searchText is lower-cased when it is built, so only the other fields are lowered here.
    return summary.toLower().contains(needle) || cwd.toLower().contains(needle) || id.toLower().contains(needle) ||
           searchText.contains(needle);
}

} // namespace korvane
