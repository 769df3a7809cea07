#pragma once

#include "Models/AppAppearance.h"
#include "Views/Theme.h"
#include "Views/Themed.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QToolButton;

namespace korvane {

class ActiveSessionFollower;
class GoalHistoryView;
class PlainSymbolButton;
class SessionStore;

// The sidebar's last row: the goal-history button with its popover, the
// appearance menu and the window-coaching toggle, at the leading end. The
// history shows the active session's finished goals; the button is dim and
// cannot be pressed while there are none.
class SidebarBottomBar : public QWidget, public Themed {
    Q_OBJECT
public:
    SidebarBottomBar(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);
    ~SidebarBottomBar() override;

    void setTheme(const Theme &theme) override;

    // The symbol and title of an appearance, as the menu shows it.
    static QString appearanceSymbol(AppAppearance appearance);
    static QString appearanceTitle(AppAppearance appearance);

    PlainSymbolButton *historyButton() const { return historyButton_; }
    QToolButton *appearanceButton() const { return appearanceButton_; }
    PlainSymbolButton *coachingButton() const { return coachingButton_; }

    // Whether the goal-history popover is open, and opening or closing it.
    bool isHistoryShown() const { return historyPopover_ != nullptr && historyPopover_->isVisible(); }
    void setHistoryShown(bool shown);
    // The list inside the open popover; null while it is closed.
    GoalHistoryView *historyView() const;

    // Where ages in the history are told from; the current time when empty.
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

private:
    void followSession();
    void followAppearance();
    void followCoaching();
    void rebuildHistory();
    void applyTheme();

    SessionStore &store_;
    Theme theme_;
    PlainSymbolButton *historyButton_;
    QToolButton *appearanceButton_;
    PlainSymbolButton *coachingButton_;
    QPointer<QWidget> historyPopover_;
    QPointer<GoalHistoryView> historyView_;
    ActiveSessionFollower *follower_ = nullptr;
    std::function<QDateTime()> now_;
};

} // namespace korvane
