#pragma once
// A light window manager (openbox) on $DISPLAY, with a home of its own: it
// frames, places and focuses the test's windows as a desktop would. Stopped
// when the object goes, and with the test process should the test die first.
// Also answers what the X server says of a window: where it is on the screen
// and whether it holds the input focus.
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

struct xcb_connection_t;

namespace korvane::test {

class PrivateWindowManager {
public:
    PrivateWindowManager();
    ~PrivateWindowManager();
    PrivateWindowManager(const PrivateWindowManager &) = delete;
    PrivateWindowManager &operator=(const PrivateWindowManager &) = delete;

    // The manager has taken the screen (it announced itself on the root).
    bool running() const { return running_; }

    // The window's top-left corner on the screen, as the server has it;
    // none for a window the server does not know.
    std::optional<QPoint> screenPosition(quint64 window) const;
    // The window the server's input focus is on.
    quint64 focusedWindow() const;
    // The application window the manager has made the active one; 0 for
    // none.
    quint64 activeWindow() const;
    // The title the window shows; empty for a window the server does not
    // know.
    QString windowTitle(quint64 window) const;
    // Asks the manager to close the window, as its close button does.
    void close(quint64 window);

private:
    bool announced() const;
    quint32 atom(const char *name) const;
    quint64 rootWindowProperty(const char *name) const;

    struct Disconnect {
        void operator()(xcb_connection_t *connection) const;
    };
    std::unique_ptr<xcb_connection_t, Disconnect> connection_;
    QTemporaryDir home_;
    QProcess process_;
    bool running_ = false;
};

} // namespace korvane::test
