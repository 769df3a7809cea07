/*
 * Lists the windows on an X display, picks those worth offering, measures their frames and saves
 * their pixels as PNG data. onScreenWindowList gives raw entries from front to back, and
 * parseWindowList filters and sorts them without talking to the server; a number from that result
 * can then be passed to currentFrame or capture. Those server calls open an x11::Display of their
 * own and drop it on return, so a window may vanish between two calls and a lookup can come back
 * empty. Requests are split from their replies, and each cookie has to be redeemed once.
 */
#include "Services/WindowCapture.h"

#include "Services/ProcFS.h"
#include "Services/WholeFile.h"
#include "Services/X11Connection.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace korvane {

namespace {

// A capture smaller than this either way is no window's picture.
constexpr int kMinimumCaptureSide = 8;
// Luma in units of 1/(1000 × 65535): weights in thousandths, 16-bit
// components, so the comparison with the 0.03 threshold is exact.
constexpr qint64 kVisibleSpread = 30 * 65535;

// Measures in points, not pixels: at a pixel ratio of 2 a window 200 pixels wide is 100 points
// wide and fails the 120 limit. A frame of exactly 120 × 80 passes.
bool isLargeEnough(const QRectF &frame) {
    return frame.width() >= WindowCapture::kMinPickableWidth && frame.height() >= WindowCapture::kMinPickableHeight;
}

// The server lists children bottom to top, and stackedWindows relies on that order. A failed
// query, as for a window that has just gone, gives an empty list, the same as a window without
// children.
std::vector<xcb_window_t> childrenOf(xcb_connection_t *connection, xcb_window_t window) {
    const auto tree =
        x11::reply<xcb_query_tree_reply_t>(connection, xcb_query_tree_reply, xcb_query_tree(connection, window));
    if (!tree) {
        return {};
    }
    // The identifiers lie inside the reply's own memory, so they are copied into the vector before
    // the reply is released.
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

// Asks for zero bytes of the property: the reply still names its type, which is XCB_ATOM_NONE when
// the property does not exist, so presence is learned without transferring the text.
bool hasClass(xcb_connection_t *connection, xcb_window_t window) {
    const auto value = x11::reply<xcb_get_property_reply_t>(
        connection, xcb_get_property_reply,
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 0));
    return value && value->type != XCB_ATOM_NONE;
}

// The client windows, bottom to top: the window manager's stacking list
// when it publishes one, else the root window's children in their stacking
// order, each standing for the first of its own children that carries a
// class when it carries none itself (the frame a reparenting manager puts
// around a client).
std::vector<xcb_window_t> stackedWindows(const x11::Display &display) {
    xcb_connection_t *connection = display.connection();
    xcb_ewmh_connection_t *ewmh = display.ewmh();
    std::vector<xcb_window_t> windows;
    // The screen number indexes the per-screen data of the EWMH connection, so one beyond its
    // range skips the published list and goes to the root's children.
    if (display.screenNumber() < ewmh->nb_screens) {
        xcb_ewmh_get_windows_reply_t stacking{};
        xcb_generic_error_t *error = nullptr;
        const bool published = xcb_ewmh_get_client_list_stacking_reply(
            ewmh, xcb_ewmh_get_client_list_stacking(ewmh, display.screenNumber()), &stacking, &error);
        std::free(error);
        if (published) {
            // The wipe frees the memory that stacking.windows points into, so the copy has to come
            // first. A published but empty list is returned as it is, without the fallback.
            windows.assign(stacking.windows, stacking.windows + stacking.windows_len);
            xcb_ewmh_get_windows_reply_wipe(&stacking);
            return windows;
        }
    }
    windows = childrenOf(connection, display.screen()->root);
    // The reference lets a frame be replaced by its client in place, which keeps the stacking
    // order. A window with no class on itself or on a direct child stays in the list under its own
    // number.
    for (xcb_window_t &window : windows) {
        if (hasClass(connection, window)) {
            continue;
        }
        const std::vector<xcb_window_t> inside = childrenOf(connection, window);
        const auto client =
            std::find_if(inside.begin(), inside.end(), [&](xcb_window_t child) { return hasClass(connection, child); });
        if (client != inside.end()) {
            window = *client;
        }
    }
    return windows;
}

// The requests for one window, sent together so that a whole list costs one
// round trip.
struct WindowQueries {
    // The first three cookies are those of PlacementQueries, and onScreenWindowList packs them
    // back into one to read them.
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t position;
    xcb_get_property_cookie_t pid;
    xcb_get_property_cookie_t type;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t netName;
    // The fallback title is requested up front, because whether it is needed is known only once
    // netName has been answered, and asking then would cost another round trip.
    xcb_get_property_cookie_t name;
    xcb_get_property_cookie_t windowClass;
};

// The window's frame in root coordinates, in pixels, and whether it is
// mapped and viewable.
struct Placement {
    // Covers the window's inside without its X border: the size excludes the border, and the
    // position is that of the inner top-left corner.
    QRect pixels;
    bool viewable = false;
    // Set on windows that bypass the window manager, as menus and tooltips do; onScreenWindowList
    // puts them on layer 1.
    bool overrideRedirect = false;
};

// Holds the pending half of a placement. Keeping it apart from the reply lets onScreenWindowList
// ask about a whole list before waiting, while currentFrame and windowPixels ask and wait at once.
struct PlacementQueries {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t position;
};

// The position comes from translating the window's own (0, 0) to the root, because the x and y in
// a geometry reply are relative to the parent, which is a frame window under a reparenting
// manager.
PlacementQueries askPlacement(xcb_connection_t *connection, xcb_window_t window, xcb_window_t root) {
    return {xcb_get_window_attributes(connection, window), xcb_get_geometry(connection, window),
            xcb_translate_coordinates(connection, window, root, 0, 0)};
}

// Takes the three replies before testing any of them, so that one failure does not leave the
// others waiting on the connection. A window destroyed after the request ends up here as no
// placement.
std::optional<Placement> placementReply(xcb_connection_t *connection, const PlacementQueries &queries) {
    const auto attributes =
        x11::reply<xcb_get_window_attributes_reply_t>(connection, xcb_get_window_attributes_reply, queries.attributes);
    const auto geometry = x11::reply<xcb_get_geometry_reply_t>(connection, xcb_get_geometry_reply, queries.geometry);
    const auto position =
        x11::reply<xcb_translate_coordinates_reply_t>(connection, xcb_translate_coordinates_reply, queries.position);
    if (!attributes || !geometry || !position) {
        return std::nullopt;
    }
    return Placement{QRect(position->dst_x, position->dst_y, geometry->width, geometry->height),
                     attributes->map_state == XCB_MAP_STATE_VIEWABLE, attributes->override_redirect != 0};
}

// Divides by a double, so fractions survive: at a ratio of 2, a window at (101, 50) of 300 × 200
// pixels becomes (50.5, 25) of 150 × 100 points. The ratio must not be zero.
QRectF toPoints(const QRect &pixels, double ratio) {
    return QRectF(pixels.x() / ratio, pixels.y() / ratio, pixels.width() / ratio, pixels.height() / ratio);
}

// Normal and dialog windows are what a user works in; a window without a
// type is a normal one.
bool isOrdinaryType(xcb_ewmh_connection_t *ewmh, xcb_get_property_cookie_t cookie) {
    xcb_ewmh_get_atoms_reply_t types{};
    xcb_generic_error_t *error = nullptr;
    const bool typed = xcb_ewmh_get_wm_window_type_reply(ewmh, cookie, &types, &error);
    std::free(error);
    if (!typed) {
        return true;
    }
    // Only the first atom decides, since the property lists its types in order of preference. The
    // answer is worked out before the wipe, which frees the atoms.
    const bool ordinary = types.atoms_len == 0 || types.atoms[0] == ewmh->_NET_WM_WINDOW_TYPE_NORMAL ||
                          types.atoms[0] == ewmh->_NET_WM_WINDOW_TYPE_DIALOG;
    xcb_ewmh_get_atoms_reply_wipe(&types);
    return ordinary;
}

// A state that cannot be read counts as not hidden, so a window whose manager sets no state is
// still listed as an ordinary one.
bool isHidden(xcb_ewmh_connection_t *ewmh, xcb_get_property_cookie_t cookie) {
    xcb_ewmh_get_atoms_reply_t states{};
    xcb_generic_error_t *error = nullptr;
    const bool read = xcb_ewmh_get_wm_state_reply(ewmh, cookie, &states, &error);
    std::free(error);
    if (!read) {
        return false;
    }
    const bool hidden = std::find(states.atoms, states.atoms + states.atoms_len, ewmh->_NET_WM_STATE_HIDDEN) !=
                        states.atoms + states.atoms_len;
    xcb_ewmh_get_atoms_reply_wipe(&states);
    return hidden;
}

// Gives none when the window does not state its process. Such a window stays in the raw list, but
// parseWindowList drops it.
std::optional<qint64> pidReply(xcb_ewmh_connection_t *ewmh, xcb_get_property_cookie_t cookie) {
    uint32_t pid = 0;
    xcb_generic_error_t *error = nullptr;
    const bool read = xcb_ewmh_get_wm_pid_reply(ewmh, cookie, &pid, &error);
    std::free(error);
    if (!read) {
        return std::nullopt;
    }
    return static_cast<qint64>(pid);
}

// The title: the UTF-8 _NET_WM_NAME, else the older WM_NAME.
std::optional<QString> titleReply(xcb_connection_t *connection, xcb_ewmh_connection_t *ewmh,
                                  const WindowQueries &queries) {
    std::optional<QString> title;
    xcb_ewmh_get_utf8_strings_reply_t netName{};
    xcb_generic_error_t *error = nullptr;
    if (xcb_ewmh_get_wm_name_reply(ewmh, queries.netName, &netName, &error)) {
        // The text is passed with its length because property data carries no terminating zero.
        title = QString::fromUtf8(netName.strings, netName.strings_len);
        xcb_ewmh_get_utf8_strings_reply_wipe(&netName);
    }
    std::free(error);
    error = nullptr;
    xcb_icccm_get_text_property_reply_t name{};
    // This reply is taken even when a title was already found, so that it does not stay on the
    // connection; its text is then ignored. WM_NAME names its own encoding, and anything other
    // than UTF-8 is read as Latin-1.
    if (xcb_icccm_get_wm_name_reply(connection, queries.name, &name, &error)) {
        if (!title) {
            title = name.encoding == ewmh->UTF8_STRING ? QString::fromUtf8(name.name, name.name_len)
                                                       : QString::fromLatin1(name.name, name.name_len);
        }
        xcb_icccm_get_text_property_reply_wipe(&name);
    }
    std::free(error);
    return title;
}

// The owning application: the class of WM_CLASS (its instance name when the
// class is empty), else the process's command name.
std::optional<QString> ownerReply(xcb_connection_t *connection, xcb_get_property_cookie_t cookie,
                                  std::optional<qint32> pid) {
    std::optional<QString> owner;
    xcb_icccm_get_wm_class_reply_t windowClass{};
    xcb_generic_error_t *error = nullptr;
    if (xcb_icccm_get_wm_class_reply(connection, cookie, &windowClass, &error)) {
        // Both names point into the reply, so they are turned into strings before the wipe.
        owner = QString::fromLocal8Bit(windowClass.class_name);
        if (owner->isEmpty()) {
            owner = QString::fromLocal8Bit(windowClass.instance_name);
        }
        xcb_icccm_get_wm_class_reply_wipe(&windowClass);
    }
    std::free(error);
    if ((!owner || owner->isEmpty()) && pid) {
        owner = procfs::commandName(static_cast<pid_t>(*pid));
    }
    // An empty name becomes none, so that parseWindowList replaces it with "Unknown" instead of
    // showing a blank owner.
    if (owner && owner->isEmpty()) {
        owner.reset();
    }
    return owner;
}

// Converts a ZPixmap of the screen's own 24- or 32-bit true-colour format;
// anything else (8- and 16-bit displays) is not read.
std::optional<QImage> imageFromReply(const x11::Display &display, const xcb_get_image_reply_t &reply, int width,
                                     int height) {
    const xcb_setup_t *setup = xcb_get_setup(display.connection());
    // The bytes are handed to QImage without any swapping, so the server's byte order and the
    // depth have to fit before the data is looked at.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (reply.depth != 24 && reply.depth != 32)) {
        return std::nullopt;
    }
    // Depth and storage size differ: a pixel of depth 24 may be stored in 24 or 32 bits, and only
    // the server's format table tells which. The width * 4 stride below holds for 32 bits alone.
    bool wordPixels = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == reply.depth) {
            wordPixels = it.data->bits_per_pixel == 32;
        }
    }
    // A visual that is not found on this screen leaves this false, so an image with an unknown
    // channel layout is refused.
    bool standardMasks = false;
    for (auto depths = xcb_screen_allowed_depths_iterator(display.screen()); depths.rem > 0; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == reply.visual) {
                standardMasks = visuals.data->red_mask == 0xff0000 && visuals.data->green_mask == 0xff00 &&
                                visuals.data->blue_mask == 0xff;
            }
        }
    }
    // Guards against reading past the data: 1600 × 900 pixels need 5,760,000 bytes. The product is
    // formed in qsizetype so that it does not overflow an int.
    const qsizetype bytes = xcb_get_image_data_length(&reply);
    if (!wordPixels || !standardMasks || bytes < qsizetype(width) * height * 4) {
        return std::nullopt;
    }
    const QImage::Format format = reply.depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // The inner QImage only refers to the reply's memory; copy() gives the result its own pixels,
    // which outlive the reply.
    return QImage(xcb_get_image_data(&reply), width, height, width * 4, format).copy();
}

// The window's pixels that lie on the screen: a request reaching past the
// screen's edge is refused by the server.
std::optional<QImage> windowPixels(const x11::Display &display, xcb_window_t window) {
    xcb_connection_t *connection = display.connection();
    const xcb_screen_t *screen = display.screen();
    const std::optional<Placement> placement =
        placementReply(connection, askPlacement(connection, window, screen->root));
    if (!placement || !placement->viewable) {
        return std::nullopt;
    }
    // A window at (-50, 20) of 400 × 300 pixels on a 1920 × 1080 screen leaves (0, 20) of 350 ×
    // 300, and the offset inside the window becomes (50, 0). A window wholly off the screen gives
    // an empty rectangle and is refused by the size test.
    const QRect onScreen =
        placement->pixels.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    if (onScreen.width() < WindowCapture::kMinCaptureSide || onScreen.height() < WindowCapture::kMinCaptureSide) {
        return std::nullopt;
    }
    const QPoint inWindow = onScreen.topLeft() - placement->pixels.topLeft();
    const auto image = x11::reply<xcb_get_image_reply_t>(
        connection, xcb_get_image_reply,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(inWindow.x()),
                      static_cast<int16_t>(inWindow.y()), static_cast<uint16_t>(onScreen.width()),
                      static_cast<uint16_t>(onScreen.height()), ~0U));
    if (!image) {
        return std::nullopt;
    }
    return imageFromReply(display, *image, onScreen.width(), onScreen.height());
}

// The weights add up to 1000, so black gives 0 and white gives 1000 × 65535. Whole numbers keep
// the comparison free of rounding.
qint64 lumaUnits(QRgba64 c) {
    return 299 * qint64(c.red()) + 587 * qint64(c.green()) + 114 * qint64(c.blue());
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const QStringList &WindowCapture::ignoredOwners() {
    static const QStringList owners{
        QStringLiteral("Orvik"),         QStringLiteral("Korvane"),        QStringLiteral("universalAccessAuthWarn"),
        QStringLiteral("Window Server"), QStringLiteral("Dock"),           QStringLiteral("WindowManager"),
        QStringLiteral("Wallpaper"),     QStringLiteral("Control Center"), QStringLiteral("NotificationCenter"),
        QStringLiteral("Spotlight"),
    };
    return owners;
}

std::optional<QList<WindowListEntry>> WindowCapture::onScreenWindowList() {
    const std::unique_ptr<x11::Display> display = x11::Display::open();
    if (!display) {
        return std::nullopt;
    }
    xcb_connection_t *connection = display->connection();
    xcb_ewmh_connection_t *ewmh = display->ewmh();
    const xcb_window_t root = display->screen()->root;
    std::vector<xcb_window_t> windows = stackedWindows(*display);
    // The stack comes bottom to top, while callers are promised the front window first.
    std::reverse(windows.begin(), windows.end());

    // queries[i] belongs to windows[i]; the reading loop depends on both keeping the same order
    // and length.
    std::vector<WindowQueries> queries;
    queries.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        const PlacementQueries placement = askPlacement(connection, window, root);
        queries.push_back({placement.attributes, placement.geometry, placement.position,
                           xcb_ewmh_get_wm_pid(ewmh, window), xcb_ewmh_get_wm_window_type(ewmh, window),
                           xcb_ewmh_get_wm_state(ewmh, window), xcb_ewmh_get_wm_name(ewmh, window),
                           xcb_icccm_get_wm_name(connection, window), xcb_icccm_get_wm_class(connection, window)});
    }

    // Every reply is taken, so none is left on the connection, but only
    // windows on the screen (mapped and viewable) are listed.
    QList<WindowListEntry> list;
    list.reserve(qsizetype(windows.size()));
    for (size_t i = 0; i < windows.size(); ++i) {
        const WindowQueries &asked = queries[i];
        const std::optional<Placement> placement =
            placementReply(connection, {asked.attributes, asked.geometry, asked.position});
        const bool ordinaryType = isOrdinaryType(ewmh, asked.type);
        const bool hidden = isHidden(ewmh, asked.state);
        WindowListEntry entry;
        entry.number = windows[i];
        // The process has to be stored before ownerReply runs, which uses it to find a command
        // name when the window has no class.
        if (const std::optional<qint64> pid = pidReply(ewmh, asked.pid)) {
            entry.ownerPID = static_cast<qint32>(*pid);
        }
        entry.title = titleReply(connection, ewmh, asked);
        entry.ownerName = ownerReply(connection, asked.windowClass, entry.ownerPID);
        if (!placement || !placement->viewable) {
            continue;
        }
        // Layer 0 needs all three conditions: managed by the window manager, of an ordinary type
        // and not hidden. A viewable window that misses one is still listed, on layer 1, and
        // parseWindowList filters it out.
        entry.layer = !placement->overrideRedirect && ordinaryType && !hidden ? 0 : 1;
        entry.bounds = toPoints(placement->pixels, display->pixelRatio());
        list.append(std::move(entry));
    }
    return list;
}

// Works on the given list alone, so it can be used without a display.
QList<CapturableWindow> WindowCapture::parseWindowList(const QList<WindowListEntry> &list, qint32 excludingPID) {
    QList<CapturableWindow> windows;
    for (const WindowListEntry &entry : list) {
        // An absent layer also differs from 0, so an entry without one is skipped. The presence
        // tests come before the values are read further down.
        if (entry.layer != 0 || !entry.ownerPID || *entry.ownerPID == excludingPID || !entry.number || !entry.bounds) {
            continue;
        }
        const QString owner = entry.ownerName.value_or(QStringLiteral("Unknown"));
        if (ignoredOwners().contains(owner) || !isLargeEnough(*entry.bounds)) {
            continue;
        }
        windows.append({*entry.number, owner, entry.title.value_or(QString()), *entry.ownerPID, *entry.bounds});
    }
    // Sorts by area in points, largest first. The stable sort matters for equal areas: they keep
    // the list's front-to-back order, so the nearer window comes first.
    std::stable_sort(windows.begin(), windows.end(), [](const CapturableWindow &a, const CapturableWindow &b) {
        return a.frame.width() * a.frame.height() > b.frame.width() * b.frame.height();
    });
    return windows;
}

std::optional<QRectF> WindowCapture::currentFrame(quint32 windowID) {
    const std::unique_ptr<x11::Display> display = x11::Display::open();
    if (!display) {
        return std::nullopt;
    }
    xcb_connection_t *connection = display->connection();
    const std::optional<Placement> placement =
        placementReply(connection, askPlacement(connection, windowID, display->screen()->root));
    if (!placement || !placement->viewable) {
        return std::nullopt;
    }
    // Applies the same size limit in points as parseWindowList, so a window shrunk below it since
    // it was listed no longer yields a frame.
    const QRectF frame = toPoints(placement->pixels, display->pixelRatio());
    if (!isLargeEnough(frame)) {
        return std::nullopt;
    }
    return frame;
}

bool WindowCapture::capture(quint32 windowID, const QString &path) {
    const std::unique_ptr<x11::Display> display = x11::Display::open();
    if (!display) {
        return false;
    }
    std::optional<QImage> image = windowPixels(*display, windowID);
    if (!image) {
        return false;
    }
    // Only larger images are scaled, and both sides by one factor: 3200 × 1800 gets 0.5 and
    // becomes 1600 × 900, while 1200 × 700 is left as it is.
    const int longer = std::max(image->width(), image->height());
    if (longer > kMaxCaptureSide) {
        const double scale = double(kMaxCaptureSide) / longer;
        const int width = static_cast<int>(std::lround(scale * image->width()));
        const int height = static_cast<int>(std::lround(scale * image->height()));
        image = downscale(*image, width, height);
        if (!image) {
            return false;
        }
    }
    // The PNG is encoded in memory first, so a failed encoding returns before any file is created.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image->save(&buffer, "PNG")) {
        return false;
    }
    return writeNewPrivateFile(path, png);
}

// Gives exactly the size asked for and does not keep the proportions itself; capture does that by
// computing both sides from one factor. Nothing here stops a size larger than the source.
std::optional<QImage> WindowCapture::downscale(const QImage &image, int width, int height) {
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    QImage scaled = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) {
        return std::nullopt;
    }
    return scaled;
}

bool WindowCapture::looksLikeRealCapture(const QString &path) {
    const QImage read(path);
    if (read.isNull() || read.width() < kMinimumCaptureSide || read.height() < kMinimumCaptureSide) {
        return false;
    }
    // Every pixel counts: a window's few controls can lie wholly between the
    // points of any sparse grid, which then sees only the background. A real
    // capture shows its difference early, so the scan is short for it.
    const QImage image = read.convertToFormat(QImage::Format_RGBA64);
    // The extremes start reversed so that the first pixel sets both; they are subtracted only
    // after a whole row has been read.
    qint64 darkest = std::numeric_limits<qint64>::max();
    qint64 brightest = std::numeric_limits<qint64>::min();
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgba64 *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const qint64 luma = lumaUnits(line[x]);
            darkest = std::min(darkest, luma);
            brightest = std::max(brightest, luma);
        }
        // The threshold is 1,966,050. Two greys 8 steps apart in 8-bit terms differ by 8 × 257 ×
        // 1000 = 2,056,000 and pass, while 7 steps give 1,799,000 and do not.
        if (brightest - darkest > kVisibleSpread) {
            return true;
        }
    }
    return false;
}

// With a screen of 1920 × 1080 at (0, 0), a target from 1500 to 1900, a gap of 12 and a panel of
// 300 × 200, the right side would need 2212, so x becomes 1500 - 300 - 12 = 1188. A target top of
// 1000 is raised to 1080 - 200 - 8 = 872.
QPointF WindowCapture::panelOrigin(const QRectF &target, const QSizeF &panelSize, const QRectF &screen, double gap) {
    const double margin = 8;
    double x = target.right() + gap;
    if (screen.right() < x + panelSize.width()) {
        x = target.left() - panelSize.width() - gap;
    }
    // Keeps the panel on the screen when neither side has room, even if it then covers the target.
    // For a panel wider than the screen the upper limit falls back to the left margin, so its left
    // edge stays visible; the outer max does the same for the top.
    x = std::min(std::max(x, screen.left() + margin),
                 std::max(screen.left() + margin, screen.right() - panelSize.width() - margin));
    const double y =
        std::max(screen.top() + margin, std::min(target.top(), screen.bottom() - panelSize.height() - margin));
    return QPointF(x, y);
}

} // namespace korvane
