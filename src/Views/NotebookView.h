#pragma once

#include "Services/ColorScheme.h"
#include "Services/NotebookCell.h"
#include "Views/NotebookCellView.h"
#include "Views/NotebookExpansion.h"
#include "Views/ThemeInks.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace korvane {

class NoticeThrottle;
class TerminalBridge;
class TerminalViewModel;

// What a card offers for notebook cells that start the agent tool.
struct NotebookAgentActions {
    std::function<void()> resume;   // none: no "Resume" pill
    bool claudeLive = false;        // the card's agent unit is live
    std::function<void()> openUnit; // none: no "Open" pill
};

// A session's shell shown as a notebook: every command the shell ran as a
// cell with its status, exit code and output, newest at the bottom, under a
// header with the cell count and collapse/expand-all, above an input bar that
// types a command into the same shell (or, while an agent holds the
// terminal, hands the line to the agent's conversation). It mirrors the
// bridge's notebook parser and never edits it; the parser's change notices
// are coalesced to at most one refresh per 150 ms. Built afresh each time
// the card enters notebook mode, so expansions and unsent input start over.
class NotebookView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshIntervalMs = 150;

    using AgentActions = NotebookAgentActions;

    NotebookView(TerminalViewModel &session, ColorScheme scheme, AgentActions actions = {}, QWidget *parent = nullptr);
    ~NotebookView() override;

    // Whether a command line starts the agent tool: the first word that is
    // not an environment assignment names "claude" (any directory before it).
    static bool isClaudeCommand(const QString &command);
    // "0 cells", "1 cell", "12 cells".
    static QString cellCountText(qsizetype count);

    void setAgentActions(AgentActions actions);
    // Recoloured in place: what is typed in the input bar, the keyboard and
    // where the cells are scrolled stay.
    void setColorScheme(ColorScheme scheme);

    // Reads the parser's cells again and shows them.
    void refresh();
    // Hands the input bar's trimmed text to the session as its line (a
    // command for the shell, or words for the agent in front); blank input,
    // or a line the session did not take, stays in the field.
    void submit();
    void toggle(int cellID);
    void collapseAll();
    void expandEverything();

    const QList<NotebookCell> &cells() const { return m_cells; }
    const NotebookExpansion &expansion() const { return m_expansion; }
    QString headerText() const;
    QLineEdit *inputField() const { return m_input; }
    // The view showing the cell with `cellID`, if it is listed.
    NotebookCellView *cellView(int cellID) const { return m_cellViews.value(cellID); }
    bool showsEmptyState() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildEmptyState();
    QWidget *buildCellList();
    QWidget *buildInputBar();
    void syncCells();
    NotebookCellView::Pill pillFor(const NotebookCell &cell) const;
    void scrollToLastCell();

    QPointer<TerminalViewModel> m_session;
    QPointer<TerminalBridge> m_bridge;
    ColorScheme m_scheme;
    AgentActions m_actions;
    NotebookExpansion m_expansion;
    QList<NotebookCell> m_cells;
    QHash<int, NotebookCellView *> m_cellViews;

    NoticeThrottle *m_throttle = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_emptyState = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_cellLayout = nullptr;
    QLineEdit *m_input = nullptr;
    QVariantAnimation *m_scrollAnimation = nullptr;
    ThemeInks m_inks;
};

} // namespace korvane
