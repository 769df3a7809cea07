/*
 * Opens plain X windows with a chosen class, title and owner process over a connection of its own.
 * Both opening and unmapping end in a round trip, so the server has handled the change when they
 * return. Check connected() before opening a window, because the screen is read from the
 * connection's setup data. The windows go away with the connection.
 */
#include "support/XcbTestWindows.h"

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace korvane::test {

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name) {
    // The 0 asks the server to create the atom if it does not exist yet. A failed request leaves
    // the reply null, which gives XCB_ATOM_NONE.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void setProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint8_t format,
                 const void *data, uint32_t count) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, name, type, format, count, data);
}

} // namespace

void XcbTestWindows::Disconnect::operator()(xcb_connection_t *connection) const {
    xcb_disconnect(connection);
}

// A null display name means the one in DISPLAY. xcb_connect returns an object even on failure, so
// connected() has to ask for the error state too.
XcbTestWindows::XcbTestWindows() : connection_(xcb_connect(nullptr, nullptr)) {}

XcbTestWindows::~XcbTestWindows() = default;

bool XcbTestWindows::connected() const {
    return connection_ && xcb_connection_has_error(connection_.get()) == 0;
}

quint32 XcbTestWindows::open(const Properties &properties) {
    xcb_connection_t *connection = connection_.get();
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t values[] = {properties.fill};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(properties.position.x()),
                      int16_t(properties.position.y()), uint16_t(properties.size.width()),
                      uint16_t(properties.size.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, values);
    // WM_CLASS: the instance and the class, each ending in a NUL.
    const QByteArray windowClass =
        properties.windowClass.toLower().toLatin1() + '\0' + properties.windowClass.toLatin1() + '\0';
    // The length counts both NULs: "Editor" becomes "editor", NUL, "Editor", NUL, which is 14
    // bytes.
    setProperty(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, windowClass.constData(),
                uint32_t(windowClass.size()));
    const QByteArray title = properties.title.toUtf8();
    setProperty(connection, window, internAtom(connection, "_NET_WM_NAME"), internAtom(connection, "UTF8_STRING"), 8,
                title.constData(), uint32_t(title.size()));
    if (properties.ownerPID) {
        const uint32_t pid = uint32_t(*properties.ownerPID);
        // The count is in units of the format, so one 32-bit value is 1, not 4.
        setProperty(connection, window, internAtom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, &pid, 1);
    }
    // Mapped last, so whoever reacts to the window appearing already finds its properties.
    if (properties.mapped) {
        xcb_map_window(connection, window);
    }
    sync();
    return window;
}

void XcbTestWindows::unmap(quint32 window) {
    xcb_unmap_window(connection_.get(), window);
    sync();
}

// A round trip: every request sent before it has been handled by the server.
void XcbTestWindows::sync() {
    // The focus itself is of no interest; waiting for the reply also flushes the queued requests.
    std::free(xcb_get_input_focus_reply(connection_.get(), xcb_get_input_focus(connection_.get()), nullptr));
}

} // namespace korvane::test
