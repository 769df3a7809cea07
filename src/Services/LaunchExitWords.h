#pragma once

#include "Services/DrawnScreen.h"

#include <QString>
#include <QStringList>

namespace korvane::LaunchExitWords {

// The last words a program drew that ended at once, as the terminal shows
// them now: the lines under the line that launched `command`, above the
// shell's prompt that is back, at most two of them, capped. Lines are read
// whole however the pane's width wrapped them (the rows the terminal marks
// as continuing the one above), so a launch line that wraps with a short
// last piece is still found. The app's own notes (`ownTexts`) are no words
// of the program's. Empty when the launch line is not on screen or nothing
// stands under it.
QString under(const DrawnScreen &screen, const QString &command, const QStringList &ownTexts = {});

} // namespace korvane::LaunchExitWords
