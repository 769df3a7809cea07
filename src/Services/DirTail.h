#pragma once

#include <QString>

namespace korvane {

// A short form of a directory for display: its last two components joined
// with a slash ("/Users/me/work/app" gives "work/app"), the one component
// when there is only one, and the path unchanged when it has none ("/", "").
QString dirTail(const QString &path);

// A directory as a status line names it: "~" for the home folder itself,
// else "~/" and its `dirTail`; empty for an empty path.
QString statusDirectory(const QString &path, const QString &home);

} // namespace korvane
