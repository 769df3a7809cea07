/*
 * Turns a mouse event into one XTest request on the X connection. The point is scaled to pixels,
 * the event type and button become the X protocol's numbers, and the request is then checked,
 * which makes the call synchronous.
 */
#include "Services/MouseEventPoster.h"

#include "Services/X11Connection.h"

#include <xcb/xtest.h>

#include <cmath>

namespace korvane {

namespace {

constexpr uint8_t kLeftButton = 1;
constexpr uint8_t kRightButton = 3;

uint8_t xEventType(MouseEvent::Type type) {
    switch (type) {
    case MouseEvent::Type::move:
        return XCB_MOTION_NOTIFY;
    case MouseEvent::Type::press:
        return XCB_BUTTON_PRESS;
    case MouseEvent::Type::release:
        return XCB_BUTTON_RELEASE;
    }
    return XCB_MOTION_NOTIFY;
}

} // namespace

void XTestMouseEventPoster::post(const MouseEvent &event) {
    xcb_connection_t *connection = x11::connection();
    const xcb_screen_t *screen = x11::screen(connection);
    if (!screen) {
        return;
    }
    // The reply belongs to xcb's extension cache and must not be freed.
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(connection, &xcb_test_id);
    if (!xtest || !xtest->present) {
        return;
    }
    const double ratio = x11::pixelRatio();
    // At a ratio of 1.5, x = 100.4 gives 150.6 and is rounded to 151.
    const auto x = static_cast<int16_t>(std::lround(event.point.x() * ratio));
    const auto y = static_cast<int16_t>(std::lround(event.point.y() * ratio));
    // A motion's detail 0 makes the position absolute; a button's detail is
    // the button's number.
    const uint8_t detail = event.type == MouseEvent::Type::move        ? 0
                           : event.button == MouseEvent::Button::right ? kRightButton
                                                                       : kLeftButton;
    const xcb_void_cookie_t sent = xcb_test_fake_input_checked(connection, xEventType(event.type), detail,
                                                               XCB_CURRENT_TIME, screen->root, x, y, 0);
    // Waits for the server's answer; the result is null on success or an error the caller must
    // free, and free accepts null.
    std::free(xcb_request_check(connection, sent));
}

} // namespace korvane
