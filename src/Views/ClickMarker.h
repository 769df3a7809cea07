#pragma once

#include <QPointF>

class QWidget;

namespace korvane::ClickMarker {

// The marker's side in points.
inline constexpr int kSize = 44;

// Shows a red ring with a crosshair centred on `globalPoint` (points,
// top-left origin) above every window, without taking focus or clicks (a
// click there reaches the window beneath), and takes it away after about half
// a second: fading where a compositor runs, at once elsewhere. Each call
// shows a marker of its own. Returns the marker's window, which deletes
// itself; nullptr when there is no screen.
QWidget *flash(QPointF globalPoint);

} // namespace korvane::ClickMarker
