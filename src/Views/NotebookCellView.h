#pragma once

#include "Services/ColorScheme.h"
#include "Services/NotebookCell.h"

#include <QWidget>

class QLabel;
class QScrollArea;

namespace korvane {

class CapsuleBadge;
class StateDot;
class SymbolLabel;

// One command of the notebook: a row with the command, its status and the
// size of its output, and under it either the whole output (expanded) or its
// first line (collapsed). The row toggles the expansion; the notebook owns
// which cells are expanded.
class NotebookCellView : public QWidget {
    Q_OBJECT
public:
    // The agent pill a cell offers: open the live agent unit, or resume the
    // last agent session.
    enum class Pill { none, open, resume };

    explicit NotebookCellView(ColorScheme scheme, QWidget *parent = nullptr);

    // Shows `cell`; widgets change only where the cell, its expansion or its
    // pill did.
    void display(const NotebookCell &cell, bool expanded, Pill pill);
    int cellID() const { return m_cell.id; }
    const NotebookCell &cell() const { return m_cell; }
    bool isExpanded() const { return m_expanded; }

    // The colour of a cell's status dot: orange while it runs, green for a
    // success or no status, red for any other exit code.
    static QColor statusColor(const NotebookCell &cell, ColorScheme scheme);
    // The command as the row shows it: "(interactive)" for an empty one.
    static QString shownCommand(const NotebookCell &cell);
    // Output text as drawn: CR LF line ends (and a last CR) as plain breaks,
    // tabs expanded to 8-column stops.
    static QString shownOutput(const QString &output);

signals:
    void rowClicked(int cellID);
    void pillClicked(korvane::NotebookCellView::Pill pill);

private:
    void buildRow();
    void buildOutput();
    void applyOutput();

    ColorScheme m_scheme;
    NotebookCell m_cell;
    bool m_expanded = false;
    Pill m_pill = Pill::none;
    bool m_displayed = false;

    SymbolLabel *m_chevron = nullptr;
    StateDot *m_dot = nullptr;
    QLabel *m_command = nullptr;
    CapsuleBadge *m_pillBadge = nullptr;
    QLabel *m_lineCount = nullptr;
    CapsuleBadge *m_exitBadge = nullptr;
    QLabel *m_placeholder = nullptr;
    QScrollArea *m_outputScroll = nullptr;
    QLabel *m_output = nullptr;
    QLabel *m_preview = nullptr;
};

} // namespace korvane
