#pragma once

#include <QString>

namespace korvane {

// The quick switcher's rule for which sessions a query lists.
namespace SessionMatcher {

// True for a query that is blank after trimming spaces and tabs, or that,
// lower-cased, occurs in the lower-cased title, goal or mode name.
bool matches(const QString &query, const QString &title, const QString &goal, const QString &mode);

} // namespace SessionMatcher
} // namespace korvane
