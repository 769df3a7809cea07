#pragma once

#include <QString>

namespace korvane {

// Replaces whatever the clipboard holds with one plain text. What the
// clipboard does with it is not reported.
void putOnPasteboard(const QString &text);

} // namespace korvane
