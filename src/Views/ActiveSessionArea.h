#pragma once

#include "Models/TerminalBridge.h"
#include "Views/TerminalEmulatorView.h"
#include "Views/Theme.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

namespace korvane {

class SessionStore;

// The working area while the sidebar and the terminal stage are not there:
// the active session's terminal, filling the space. It follows the hub's
// active session and the window's theme; with no session open it is empty.
class ActiveSessionArea : public QWidget {
    Q_OBJECT
public:
    ActiveSessionArea(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);

    void setTheme(const Theme &theme);
    // The terminal on show, or null.
    TerminalEmulatorView *terminal() const { return terminal_; }

    // The terminal's text and background for a theme: the theme's text
    // background, and its label colour laid over it.
    static TerminalEmulatorView::Appearance terminalAppearance(const Theme &theme);

private:
    void follow();

    SessionStore &store_;
    Theme theme_;
    QUuid shownID_;
    QPointer<TerminalEmulatorView> terminal_;
};

} // namespace korvane
