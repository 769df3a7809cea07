#pragma once

#include <QList>
#include <QString>

namespace korvane::GridOverlay {

// A labelled percentage grid drawn over a window image before the model sees
// it, so that the model can name positions: red lines every 10 % of the width
// and the height, a yellow dot at every crossing, and beside it the label
// "X,Y" in whole percent from the image's top-left corner.

// Writes `source` with the grid over it to `destination` (readable by the
// user only). False, with nothing written, when the source cannot be read or
// is under 16 pixels in either direction. The source is never changed.
bool annotate(const QString &source, const QString &destination);

// The pixel positions of the lines across `length`, one every `stepPercent`
// percent from 0 to 100, rounded half away from zero; none for a length or
// step under 1.
QList<int> gridLinePositions(int length, int stepPercent);

} // namespace korvane::GridOverlay
