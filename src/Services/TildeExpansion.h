#pragma once

#include <QString>

namespace korvane {

// A path as typed, with a leading "~" (the home folder) or "~name" (that
// user's home folder) expanded; an unknown user leaves the path as it is.
QString expandTilde(const QString &path);

} // namespace korvane
