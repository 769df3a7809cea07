#pragma once

#include <QScrollArea>

#include <QList>
#include <QRect>

#include <functional>
#include <optional>

namespace korvane {

// A vertical list scrolled on the panel behind it: no frame, no background,
// no horizontal bar, `content` resized to the width. The vertical bar shows
// only when there is something to scroll. The area asks for the
// height of its content as it is now, up to some two dozen lines of text;
// or, given `givesWayTo`, for all of it, giving way only when the space
// runs out, down to that height (or its content's, if less).
QScrollArea *makePlainScrollArea(QWidget *content, QWidget *parent, std::optional<int> givesWayTo = std::nullopt);

// Keeps the rows of a list made by `makePlainScrollArea` whole in sight or
// out of it, never cut at an edge: a scroll stops at a row's top and the
// list shows no more of its height than ends at a row's end. `rows` gives
// the rows shown now, top to bottom, in the coordinates of the content.
void keepRowsWhole(QScrollArea *scroll, std::function<QList<QRect>()> rows);

// Keeps a scroll area as tall as what it holds, up to `limit`. Rows just
// added to a list on screen are shown by their layout only on the next turn
// of the event loop, and until then count for nothing in its height: they
// are shown first, so the list is measured with them.
void fitScrollAreaHeight(QScrollArea *scroll, int limit);

} // namespace korvane
