/*
 * Runs openbox as a child on the default X display and watches it through an XCB connection of its
 * own. The constructor connects, starts the process and waits until the manager announces itself
 * on the root window. The queries are blocking round trips that return 0, an empty string or
 * nullopt when the server gives no usable reply. close() only sends a request, so a caller has to
 * wait for the window to go.
 */
#include "support/PrivateWindowManager.h"

#include "support/DieWithParent.h"
#include "support/WaitUntil.h"

#include <QProcessEnvironment>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace korvane::test {

namespace {

// XCB allocates replies with malloc and leaves them to the caller, so they must be released with
// free, not delete.
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPointer<Reply> owned(Reply *reply) {
    return {reply, &std::free};
}

} // namespace

void PrivateWindowManager::Disconnect::operator()(xcb_connection_t *connection) const {
    // Needed for a failed connection too: xcb_connect() returns an object in an error state, not
    // null.
    xcb_disconnect(connection);
}

PrivateWindowManager::PrivateWindowManager() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_.get()) != 0 || !home_.isValid()) {
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With a home and configuration folder of its own, openbox ignores the user's settings and
    // writes nothing into the real home.
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    dieWithParent(process_);
    process_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    // The wait also ends when the process exits, so a failed start does not use up the whole
    // timeout. The last announced() tells the two outcomes apart.
    running_ = process_.waitForStarted() &&
               waitUntil([this] { return announced() || process_.state() == QProcess::NotRunning; }) && announced();
}

PrivateWindowManager::~PrivateWindowManager() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
}

quint32 PrivateWindowManager::atom(const char *name) const {
    xcb_connection_t *connection = connection_.get();
    auto reply = owned(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : quint32(XCB_ATOM_NONE);
}

// The window a property of the root names, 0 when it names none.
quint64 PrivateWindowManager::rootWindowProperty(const char *name) const {
    xcb_connection_t *connection = connection_.get();
    const xcb_atom_t propertyName = atom(name);
    if (propertyName == XCB_ATOM_NONE) {
        return 0;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Offset and length count 32-bit units, so 0 and 1 ask for a single window id.
    auto property = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, propertyName, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // A property that is missing or has another type comes back with no value bytes. Requiring
    // exactly four keeps the read below within the reply.
    if (!property || xcb_get_property_value_length(property.get()) != int(sizeof(xcb_window_t))) {
        return 0;
    }
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(property.get()));
}

// A running manager names a window of its own on the root.
bool PrivateWindowManager::announced() const {
    return rootWindowProperty("_NET_SUPPORTING_WM_CHECK") != 0;
}

quint64 PrivateWindowManager::activeWindow() const {
    return rootWindowProperty("_NET_ACTIVE_WINDOW");
}

std::optional<QPoint> PrivateWindowManager::screenPosition(quint64 window) const {
    xcb_connection_t *connection = connection_.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Translates the window's own origin, so inside a manager's frame the result is the client
    // area's corner: a client at (5, 25) in a borderless frame at (100, 100) gives (105, 125). A
    // window that no longer exists gives no reply.
    auto reply = owned(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, xcb_window_t(window), root, 0, 0), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    return QPoint(reply->dst_x, reply->dst_y);
}

QString PrivateWindowManager::windowTitle(quint64 window) const {
    xcb_connection_t *connection = connection_.get();
    // Counted in 4-byte units, so at most 4096 bytes of a title are read and the rest is cut off.
    constexpr uint32_t kMostWords = 1024;
    auto property = owned(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, xcb_window_t(window), atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, kMostWords),
        nullptr));
    if (!property) {
        return {};
    }
    // Property data has no terminating zero, so the length must be passed along.
    return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(property.get())),
                             xcb_get_property_value_length(property.get()));
}

void PrivateWindowManager::close(quint64 window) {
    xcb_connection_t *connection = connection_.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    // The event goes to the root, and this field tells the manager which window is meant.
    message.window = xcb_window_t(window);
    message.type = atom("_NET_CLOSE_WINDOW");
    // No time known; the request comes from a pager-like source.
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2;
    // These masks deliver the event to the client that manages the root's children, which is the
    // window manager.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    // XCB buffers requests, and with no reply to wait for nothing else here would send this one.
    xcb_flush(connection);
}

quint64 PrivateWindowManager::focusedWindow() const {
    xcb_connection_t *connection = connection_.get();
    auto reply = owned(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    // This is the X server's own input focus, whereas activeWindow() is what the manager reports.
    // It can be 1, X's PointerRoot, and 0 means either no focus or a failed query.
    return reply ? reply->focus : 0;
}

} // namespace korvane::test
