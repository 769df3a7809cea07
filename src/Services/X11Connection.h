#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <memory>

namespace korvane::x11 {

// The one way into the X server for window coaching: the application's own
// connection, shared with Qt. libxcb is safe to use from several threads, and
// every request made here asks for its errors as replies, so nothing lands in
// Qt's event queue.

// Qt's connection when the application runs on the xcb platform; nullptr on
// any other platform (Wayland, offscreen), where window coaching is not
// available.
xcb_connection_t *connection();

// The number of the X screen the application shows on (the one named by
// DISPLAY), and that screen; nullptr without a connection.
int screenNumber();
xcb_screen_t *screen(xcb_connection_t *connection);

// X pixels per point on the primary screen: frames are kept in points and
// events and images are made in pixels.
double pixelRatio();

// The EWMH atoms of the connection, interned once; nullptr without a
// connection.
xcb_ewmh_connection_t *ewmh();

// Whether a compositing manager runs on the application's screen, so that
// windows can be translucent.
bool compositorRunning();

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
// A reply (or error) of libxcb, which the caller owns and frees.
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Waits for the reply of one request; an error reply is dropped here.
template <typename T, typename Cookie, typename ReplyFunction>
Reply<T> reply(xcb_connection_t *connection, ReplyFunction function, Cookie cookie) {
    xcb_generic_error_t *error = nullptr;
    Reply<T> answer(function(connection, cookie, &error));
    std::free(error);
    return answer;
}

} // namespace korvane::x11
