#pragma once

#include "Views/Theme.h"
#include "Views/Themed.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace korvane {

class ArcSidebar;
class OrvikWordmark;
class Preferences;
class SessionStore;
class ShowSidebarButton;
class TerminalEmulatorView;

// The working area of the main window: the sidebar beside the stage, with
// the wordmark over the top-leading corner. The sidebar can be collapsed;
// that choice is kept in the preferences and survives restarts. Collapsing
// and expanding move everything on one spring: the sidebar slides out to the
// leading edge while it fades, the stage widens, the wordmark shrinks and a
// "Show sidebar" button appears beside it.
//
// The stage is set by its owner. Until one is set the working area shows the
// active session's terminal.
class RootLayout : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr auto kCollapsedKey = "korvane.sidebarCollapsed";

    RootLayout(SessionStore &store, Preferences &preferences, const Theme &theme, QWidget *parent = nullptr);
    ~RootLayout() override;

    // Takes ownership of `stage` and puts it in the working area in place of
    // the active session's terminal (or of an earlier stage).
    void setStage(QWidget *stage);
    QWidget *stage() const;
    // The active session's terminal while no stage is set.
    TerminalEmulatorView *fallbackTerminal() const;

    void setTheme(const Theme &theme) override;

    bool isSidebarCollapsed() const { return collapsed_; }
    // Flips the sidebar on the shared spring and stores the choice.
    void toggleSidebar();
    // Whether a window of the application shows full screen.
    static bool windowIsFullScreen();

    ArcSidebar *sidebar() const { return sidebar_; }
    OrvikWordmark *wordmark() const { return wordmark_; }
    QAbstractButton *showSidebarButton() const;
    // Where the stage sits: its frame in this widget.
    QRect stageGeometry() const;
    // True while the collapse or expand spring is moving.
    bool isAnimating() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setCollapsed(bool collapsed, bool animated);
    void applyWordmarkRole();
    void followActiveSession();
    void relayout();
    void applyTheme();
    void setFullScreen(bool fullScreen, bool animated);

    SessionStore &store_;
    Preferences &preferences_;
    Theme theme_;
    bool collapsed_ = false;
    bool fullScreen_ = false;
    // 0 with the sidebar shown, 1 collapsed; the spring may overshoot.
    qreal collapseProgress_ = 0;
    // 0 in a window, 1 full screen.
    qreal fullScreenProgress_ = 0;

    ArcSidebar *sidebar_;
    QGraphicsOpacityEffect *sidebarFade_ = nullptr;
    QWidget *stageHost_;
    QPointer<QWidget> stage_;
    QPointer<TerminalEmulatorView> fallbackTerminal_;
    QUuid fallbackSessionID_;
    OrvikWordmark *wordmark_;
    ShowSidebarButton *showSidebarButton_;
    QVariantAnimation *collapseSpring_;
    QVariantAnimation *fullScreenEase_;
    QPointer<QWidget> watchedWindow_;
};

} // namespace korvane
