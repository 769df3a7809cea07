#include "Services/X11Connection.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <mutex>

namespace korvane::x11 {

namespace {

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

} // namespace

int screenNumber() {
    static const int number = parseScreenNumber();
    return number;
}

xcb_connection_t *connection() {
    auto *application = qGuiApp;
    if (!application || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto *native = application->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->connection() : nullptr;
}

xcb_screen_t *screen(xcb_connection_t *connection) {
    if (!connection) {
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    const int wanted = screenNumber();
    for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i) {
        if (i == wanted) {
            return it.data;
        }
    }
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
}

double pixelRatio() {
    const QScreen *primary = QGuiApplication::primaryScreen();
    const double ratio = primary ? primary->devicePixelRatio() : 1.0;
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
    if (cache.ready) {
        xcb_ewmh_connection_wipe(&cache.atoms);
        cache.ready = false;
    }
    xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(conn, &cache.atoms);
    xcb_generic_error_t *error = nullptr;
    const bool interned = cookies && xcb_ewmh_init_atoms_replies(&cache.atoms, cookies, &error) != 0;
    std::free(error);
    if (!interned) {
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
    const int number = screenNumber() < atoms->nb_screens ? screenNumber() : 0;
    const auto owner = reply<xcb_get_selection_owner_reply_t>(conn, xcb_get_selection_owner_reply,
                                                              xcb_ewmh_get_wm_cm_owner(atoms, number));
    return owner && owner->owner != XCB_NONE;
}

} // namespace korvane::x11
