#pragma once

#include "Services/ColorScheme.h"
#include "Views/Themed.h"

#include <QMargins>
#include <QPointer>
#include <QUuid>
#include <QWidget>

namespace korvane {

class CardHeader;
class ClaudeUnitRow;
class ContextBar;
class HairlineDivider;
class NotebookToggle;
struct NotebookAgentActions;
class NotebookView;
class PromptTimelineView;
class ShellExitedBar;
class TerminalActivityHUD;
class TerminalEmulatorView;
class TerminalViewModel;

// What a terminal card shows of its session: the header, the context row
// with the notebook toggle, the live terminal (with the agent's activity
// strip over its top) or its notebook, the prompt timeline once an agent has
// run, and the bar that restarts an exited shell. The terminal view stays mounted whatever
// shows: in notebook mode it is hidden (keeping its size, so the shell's pty
// is never resized, and giving up the keyboard), and it comes back with its
// shell, screen and scrollback. The card's two pieces of view state live
// here: notebook mode and whether the live agent unit is folded.
class TerminalArea : public QWidget, public Themed {
    Q_OBJECT
public:
    // Which layers of the working area show, from the card's view state and
    // whether an agent process runs in the session.
    struct Layers {
        bool terminalVisible = true; // else hidden and deaf to the mouse
        QMargins terminalPadding;    // left, top, right, bottom
        bool notebookShown = false;
        bool unitFrameShown = false; // the agent unit, unfolded over the terminal
        bool claudeLive = false;     // the agent unit is live (notebook mode and an agent runs)

        static Layers of(bool notebookMode, bool agentProcessRunning, bool unitCollapsed);
        bool operator==(const Layers &) const = default;
    };

    static constexpr qreal kTerminalFontSize = 13;

    TerminalArea(TerminalViewModel &session, ColorScheme scheme, QWidget *parent = nullptr);
    ~TerminalArea() override;

    bool notebookMode() const { return m_notebookMode; }
    // The notebook toggle's action.
    void setNotebookMode(bool on);
    bool unitCollapsed() const { return m_unitCollapsed; }
    void setUnitCollapsed(bool collapsed);
    Layers layers() const;

    void setColorScheme(ColorScheme scheme);
    void setTheme(const Theme &theme) override { setColorScheme(theme.scheme()); }
    ColorScheme colorScheme() const { return m_scheme; }

    CardHeader *header() const { return m_header; }
    NotebookToggle *notebookToggle() const { return m_toggle; }
    // Present while the agent reports its context use.
    ContextBar *contextBar() const { return m_contextBar; }
    // Made the first time the area is shown.
    TerminalEmulatorView *emulator() const { return m_emulator; }
    // Present in notebook mode while the agent unit is folded.
    NotebookView *notebook() const { return m_notebook; }
    ShellExitedBar *shellExitedBar() const { return m_exitedBar; }
    // Made the first time the agent shows work, and shown while it does
    // and the terminal shows.
    TerminalActivityHUD *activityStrip() const { return m_strip; }
    // Present once an agent has run in the session.
    PromptTimelineView *promptTimeline() const { return m_timeline; }

signals:
    void closeRequested(const QUuid &sessionID);
    // The activity strip's token badge asks for the model-call console.
    void openConsoleRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    class WorkingLayer;

    bool agentProcessRunning() const;
    void mountEmulator();
    void applyLayers();
    NotebookAgentActions notebookActions(const Layers &layers);
    void refreshContextRow();
    void refreshShellExited();
    void refreshActivityStrip();
    void refreshPromptTimeline();

    QPointer<TerminalViewModel> m_session;
    ColorScheme m_scheme;
    bool m_notebookMode = false;
    bool m_unitCollapsed = true;
    bool m_wasUnitLive = false;

    CardHeader *m_header = nullptr;
    QWidget *m_contextRow = nullptr;
    ContextBar *m_contextBar = nullptr;
    NotebookToggle *m_toggle = nullptr;
    WorkingLayer *m_layer = nullptr;
    TerminalEmulatorView *m_emulator = nullptr;
    NotebookView *m_notebook = nullptr;
    ClaudeUnitRow *m_unitRow = nullptr;
    QWidget *m_unitOutline = nullptr;
    HairlineDivider *m_exitedDivider = nullptr;
    ShellExitedBar *m_exitedBar = nullptr;
    TerminalActivityHUD *m_strip = nullptr;
    HairlineDivider *m_timelineDivider = nullptr;
    PromptTimelineView *m_timeline = nullptr;
};

} // namespace korvane
