/*
 * Searches a screen's text for fixed phrases, any one being enough; the search is case-sensitive,
 * so text not lower-cased first can be missed.
 */
#include "Services/AgentPermissionQuestion.h"

#include <algorithm>

namespace korvane::AgentPermissionQuestion {

const QList<QString> &phrases() {
    static const QList<QString> list{QStringLiteral("do you want to proceed")};
    return list;
}

bool isShownIn(QStringView lowerCasedScreen) {
    return std::any_of(phrases().begin(), phrases().end(),
                       [&](const QString &phrase) { return lowerCasedScreen.contains(phrase); });
}

} // namespace korvane::AgentPermissionQuestion
