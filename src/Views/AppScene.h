#pragma once

#include "Models/SessionStore.h"
#include "Views/RootView.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace korvane {

class AppDelegate;
class MainWindow;
class TerminalStage;

class SystemAppearance;

// The application as a whole: the one hub, created first and kept for the
// life of the scene, the main window with its menus and its root view, the
// harness's receiver and the delegate that shuts the hub down on quit. Each
// time the window is shown the delegate learns the hub and the web-dashboard
// connector restores its saved sign-in. Closing the last window quits.
class AppScene : public QObject {
    Q_OBJECT
public:
    // With no hub given, the scene makes one over the standard preferences
    // and the desktop keyring.
    explicit AppScene(SystemAppearance &systemAppearance, std::unique_ptr<SessionStore> store = nullptr,
                      QObject *parent = nullptr);
    ~AppScene() override;

    SessionStore &store() const { return *store_; }
    MainWindow &window() const { return *window_; }
    RootView &rootView() const { return *rootView_; }
    AppDelegate &delegate() const { return *delegate_; }

    // Shows the window at its default size with the terminal focused.
    void show();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowShown();
    template <typename View>
    void provideScreen(RootScreen screen);

    std::unique_ptr<SessionStore> store_;
    AppDelegate *delegate_;
    std::unique_ptr<MainWindow> window_;
    RootView *rootView_;
    // The stage of the working area, once the root view has built it.
    QPointer<TerminalStage> stage_;
};

} // namespace korvane
