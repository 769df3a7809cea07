#pragma once

#include "Models/CapturableWindow.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace korvane::WindowCapture {

// Another application's windows on the X server: the list a user picks from,
// one window's frame, and its capture as a PNG. Every function works only on
// X11 (the xcb platform); elsewhere they report nothing: an empty list, no
// frame, no capture. Frames are in points, top-left origin.

// One entry of the window server's list as read, before any choice is made;
// a field that could not be read is absent.
struct WindowRecord {
    // 0 for an ordinary window (a viewable, unhidden normal or dialog
    // window); 1 for any other (menus, docks, hidden or unmapped windows).
    std::optional<int> layer;
    std::optional<qint64> ownerPID;
    std::optional<quint32> number;
    std::optional<QRectF> bounds;
    std::optional<QString> ownerName;
    std::optional<QString> title;
};

// The windows of the screen, front to back: the window manager's stacking
// list, or the root window's children when no window manager publishes one.
QList<WindowRecord> systemWindowList();

// The windows a user may pick, largest first (equal areas keep the list's
// order): ordinary windows of other processes, at least 120 by 80 points,
// whose owner is not one of the system's or our own.
QList<CapturableWindow> parseWindowList(const QList<WindowRecord> &list, qint64 excludingPID);

// The window's frame now; none when it is gone, not shown, or smaller than
// 120 by 80 points.
std::optional<QRectF> currentFrame(quint32 windowId);

// Writes the window's own pixels (the part of it on the screen) as a PNG at
// `path`, readable by the user only, scaled down to 1600 pixels on the longer
// side. False, with nothing written, when the window cannot be read or is
// under 40 pixels in either direction.
bool capture(quint32 windowId, const QString &path);

// `image` redrawn at `width` by `height` pixels with smooth interpolation;
// none for a size that is not positive.
std::optional<QImage> downscale(const QImage &image, int width, int height);

// Whether the image at `path` shows anything: a flat or unreadable image is
// what a failed capture looks like.
bool looksLikeRealCapture(const QString &path);

// Where a panel of `panelSize` goes beside `target`: right of it, or left
// when it does not fit on `screen`, its top level with the window's top, and
// always 8 points inside the screen.
QPointF panelOrigin(const QRectF &target, const QSizeF &panelSize, const QRectF &screen, double gap);

} // namespace korvane::WindowCapture
