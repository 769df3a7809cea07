#pragma once
// Small top-level windows of the test's own on an X display, each with a
// known class, title, owner process id, size and fill colour; closed with
// the object.
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

struct xcb_connection_t;

namespace korvane::test {

class XcbTestWindows {
public:
    struct Properties {
        QString windowClass;
        QString title;
        QSize size;
        QPoint position = {0, 0};
        // The owner the window claims; unset claims none.
        std::optional<qint32> ownerPID;
        quint32 fill = 0x3366CC;
        bool mapped = true;
    };

    // Connects to $DISPLAY.
    XcbTestWindows();
    ~XcbTestWindows();
    XcbTestWindows(const XcbTestWindows &) = delete;
    XcbTestWindows &operator=(const XcbTestWindows &) = delete;

    bool connected() const;
    // The window's number once the server has made (and mapped) it.
    quint32 open(const Properties &properties);
    void unmap(quint32 window);

private:
    void sync();

    struct Disconnect {
        void operator()(xcb_connection_t *connection) const;
    };
    std::unique_ptr<xcb_connection_t, Disconnect> connection_;
};

} // namespace korvane::test
