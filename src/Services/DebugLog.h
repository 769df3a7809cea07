#pragma once

#include <QString>

namespace korvane {

// Appends `line` and a line feed to the file named by KORVANE_DEBUGLOG, read
// anew at every call so a running session can be pointed at a log. Nothing
// when the variable is unset or empty. A missing file is created with the
// line as its whole content; every failure is ignored.
void appendDebugLogLine(const QString &line);

} // namespace korvane
