#include "Services/WindowCapture.h"

#include "Services/WholeFile.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace korvane {

namespace {

// Replies and connections of libxcb are freed with free() and
// xcb_disconnect().
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T *raw) {
    return Reply<T>(raw, &std::free);
}

struct Disconnect {
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

struct Display {
    Connection connection;
    xcb_screen_t *screen = nullptr;
};

std::optional<Display> openDisplay() {
    int screenNumber = 0;
    Connection connection(xcb_connect(nullptr, &screenNumber));
    if (!connection || xcb_connection_has_error(connection.get()) != 0) {
        return std::nullopt;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem <= 0) {
        return std::nullopt;
    }
    return Display{std::move(connection), screens.data};
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name) {
    const auto found = reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(qstrlen(name)), name), nullptr));
    return found ? found->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The raw value of a window property of the given type; nothing when the
// window has none.
std::optional<QByteArray> property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name,
                                   xcb_atom_t type) {
    if (name == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const auto value = reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 4096), nullptr));
    if (!value || value->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const int length = xcb_get_property_value_length(value.get());
    return QByteArray(static_cast<const char *>(xcb_get_property_value(value.get())), length);
}

template <typename T>
QList<T> values(const std::optional<QByteArray> &bytes) {
    QList<T> list;
    if (bytes) {
        for (qsizetype at = 0; at + qsizetype(sizeof(T)) <= bytes->size(); at += sizeof(T)) {
            T value;
            std::memcpy(&value, bytes->constData() + at, sizeof(T));
            list.append(value);
        }
    }
    return list;
}

class WindowReader {
public:
    explicit WindowReader(xcb_connection_t *connection, xcb_window_t root)
        : connection_(connection), root_(root), pid_(atom(connection, "_NET_WM_PID")),
          netName_(atom(connection, "_NET_WM_NAME")), utf8_(atom(connection, "UTF8_STRING")),
          type_(atom(connection, "_NET_WM_WINDOW_TYPE")), normal_(atom(connection, "_NET_WM_WINDOW_TYPE_NORMAL")),
          dialog_(atom(connection, "_NET_WM_WINDOW_TYPE_DIALOG")) {}

    bool hasClass(xcb_window_t window) const {
        return property(connection_, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).has_value();
    }

    // The entry of a mapped client window; nothing for one that is not
    // mapped (minimised or withdrawn) or gone.
    std::optional<WindowListEntry> entry(xcb_window_t window) const {
        const auto attributes = reply(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            return std::nullopt;
        }
        WindowListEntry entry;
        entry.number = window;
        entry.layer = attributes->override_redirect != 0 || !normalType(window) ? 1 : 0;
        if (const QList<quint32> pids = values<quint32>(property(connection_, window, pid_, XCB_ATOM_CARDINAL));
            !pids.isEmpty()) {
            entry.ownerPID = qint32(pids.first());
        }
        entry.bounds = bounds(window);
        entry.ownerName = className(window);
        entry.title = title(window);
        return entry;
    }

private:
    // A window without a type is a normal one.
    bool normalType(xcb_window_t window) const {
        const QList<xcb_atom_t> types = values<xcb_atom_t>(property(connection_, window, type_, XCB_ATOM_ATOM));
        return types.isEmpty() || types.first() == normal_ || types.first() == dialog_;
    }

    std::optional<QRectF> bounds(xcb_window_t window) const {
        const auto geometry =
            reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
        const auto origin = reply(xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
        if (!geometry || !origin) {
            return std::nullopt;
        }
        return QRectF(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    }

    // WM_CLASS holds the instance and then the class name, each ending in a
    // NUL; the class names the application.
    std::optional<QString> className(xcb_window_t window) const {
        const std::optional<QByteArray> bytes = property(connection_, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        if (!bytes) {
            return std::nullopt;
        }
        const QList<QByteArray> parts = bytes->split('\0');
        const QByteArray name = parts.size() > 1 && !parts.at(1).isEmpty() ? parts.at(1) : parts.value(0);
        if (name.isEmpty()) {
            return std::nullopt;
        }
        return QString::fromLatin1(name);
    }

    std::optional<QString> title(xcb_window_t window) const {
        if (const std::optional<QByteArray> name = property(connection_, window, netName_, utf8_)) {
            return QString::fromUtf8(*name);
        }
        if (const std::optional<QByteArray> name = property(connection_, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING)) {
            return QString::fromLatin1(*name);
        }
        return std::nullopt;
    }

    xcb_connection_t *connection_;
    xcb_window_t root_;
    xcb_atom_t pid_;
    xcb_atom_t netName_;
    xcb_atom_t utf8_;
    xcb_atom_t type_;
    xcb_atom_t normal_;
    xcb_atom_t dialog_;
};

// The client windows, bottom to top: the window manager's stacking list when
// there is one, else the root's children, each one standing for the first
// of its children that carries a class when it carries none itself (the
// frame a reparenting manager puts around a client).
QList<xcb_window_t> stackedClients(xcb_connection_t *connection, xcb_window_t root, const WindowReader &reader) {
    const QList<xcb_window_t> managed = values<xcb_window_t>(
        property(connection, root, atom(connection, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW));
    if (!managed.isEmpty()) {
        return managed;
    }
    const auto tree = reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    QList<xcb_window_t> clients;
    if (!tree) {
        return clients;
    }
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        xcb_window_t client = children[i];
        if (!reader.hasClass(client)) {
            const auto inner = reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, client), nullptr));
            const xcb_window_t *inside = inner ? xcb_query_tree_children(inner.get()) : nullptr;
            const int count = inner ? xcb_query_tree_children_length(inner.get()) : 0;
            const auto found = std::find_if(inside, inside + count, [&](xcb_window_t w) { return reader.hasClass(w); });
            if (found != inside + count) {
                client = *found;
            }
        }
        clients.append(client);
    }
    return clients;
}

// The bits of a pixel in a Z-pixmap image of the given depth.
int bitsPerPixel(const xcb_setup_t *setup, uint8_t depth) {
    xcb_format_iterator_t formats = xcb_setup_pixmap_formats_iterator(setup);
    for (; formats.rem > 0; xcb_format_next(&formats)) {
        if (formats.data->depth == depth) {
            return formats.data->bits_per_pixel;
        }
    }
    return 0;
}

std::optional<QImage> windowImage(const Display &display, quint32 windowID) {
    xcb_connection_t *connection = display.connection.get();
    const auto geometry = reply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, windowID), nullptr));
    if (!geometry || geometry->width < WindowCapture::kMinCaptureSide ||
        geometry->height < WindowCapture::kMinCaptureSide) {
        return std::nullopt;
    }
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // Only the common true-colour layout: 32 bits a pixel, least significant
    // byte first, which is a QImage's RGB32 on this little-endian host.
    if ((geometry->depth != 24 && geometry->depth != 32) || bitsPerPixel(setup, geometry->depth) != 32 ||
        setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return std::nullopt;
    }
    const auto image = reply(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, windowID, 0, 0, geometry->width, geometry->height, ~0U),
        nullptr));
    if (!image) {
        return std::nullopt;
    }
    const int width = geometry->width;
    const int height = geometry->height;
    if (xcb_get_image_data_length(image.get()) < width * height * 4) {
        return std::nullopt;
    }
    const QImage view(xcb_get_image_data(image.get()), width, height, width * 4, QImage::Format_RGB32);
    return view.copy();
}

} // namespace

const QStringList &WindowCapture::ignoredOwners() {
    static const QStringList owners{
        QStringLiteral("Orvik"),         QStringLiteral("Korvane"),        QStringLiteral("universalAccessAuthWarn"),
        QStringLiteral("Window Server"), QStringLiteral("Dock"),           QStringLiteral("WindowManager"),
        QStringLiteral("Wallpaper"),     QStringLiteral("Control Center"), QStringLiteral("NotificationCenter"),
        QStringLiteral("Spotlight"),
    };
    return owners;
}

QList<CapturableWindow> WindowCapture::parseWindowList(const QList<WindowListEntry> &list, qint32 excludingPID) {
    QList<CapturableWindow> windows;
    for (const WindowListEntry &entry : list) {
        if (entry.layer != 0 || !entry.ownerPID || *entry.ownerPID == excludingPID || !entry.number || !entry.bounds) {
            continue;
        }
        const QString owner = entry.ownerName.value_or(QStringLiteral("Unknown"));
        if (ignoredOwners().contains(owner) || entry.bounds->width() < kMinPickableWidth ||
            entry.bounds->height() < kMinPickableHeight) {
            continue;
        }
        windows.append({*entry.number, owner, entry.title.value_or(QString()), *entry.ownerPID, *entry.bounds});
    }
    std::stable_sort(windows.begin(), windows.end(), [](const CapturableWindow &a, const CapturableWindow &b) {
        return a.frame.width() * a.frame.height() > b.frame.width() * b.frame.height();
    });
    return windows;
}

std::optional<QList<WindowListEntry>> WindowCapture::onScreenWindowList() {
    const std::optional<Display> display = openDisplay();
    if (!display) {
        return std::nullopt;
    }
    xcb_connection_t *connection = display->connection.get();
    const WindowReader reader(connection, display->screen->root);
    const QList<xcb_window_t> clients = stackedClients(connection, display->screen->root, reader);
    QList<WindowListEntry> list;
    for (auto client = clients.crbegin(); client != clients.crend(); ++client) {
        if (std::optional<WindowListEntry> entry = reader.entry(*client)) {
            list.append(std::move(*entry));
        }
    }
    return list;
}

bool WindowCapture::capture(quint32 windowID, const QString &path) {
    const std::optional<Display> display = openDisplay();
    if (!display) {
        return false;
    }
    std::optional<QImage> image = windowImage(*display, windowID);
    if (!image) {
        return false;
    }
    const int longer = std::max(image->width(), image->height());
    if (longer > kMaxCaptureSide) {
        const double scale = double(kMaxCaptureSide) / longer;
        const int width = int(std::lround(scale * image->width()));
        const int height = int(std::lround(scale * image->height()));
        if (width <= 0 || height <= 0) {
            return false;
        }
        *image = image->scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image->save(&buffer, "PNG") || png.isEmpty()) {
        return false;
    }
    return writeNewPrivateFile(path, png);
}

} // namespace korvane
