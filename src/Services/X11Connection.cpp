/*
 * Provides access to the X server, either over the connection Qt already holds or over one that a
 * Display opens for itself. The free functions take the connection from Qt, and those that need
 * one return null or false, or do nothing, when Qt runs on another platform. The atoms for Qt's
 * connection are kept in one cache behind a lock, while a Display with its own connection carries
 * its own set and releases both in its destructor.
 */
#include "Services/X11Connection.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <mutex>

namespace korvane::x11 {

namespace {

// `connection` tells which connection the atoms were interned on; they count only while `ready` is
// set.
struct EwmhCache {
    std::mutex lock;
    xcb_connection_t *connection = nullptr;
    xcb_ewmh_connection_t atoms{};
    bool ready = false;
};

EwmhCache &ewmhCache() {
    static EwmhCache cache;
    return cache;
}

// The null name makes xcb read the DISPLAY variable: ":0.1" gives screen 1, and a value that
// cannot be parsed gives 0.
int parseScreenNumber() {
    int number = 0;
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &number) == 0) {
        number = 0;
    }
    std::free(host);
    return number;
}

// The screen of that number, else the first.
xcb_screen_t *screenOf(xcb_connection_t *connection, int wanted) {
    if (!connection) {
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i) {
        if (i == wanted) {
            return it.data;
        }
    }
    // The loop has used up its iterator, so a new one is needed to reach the first screen.
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
}

bool internAtoms(xcb_connection_t *connection, xcb_ewmh_connection_t *atoms) {
    xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(connection, atoms);
    xcb_generic_error_t *error = nullptr;
    const bool interned = cookies && xcb_ewmh_init_atoms_replies(atoms, cookies, &error) != 0;
    std::free(error);
    return interned;
}

} // namespace

// Parsed once, so a later change of DISPLAY is not noticed.
int screenNumber() {
    static const int number = parseScreenNumber();
    return number;
}

// The connection belongs to Qt, so callers must not disconnect it.
xcb_connection_t *connection() {
    auto *application = qGuiApp;
    if (!application || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto *native = application->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->connection() : nullptr;
}

xcb_screen_t *screen(xcb_connection_t *connection) {
    return screenOf(connection, screenNumber());
}

double pixelRatio() {
    const QScreen *primary = QGuiApplication::primaryScreen();
    const double ratio = primary ? primary->devicePixelRatio() : 1.0;
    // Callers divide by this value, so it has to stay above zero.
    return ratio > 0 ? ratio : 1.0;
}

xcb_ewmh_connection_t *ewmh() {
    xcb_connection_t *conn = connection();
    if (!conn) {
        return nullptr;
    }
    EwmhCache &cache = ewmhCache();
    std::lock_guard guard(cache.lock);
    if (cache.ready && cache.connection == conn) {
        return &cache.atoms;
    }
    // Reached when Qt's connection has changed. Clearing `ready` first means that a failed
    // interning leaves the cache to be filled by a later call, without wiping the old atoms twice.
    if (cache.ready) {
        xcb_ewmh_connection_wipe(&cache.atoms);
        cache.ready = false;
    }
    if (!internAtoms(conn, &cache.atoms)) {
        return nullptr;
    }
    cache.connection = conn;
    cache.ready = true;
    return &cache.atoms;
}

bool compositorRunning() {
    xcb_connection_t *conn = connection();
    xcb_ewmh_connection_t *atoms = ewmh();
    if (!conn || !atoms) {
        return false;
    }
    // The number selects a per-screen atom, so one out of range falls back to screen 0.
    const int number = screenNumber() < atoms->nb_screens ? screenNumber() : 0;
    const auto owner = reply<xcb_get_selection_owner_reply_t>(conn, xcb_get_selection_owner_reply,
                                                              xcb_ewmh_get_wm_cm_owner(atoms, number));
    return owner && owner->owner != XCB_NONE;
}

void activateWindow(quint32 window) {
    xcb_connection_t *conn = connection();
    xcb_ewmh_connection_t *atoms = ewmh();
    if (!conn || !atoms || window == XCB_NONE) {
        return;
    }
    xcb_ewmh_request_change_active_window(atoms, screenNumber(), window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                          XCB_CURRENT_TIME, XCB_NONE);
    // No reply is awaited here, so without the flush the request could sit in xcb's buffer.
    xcb_flush(conn);
}

void showOnAllDesktops(quint32 window) {
    xcb_connection_t *conn = connection();
    xcb_ewmh_connection_t *atoms = ewmh();
    if (!conn || !atoms || window == XCB_NONE) {
        return;
    }
    constexpr uint32_t kEveryDesktop = 0xFFFFFFFF;
    // The property serves a window that is not yet mapped, and the message below asks the window
    // manager to move one that already is.
    xcb_ewmh_set_wm_desktop(atoms, window, kEveryDesktop);
    xcb_ewmh_request_change_wm_desktop(atoms, screenNumber(), window, kEveryDesktop,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    xcb_flush(conn);
}

std::unique_ptr<Display> Display::open() {
    std::unique_ptr<Display> display(new Display);
    if (xcb_connection_t *shared = x11::connection()) {
        display->connection_ = shared;
        display->screenNumber_ = x11::screenNumber();
        display->screen_ = x11::screen(shared);
        display->ewmh_ = x11::ewmh();
        display->pixelRatio_ = x11::pixelRatio();
        return display->screen_ && display->ewmh_ ? std::move(display) : nullptr;
    }
    display->connection_ = xcb_connect(nullptr, &display->screenNumber_);
    // Set before the error test, so that the destructor also frees a connection that failed.
    display->owned_ = true;
    if (xcb_connection_has_error(display->connection_) != 0) {
        return nullptr;
    }
    display->screen_ = screenOf(display->connection_, display->screenNumber_);
    if (!display->screen_ || !internAtoms(display->connection_, &display->ownAtoms_)) {
        return nullptr;
    }
    display->ewmh_ = &display->ownAtoms_;
    return display;
}

Display::~Display() {
    if (!owned_) {
        return;
    }
    // ewmh_ is set on an owned connection only after interning succeeded, so a half-finished open
    // wipes nothing. The wipe comes before the disconnect.
    if (ewmh_) {
        xcb_ewmh_connection_wipe(&ownAtoms_);
    }
    // xcb_connect never gives nullptr: a failed connection is one in an
    // error state, and it too is freed here.
    xcb_disconnect(connection_);
}

} // namespace korvane::x11
