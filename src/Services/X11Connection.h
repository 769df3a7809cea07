#pragma once

#include <QtGlobal>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <memory>

namespace korvane::x11 {

// The one way into the X server for reading, capturing and clicking other
// applications' windows. libxcb is safe to use from several threads, and
// every request made here asks for its errors as replies, so nothing lands in
// Qt's event queue.

// Qt's connection when the application runs on the xcb platform; nullptr on
// any other platform (Wayland, offscreen). Window coaching and synthetic
// clicks work only here: their points must be the ones our own windows use.
xcb_connection_t *connection();

// The number of the X screen the application shows on (the one named by
// DISPLAY), and that screen; nullptr without a connection.
int screenNumber();
xcb_screen_t *screen(xcb_connection_t *connection);

// X pixels per point on the primary screen: frames are kept in points and
// events and images are made in pixels.
double pixelRatio();

// The EWMH atoms of Qt's connection, interned once; nullptr without it.
xcb_ewmh_connection_t *ewmh();

// Whether a compositing manager runs on the application's screen, so that
// windows can be translucent.
bool compositorRunning();

// Asks the window manager to bring `window` to the front with the keyboard
// (as a pager would, so it is honoured); nothing without Qt's connection.
void activateWindow(quint32 window);

// Asks for `window` to show on every desktop: the property is set for a
// window not yet mapped, and the window manager is asked for one that is.
void showOnAllDesktops(quint32 window);

// An X server to read windows from: Qt's connection on the xcb platform;
// elsewhere one of its own to $DISPLAY, open while this object lives (an X
// server beside a Wayland session, or a test's server while Qt draws
// offscreen). Chat-bot screenshots need no more than that.
class Display {
public:
    // None when no X server can be reached.
    static std::unique_ptr<Display> open();
    ~Display();
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    xcb_connection_t *connection() const { return connection_; }
    xcb_screen_t *screen() const { return screen_; }
    int screenNumber() const { return screenNumber_; }
    xcb_ewmh_connection_t *ewmh() const { return ewmh_; }
    // Pixels per point: Qt's for its own connection, 1 for ours.
    double pixelRatio() const { return pixelRatio_; }

private:
    Display() = default;

    xcb_connection_t *connection_ = nullptr;
    xcb_screen_t *screen_ = nullptr;
    int screenNumber_ = 0;
    xcb_ewmh_connection_t *ewmh_ = nullptr;
    double pixelRatio_ = 1;
    // Set only for a connection of our own, which we close.
    bool owned_ = false;
    xcb_ewmh_connection_t ownAtoms_{};
};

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
