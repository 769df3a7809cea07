#pragma once

#include "Views/Theme.h"
#include "Views/Themed.h"

#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QToolButton;

namespace korvane {

class AFKControl;
class OrvikWordmark;
class SessionStore;
class SidebarBottomBar;
class SidebarConnectorButton;
class SidebarHover;
class SidebarLauncherGrid;
class SidebarShortcuts;
class SidebarTerminalList;

// The fixed-width left column of the main window. It draws no background of
// its own: under the window's hidden title bar it holds, top to bottom, the
// sections of the sidebar: the brand row (the wordmark, drawn invisibly where
// the root layout draws it itself, and the button that hides the sidebar),
// the autonomous-mode control, the launcher tiles, the header of the terminal
// list ("TERMINALS", with a button that opens the quick switcher) and the list
// itself, the shortcuts, whose scrolling list takes the rest of the window's
// height, the button that opens the web connector and the bottom bar.
class ArcSidebar : public QWidget, public Themed {
    Q_OBJECT
public:
    // The least height the terminal list keeps: about two rows.
    static constexpr int kSmallestListHeight = 70;
    static constexpr int kWidth = 220;
    // The empty band at the top, under the window's hidden title bar.
    static constexpr int kTitlebarInset = 38;
    // The wordmark of the brand row, which the root layout draws over it.
    static constexpr qreal kBrandMarkSize = 19;
    // The vertical pitch of one row of the terminal list.
    static constexpr qreal kTabRowStride = 37.0;

    // `collapse` hides the sidebar; with `hidesBrandMark` the brand row's
    // wordmark keeps its place but is not drawn.
    ArcSidebar(SessionStore &store, const Theme &theme, std::function<void()> collapse, bool hidesBrandMark,
               QWidget *parent = nullptr);

    void setTheme(const Theme &theme) override;
    const Theme &theme() const { return theme_; }

    SidebarTerminalList *terminalList() const { return terminalList_; }
    QToolButton *workspacesButton() const { return workspacesButton_; }
    QToolButton *hideButton() const { return hideButton_; }
    QWidget *brandMark() const;
    SidebarConnectorButton *connectorButton() const { return connectorButton_; }
    SidebarShortcuts *shortcuts() const { return shortcuts_; }
    // The row under the pointer, shared by the sidebar's rows.
    SidebarHover &hover() const { return *hover_; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeDivider();
    QWidget *makeBrandRow(bool hidesBrandMark);
    QWidget *makeTerminalsHeader();
    void applyTheme();

    // Scrolls the terminal list so that the active session's row is in sight.
    void revealActiveRow();

    SessionStore &store_;
    Theme theme_;
    QList<QWidget *> dividers_;
    QLabel *terminalsTitle_ = nullptr;
    QToolButton *switcherButton_ = nullptr;
    QToolButton *workspacesButton_ = nullptr;
    std::function<void()> collapse_;
    OrvikWordmark *brandMark_ = nullptr;
    QToolButton *hideButton_ = nullptr;
    SidebarTerminalList *terminalList_;
    // Holds the terminal list, which scrolls only in a window too short for it.
    QScrollArea *terminalScroll_ = nullptr;
    SidebarConnectorButton *connectorButton_ = nullptr;
    AFKControl *afkControl_ = nullptr;
    SidebarHover *hover_;
    SidebarLauncherGrid *launcherGrid_ = nullptr;
    SidebarShortcuts *shortcuts_ = nullptr;
    SidebarBottomBar *bottomBar_ = nullptr;
};

} // namespace korvane
