#pragma once

#include "Services/CapturableWindow.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// What the window server tells of one on-screen window; a value it does not
// give is absent.
struct WindowListEntry {
    // 0 for an ordinary application window; desktop elements, panels, menus
    // and other override-redirect windows lie on other layers.
    std::optional<int> layer;
    std::optional<qint32> ownerPID;
    std::optional<quint32> number;
    std::optional<QRectF> bounds;
    std::optional<QString> ownerName;
    std::optional<QString> title;

    bool operator==(const WindowListEntry &) const = default;
};

// The windows of other applications and their images, from the X server
// (XCB). Stateless; every call opens its own connection to $DISPLAY, so
// without an X server (a Wayland session without XWayland) nothing is listed
// or captured.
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

    // The mapped top-level windows of the display, front to back; nothing
    // when no X server can be reached.
    static std::optional<QList<WindowListEntry>> onScreenWindowList();

    // Writes the window's image as a PNG at `path`, its longer side scaled
    // down to 1600 pixels, into a new file only the user can read (see
    // writeNewPrivateFile). False when the window cannot be captured (gone,
    // unmapped), is smaller than 40 × 40 pixels, or the file cannot be made.
    static bool capture(quint32 windowID, const QString &path);
};

} // namespace korvane
