#pragma once

#include <QPointF>

namespace korvane {

// One synthetic mouse event at a global point (in points, top-left origin).
struct MouseEvent {
    enum class Type { move, press, release };
    enum class Button { left, right };

    Type type = Type::move;
    QPointF point;
    Button button = Button::left;
    // 1 for a click, 2 for the second click of a double click. The X server
    // counts clicks itself from their timing, so X only sees the pairs.
    int clickCount = 1;

    bool operator==(const MouseEvent &) const = default;
};

// Where synthetic mouse events go: the X server's test extension in the
// application, a recording in tests.
class MouseEventPoster {
public:
    virtual ~MouseEventPoster() = default;
    virtual void post(const MouseEvent &event) = 0;
};

// Posts through XTest on the application's X connection, as if the user had
// moved the mouse or pressed a button; does nothing off X11 or when the
// server has no XTest. Each event has reached the server when `post` returns.
class XTestMouseEventPoster final : public MouseEventPoster {
public:
    void post(const MouseEvent &event) override;
};

} // namespace korvane
