/*
 * Looks for the whole trimmed query as one piece of text within a single field, so "app test" does
 * not match "test app".
 */
#include "Models/SessionMatcher.h"

#include "Services/Text.h"

namespace korvane::SessionMatcher {

bool matches(const QString &query, const QString &title, const QString &goal, const QString &mode) {
    const QString needle = text::trimmedSpacesAndTabs(query).toLower();
    if (needle.isEmpty()) {
        return true;
    }
    return title.toLower().contains(needle) || goal.toLower().contains(needle) || mode.toLower().contains(needle);
}

} // namespace korvane::SessionMatcher
