/*
 * Builds one session's card as a column of widgets and decides which of the overlapping views in
 * its middle show. Three inputs (notebook mode, a running agent process, the folded unit) go
 * through Layers::of, and applyLayers turns the result into widgets: it creates or deletes the
 * notebook and the unit frame, hides or shows the terminal, places everything and hands over the
 * keyboard. Session signals and the two view-state setters lead back to applyLayers, while the
 * context row, exited bar and timeline have refresh methods of their own. The terminal view is
 * mounted on first show, and the activity strip depends on it.
 */
#include "Views/TerminalArea.h"

#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Views/CardColors.h"
#include "Views/CardHeader.h"
#include "Views/ClaudeUnitRow.h"
#include "Views/ColorOpacity.h"
#include "Views/ContextBar.h"
#include "Views/HairlineDivider.h"
#include "Views/IBeamTerminalView.h"
#include "Views/NotebookToggle.h"
#include "Views/NotebookView.h"
#include "Views/PromptTimelineView.h"
#include "Views/ShellExitedBar.h"
#include "Views/TerminalActivityHUD.h"
#include "Views/TerminalEmulatorView.h"
#include "Views/Theme.h"
#include "Views/WidgetColors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace korvane {

namespace {

// No bottom margin. The same padding holds in plain terminal mode and behind a notebook, so
// switching between those two leaves the terminal's geometry as it was.
constexpr QMargins kTerminalPadding{10, 8, 10, 0};
// Room above for the unit's row, and inside the unit's outline.
constexpr QMargins kUnfoldedUnitPadding{18, 66, 18, 18};
// Goes together with kUnfoldedUnitPadding: the outline's left edge is at 12 and the terminal's at
// 18, which leaves 6 pixels between them. The outline's top is at 12 + row height + 8, so the
// terminal's top at 66 stays inside it as long as the row is at most 46 high.
constexpr int kUnitInset = 12;
constexpr int kUnitSpacing = 8;
// The activity strip's plate, inside the terminal's top edge.
constexpr int kStripInsetH = 12;
constexpr int kStripInsetTop = 10;

// The outline of the unfolded agent unit; the terminal inside stays usable.
class UnitOutline : public QWidget {
public:
    UnitOutline(ColorScheme scheme, QWidget *parent) : QWidget(parent), m_scheme(scheme) {
        // The outline is stacked over the terminal and covers its area, so without this it would
        // take the clicks and wheel turns meant for the terminal.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Only the line is painted; the terminal under it has to show through the rest.
        setAttribute(Qt::WA_NoSystemBackground);
    }

    void setColorScheme(ColorScheme scheme) {
        m_scheme = scheme;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(Theme(m_scheme).color(ThemeColor::primary), 0.12), 1));
        painter.setBrush(Qt::NoBrush);
        // Moving each edge in by half a pixel centres the 1 pixel pen on a pixel row, so the line
        // stays whole and is not cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    ColorScheme m_scheme;
};

} // namespace

// The stack of the terminal, the notebook over it and the agent unit's row
// and outline; it places them itself, so a hidden terminal keeps its size.
class TerminalArea::WorkingLayer : public QWidget {
public:
    explicit WorkingLayer(TerminalArea &area) : QWidget(&area), m_area(area) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    // Sets every geometry by hand, since the layer has no layout. A resize calls it, but so must
    // whoever creates a view or changes the padding, because neither of those resizes the layer.
    // Views that don't exist yet are skipped.
    void place() {
        const Layers layers = m_area.layers();
        const QRect bounds = rect();
        if (m_area.m_emulator) {
            m_area.m_emulator->setGeometry(bounds.marginsRemoved(layers.terminalPadding));
        }
        if (m_area.m_notebook) {
            m_area.m_notebook->setGeometry(bounds);
        }
        if (m_area.m_unitRow) {
            const QRect unit = bounds.adjusted(kUnitInset, kUnitInset, -kUnitInset, -kUnitInset);
            const int rowHeight = m_area.m_unitRow->sizeHint().height();
            m_area.m_unitRow->setGeometry(unit.left(), unit.top(), unit.width(), rowHeight);
            // Needs no check of its own: applyLayers creates and deletes the row and the outline
            // together.
            m_area.m_unitOutline->setGeometry(unit.adjusted(0, rowHeight + kUnitSpacing, 0, 0));
        }
        if (m_area.m_strip) {
            // The strip follows the terminal's paddings; its frame holds the
            // plate's shadow around the plate.
            const QMargins shadow = TerminalActivityHUD::kShadowMargins;
            const QRect terminal = bounds.marginsRemoved(layers.terminalPadding);
            // Widened by the shadow on both sides so that the plate, not the frame, lands on the
            // insets. In a layer 600 wide with the normal padding the terminal is 580 wide, the
            // frame 580 - 24 + 12 = 568 at x = 10 + 12 - 6 = 16, and the plate inside it 556 at x
            // = 22.
            const int width = terminal.width() - 2 * kStripInsetH + shadow.left() + shadow.right();
            m_area.m_strip->setGeometry(terminal.left() + kStripInsetH - shadow.left(),
                                        terminal.top() + kStripInsetTop - shadow.top(), width,
                                        m_area.m_strip->heightForWidth(width));
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    // Covers the layer becoming visible; the area's own showEvent makes the same call, and
    // mountEmulator ignores the second one.
    void showEvent(QShowEvent *) override { m_area.mountEmulator(); }

private:
    TerminalArea &m_area;
};

// Folding matters only while the unit is live. With notebook mode on and an agent running, a
// folded unit gives the notebook alone, an unfolded one the terminal in its frame and no notebook.
// Without an agent, notebook mode shows the notebook whatever unitCollapsed says. Thus
// terminalVisible and notebookShown are opposites in each case.
TerminalArea::Layers TerminalArea::Layers::of(bool notebookMode, bool agentProcessRunning, bool unitCollapsed) {
    Layers layers;
    layers.claudeLive = notebookMode && agentProcessRunning;
    const bool unfolded = layers.claudeLive && !unitCollapsed;
    layers.terminalVisible = !notebookMode || unfolded;
    layers.terminalPadding = unfolded ? kUnfoldedUnitPadding : kTerminalPadding;
    layers.notebookShown = notebookMode && !unfolded;
    layers.unitFrameShown = unfolded;
    return layers;
}

TerminalArea::TerminalArea(TerminalViewModel &session, ColorScheme scheme, QWidget *parent)
    : QWidget(parent), m_session(&session), m_scheme(scheme) {
    setObjectName(QStringLiteral("terminalArea"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new CardHeader(session, scheme, this);
    connect(m_header, &CardHeader::closeRequested, this, &TerminalArea::closeRequested);
    column->addWidget(m_header);

    m_contextRow = new QWidget(this);
    auto *contextLayout = new QHBoxLayout(m_contextRow);
    contextLayout->setSpacing(8);
    contextLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_toggle = new NotebookToggle(scheme, m_contextRow);
    connect(m_toggle, &NotebookToggle::clicked, this, [this] { setNotebookMode(!m_notebookMode); });
    contextLayout->addWidget(m_toggle);
    column->addWidget(m_contextRow);

    m_layer = new WorkingLayer(*this);
    // The stretch of 1 gives the layer the height the other rows leave over.
    column->addWidget(m_layer, 1);

    m_exitedDivider = new HairlineDivider(withOpacity(Theme(scheme).color(ThemeColor::separator), 1.0), this);
    column->addWidget(m_exitedDivider);
    m_exitedBar = new ShellExitedBar(scheme, this);
    connect(m_exitedBar, &ShellExitedBar::restartRequested, this, [this] {
        if (m_session) {
            m_session->restartShell();
        }
    });
    column->addWidget(m_exitedBar);

    WidgetColors::setFill(this, CardColors::surface(scheme));

    // applyLayers ends up in refreshActivityStrip, so this connection is also what feeds new
    // activity to the strip.
    connect(&session, &TerminalViewModel::liveActivityChanged, this, [this] {
        refreshContextRow();
        applyLayers();
    });
    connect(&session, &TerminalViewModel::isClaudeProcessRunningChanged, this, &TerminalArea::applyLayers);
    // The last session id decides whether the notebook gets a resume action, and applyLayers hands
    // the notebook its renewed actions.
    connect(&session, &TerminalViewModel::lastClaudeSessionIdChanged, this, &TerminalArea::applyLayers);
    connect(&session, &TerminalViewModel::shellExitedChanged, this, &TerminalArea::refreshShellExited);
    connect(&session, &TerminalViewModel::hasHostedAgentChanged, this, &TerminalArea::refreshPromptTimeline);
    // Signals report changes only, so the state the session already has is read once here.
    // refreshPromptTimeline looks up the exited divider in the column and therefore needs the rows
    // above to be in place.
    refreshContextRow();
    refreshShellExited();
    refreshPromptTimeline();
    applyLayers();
}

TerminalArea::~TerminalArea() = default;

// A session that has been destroyed counts as having no agent, as m_session is then null.
bool TerminalArea::agentProcessRunning() const {
    return m_session && m_session->isClaudeProcessRunning();
}

TerminalArea::Layers TerminalArea::layers() const {
    return Layers::of(m_notebookMode, agentProcessRunning(), m_unitCollapsed);
}

// The early return keeps a repeated call from rebuilding views or probing again.
void TerminalArea::setNotebookMode(bool on) {
    if (on == m_notebookMode) {
        return;
    }
    m_notebookMode = on;
    m_toggle->setNotebookMode(on);
    applyLayers();
    if (on && m_session) {
        // An agent already running shows as live in the notebook.
        m_session->probeClaudeNow();
    }
}

void TerminalArea::setUnitCollapsed(bool collapsed) {
    if (collapsed != m_unitCollapsed) {
        m_unitCollapsed = collapsed;
        applyLayers();
    }
}

void TerminalArea::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    mountEmulator();
}

void TerminalArea::mountEmulator() {
    // Waits until the layer is really on screen, because the first view shown starts the shell.
    // Also makes repeated calls harmless, so both show events can call it.
    if (m_emulator || !m_session || !m_layer->isVisible()) {
        return;
    }
    // Its own view of the session's terminal; the first one shown starts the
    // shell, a later one draws the same shell and screen.
    const TerminalEmulatorView::Appearance appearance{kTerminalFontSize, CardColors::primaryText(m_scheme),
                                                      CardColors::surface(m_scheme), m_scheme};
    m_emulator = new TerminalEmulatorView(m_session->bridge(), appearance, m_layer);
    // A new child is stacked above its siblings. The notebook may already exist if notebook mode
    // was set before the first show, and it has to stay on top.
    m_emulator->lower();
    applyLayers();
}

// Brings the widgets in line with layers() and can be called at any time, as each step compares
// what exists with what should. The order matters: focus is read before a view is deleted or
// hidden, views are created before they are placed, and focus moves last, once its target exists
// and is visible.
void TerminalArea::applyLayers() {
    Layers layers = this->layers();
    // An agent unit that stops being live folds away, so it shows folded the
    // next time it is live.
    if (m_wasUnitLive && !layers.claudeLive && !m_unitCollapsed) {
        m_unitCollapsed = true;
        layers = this->layers();
    }
    m_wasUnitLive = layers.claudeLive;

    // Deleting or hiding a focused view takes its focus away, so afterwards it could no longer be
    // told who had the keyboard.
    const bool terminalHadFocus = m_emulator && m_emulator->view() && m_emulator->view()->hasFocus();
    const bool notebookHadFocus = m_notebook && m_notebook->isAncestorOf(QApplication::focusWidget());

    if (layers.notebookShown && !m_notebook && m_session) {
        m_notebook = new NotebookView(*m_session, m_scheme, notebookActions(layers), m_layer);
        m_notebook->show();
    } else if (m_notebook && !layers.notebookShown) {
        // The member is cleared before the delete runs, so code reached during destruction finds
        // null and not a dying view.
        delete std::exchange(m_notebook, nullptr);
    } else if (m_notebook) {
        m_notebook->setAgentActions(notebookActions(layers));
    }

    if (layers.unitFrameShown && !m_unitRow) {
        m_unitRow = new ClaudeUnitRow(m_scheme, m_layer);
        connect(m_unitRow, &ClaudeUnitRow::clicked, this, [this] { setUnitCollapsed(!m_unitCollapsed); });
        m_unitOutline = new UnitOutline(m_scheme, m_layer);
        // Children added to a parent that is already visible stay hidden until shown explicitly.
        m_unitRow->show();
        m_unitOutline->show();
    } else if (!layers.unitFrameShown && m_unitRow) {
        delete std::exchange(m_unitRow, nullptr);
        delete std::exchange(m_unitOutline, nullptr);
    }

    if (m_emulator) {
        // Hidden, not shrunk: the pty keeps its size and the shell its screen.
        m_emulator->setVisible(layers.terminalVisible);
    }
    // The padding may have changed or a view been added without a resize of the layer, so no
    // resizeEvent would do this.
    m_layer->place();
    refreshActivityStrip();
    // Whoever gives the card the keyboard reaches what it shows.
    if (m_notebook) {
        setFocusProxy(m_notebook->inputField());
    } else if (m_emulator) {
        setFocusProxy(m_emulator);
    }

    // Focus moves only from the view that had it to the one replacing it; if the user is typing
    // elsewhere, a change in this session doesn't pull the keyboard over.
    if (terminalHadFocus && m_notebook) {
        m_notebook->inputField()->setFocus();
    } else if (notebookHadFocus && m_emulator && layers.terminalVisible) {
        m_emulator->setFocus();
    }
}

// The resume action stays empty when the session has no last id. It holds its own QPointer to the
// session, so calling it after the session is gone does nothing.
NotebookAgentActions TerminalArea::notebookActions(const Layers &layers) {
    NotebookAgentActions actions;
    actions.claudeLive = layers.claudeLive;
    actions.openUnit = [this] { setUnitCollapsed(false); };
    if (m_session && m_session->lastClaudeSessionId()) {
        actions.resume = [session = m_session] {
            if (session) {
                session->resumeLastClaude();
            }
        };
    }
    return actions;
}

void TerminalArea::refreshContextRow() {
    if (!m_session) {
        return;
    }
    auto *row = static_cast<QHBoxLayout *>(m_contextRow->layout());
    const std::optional<int> percent = m_session->liveActivity().contextPercent;
    // The bar is inserted at index 0, which moves the spacer to 1. The lookup must come before the
    // bar is added or deleted below, while m_contextBar still matches the row.
    QSpacerItem *spacer = row->itemAt(m_contextBar ? 1 : 0)->spacerItem();
    if (percent) {
        if (m_contextBar) {
            m_contextBar->setPercent(*percent);
        } else {
            // A new bar grows in from its stub.
            m_contextBar = new ContextBar(*percent, m_scheme, m_contextRow);
            row->insertWidget(0, m_contextBar, 1);
        }
        // With a bar, the bar stretches and the spacer shrinks to nothing; without one, the spacer
        // expands and pushes the toggle to the right edge.
        spacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        row->setContentsMargins(0, 0, 0, 4);
    } else {
        delete std::exchange(m_contextBar, nullptr);
        spacer->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
        row->setContentsMargins(10, 6, 10, 2);
    }
    // A layout doesn't notice changeSize on its spacer by itself and would go on using cached
    // sizes.
    row->invalidate();
}

void TerminalArea::refreshShellExited() {
    const bool exited = m_session && m_session->shellExited();
    m_exitedDivider->setVisible(exited);
    m_exitedBar->setVisible(exited);
}

// Needs a mounted, visible terminal and activity worth showing. The strip is created at the first
// such moment and from then on hidden, not deleted, while it still receives each new activity.
void TerminalArea::refreshActivityStrip() {
    if (!m_session) {
        return;
    }
    const WorkerActivity &activity = m_session->liveActivity();
    const bool shown = m_emulator && layers().terminalVisible && TerminalActivityHUD::showsWork(activity);
    if (!m_strip && !shown) {
        return;
    }
    if (!m_strip) {
        m_strip = new TerminalActivityHUD(
            activity, m_scheme, [this] { emit openConsoleRequested(); }, m_layer);
    } else {
        // Unchanged activity draws nothing: the strip follows the agent's
        // activity ticks, not the terminal's output.
        m_strip->setActivity(activity);
    }
    if (shown) {
        // Asks the strip for its height again now that it has the new activity, and gives a new
        // strip its place before it first appears.
        m_layer->place();
    }
    m_strip->setVisible(shown);
}

// Created once and afterwards only hidden or shown.
void TerminalArea::refreshPromptTimeline() {
    const bool shown = m_session && m_session->hasHostedAgent();
    if (shown && !m_timeline) {
        auto *column = static_cast<QVBoxLayout *>(layout());
        // New rows go in just above the exited bar's divider. With header, context row and layer
        // at 0 to 2, that divider is at 3: the timeline's divider takes 3, the timeline 4, and the
        // exited divider moves to 5.
        const int at = column->indexOf(m_exitedDivider);
        m_timelineDivider = new HairlineDivider(Theme(m_scheme).color(ThemeColor::separator), this);
        column->insertWidget(at, m_timelineDivider);
        m_timeline = new PromptTimelineView(*m_session, m_scheme, this);
        column->insertWidget(at + 1, m_timeline);
    }
    if (m_timeline) {
        m_timelineDivider->setVisible(shown);
        m_timeline->setVisible(shown);
    }
}

void TerminalArea::setColorScheme(ColorScheme scheme) {
    if (scheme == m_scheme) {
        return;
    }
    // Views created later take their colours from m_scheme, so the views missing below need no
    // update.
    m_scheme = scheme;
    WidgetColors::setFill(this, CardColors::surface(scheme));
    m_header->setColorScheme(scheme);
    m_toggle->setColorScheme(scheme);
    m_exitedDivider->setColor(Theme(scheme).color(ThemeColor::separator));
    m_exitedBar->setColorScheme(scheme);
    if (m_strip) {
        m_strip->setColorScheme(scheme);
    }
    if (m_timeline) {
        m_timelineDivider->setColor(Theme(scheme).color(ThemeColor::separator));
        m_timeline->setColorScheme(scheme);
    }
    if (m_emulator) {
        m_emulator->setAppearance(
            {kTerminalFontSize, CardColors::primaryText(scheme), CardColors::surface(scheme), scheme});
    }
    if (m_contextBar) {
        m_contextBar->setColorScheme(scheme);
    }
    if (m_notebook) {
        m_notebook->setColorScheme(scheme);
    }
    if (m_unitRow) {
        m_unitRow->setColorScheme(scheme);
        // The member is a plain QWidget pointer because UnitOutline is known only in this source
        // file; applyLayers stores no other type in it.
        static_cast<UnitOutline *>(m_unitOutline)->setColorScheme(scheme);
    }
}

} // namespace korvane
