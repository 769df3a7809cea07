#pragma once

#include <QScrollArea>

namespace korvane {

// A vertical list scrolled on the panel behind it: no frame, no background,
// no horizontal bar, `content` resized to the width. The vertical bar shows
// always (the panels' long lists) or only when needed.
QScrollArea *makePlainScrollArea(QWidget *content, bool alwaysShowBar, QWidget *parent);

} // namespace korvane
