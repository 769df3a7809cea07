#pragma once

#include "Services/CapturableWindow.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// What the window server tells of one on-screen window; a value it does not
// give is absent.
struct WindowListEntry {
    // 0 for an ordinary application window (a viewable, unhidden normal or
    // dialog window); desktop elements, panels, menus, hidden and other
    // override-redirect windows lie on other layers.
    std::optional<int> layer;
    std::optional<qint32> ownerPID;
    std::optional<quint32> number;
    // In points, top-left origin.
    std::optional<QRectF> bounds;
    std::optional<QString> ownerName;
    std::optional<QString> title;

    bool operator==(const WindowListEntry &) const = default;
};

// The windows of other applications, their frames and their images, from
// the X server (see x11::Display): without one (a Wayland session without
// XWayland) nothing is listed, framed or captured. Stateless.
class WindowCapture {
public:
    // Captures are scaled down to this longer side.
    static constexpr int kMaxCaptureSide = 1600;
    // A smaller capture is no use.
    static constexpr int kMinCaptureSide = 40;
    static constexpr double kMinPickableWidth = 120;
    static constexpr double kMinPickableHeight = 80;

    WindowCapture() = delete;

    // Owners never offered, compared exactly.
    static const QStringList &ignoredOwners();

    // The windows a user may pick: normal-layer windows with an owner process
    // other than `excludingPID`, a number and bounds of at least 120 × 80,
    // whose owner is not ignored ("Unknown" when the list names none); the
    // largest first, equal areas in list order.
    static QList<CapturableWindow> parseWindowList(const QList<WindowListEntry> &list, qint32 excludingPID);

    // The mapped top-level windows of the display, front to back: the window
    // manager's stacking list, or the root window's children when no window
    // manager publishes one; nothing when no X server can be reached.
    static std::optional<QList<WindowListEntry>> onScreenWindowList();

    // The window's frame now; none when it is gone, not shown, or smaller
    // than 120 by 80 points.
    static std::optional<QRectF> currentFrame(quint32 windowID);

    // Writes the window's own pixels (the part of it on the screen) as a PNG
    // at `path`, its longer side scaled down to 1600 pixels, into a new file
    // only the user can read (see writeNewPrivateFile). False, with nothing
    // written, when the window cannot be captured (gone, unmapped), is
    // smaller than 40 × 40 pixels on the screen, or the file cannot be made.
    static bool capture(quint32 windowID, const QString &path);

    // `image` redrawn at `width` by `height` pixels with smooth
    // interpolation; none for a size that is not positive.
    static std::optional<QImage> downscale(const QImage &image, int width, int height);

    // Whether the image at `path` shows anything: a flat or unreadable image
    // is what a failed capture looks like.
    static bool looksLikeRealCapture(const QString &path);

    // Where a panel of `panelSize` goes beside `target`: right of it, or left
    // when it does not fit on `screen`, its top level with the window's top,
    // and always 8 points inside the screen.
    static QPointF panelOrigin(const QRectF &target, const QSizeF &panelSize, const QRectF &screen, double gap);
};

} // namespace korvane
