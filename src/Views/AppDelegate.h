#pragma once

#include <QObject>
#include <QPointer>

namespace korvane {

class SessionStore;

// Ties the application's quit to the hub. It learns the hub when the window
// content is shown, holding it weakly so it never keeps the hub alive, and
// when the application is about to quit (the last window closed, the quit
// command, or a termination signal) it shuts the hub down, exactly once.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);

    void setStore(SessionStore *store);
    SessionStore *store() const { return store_; }

    // The application's will-terminate step: `shutdownAll()` on the hub
    // while it is still there; nothing on later calls or without a hub.
    void applicationWillTerminate();

signals:
    // The hub has been shut down.
    void terminated();

private:
    QPointer<SessionStore> store_;
    bool terminated_ = false;
};

} // namespace korvane
