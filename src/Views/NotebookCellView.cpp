/*
 * Draws one notebook cell as a clickable row above its output and keeps those widgets in step with
 * the cell data it is given. The constructor builds the widgets once; display() then stores the
 * cell, expansion and pill in members, updates the row and leaves the part beneath to
 * applyOutput(). Clicks change nothing here: they go out as rowClicked and pillClicked, and a new
 * state comes back through another display(). The static helpers hold the rules for colour and
 * text and need no instance.
 */
#include "Views/NotebookCellView.h"

#include "Views/CapsuleBadge.h"
#include "Views/CardColors.h"
#include "Views/ColorOpacity.h"
#include "Views/RowButton.h"
#include "Views/StateDot.h"
#include "Views/SymbolLabel.h"
#include "Views/Theme.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace korvane {

namespace {

QLabel *textLabel(const QFont &font, const QColor &color, QWidget *parent) {
    return WidgetColors::label(QString(), font, color, parent);
}

// Set only when it differs, so an unchanged cell costs no relayout.
void setLabelText(QLabel *label, const QString &text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

} // namespace

// The layout has to be installed before the two builders run, since both fetch it back through
// layout() and cast it. buildRow() goes first because the column stacks widgets in the order they
// are added.
NotebookCellView::NotebookCellView(ColorScheme scheme, QWidget *parent) : QWidget(parent), m_scheme(scheme) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildRow();
    buildOutput();
}

QColor NotebookCellView::statusColor(const NotebookCell &cell, ColorScheme scheme) {
    const Theme theme(scheme);
    // Running is tested first, so an exit code has no say until the command has ended. Below, the
    // null test must precede the dereference: a missing code takes the same branch as 0.
    if (cell.running) {
        return theme.color(ThemeColor::orange);
    }
    if (!cell.exitCode || *cell.exitCode == 0) {
        return withOpacity(theme.color(ThemeColor::green), 0.8);
    }
    return theme.color(ThemeColor::red);
}

QString NotebookCellView::shownCommand(const NotebookCell &cell) {
    return cell.command.isEmpty() ? QStringLiteral("(interactive)") : cell.command;
}

// Copies character by character while column tracks the position the next tab is measured from.
// "ab\tc" becomes "ab", six spaces and "c", since 8 - 2 % 8 = 6; a tab already on a stop, say at
// column 8, adds a full 8.
QString NotebookCellView::shownOutput(const QString &output) {
    // The shell ends its lines with CR LF; on screen a line end is one break.
    // Tabs go to the terminal's stops every 8 columns, so column output
    // (ls) lines up as it did in the terminal.
    constexpr int kTabWidth = 8;
    QString text;
    text.reserve(output.size());
    int column = 0;
    for (qsizetype i = 0; i < output.size(); ++i) {
        const QChar c = output.at(i);
        // A CR is dropped just before LF or at the very end; elsewhere it is kept and counts as
        // one column. The end test comes first so that at(i + 1) is not read past the string.
        if (c == u'\r' && (i + 1 == output.size() || output.at(i + 1) == u'\n')) {
            continue;
        }
        if (c == u'\t') {
            const int spaces = kTabWidth - column % kTabWidth;
            text.append(QString(spaces, u' '));
            column += spaces;
            continue;
        }
        text.append(c);
        column = c == u'\n' ? 0 : column + 1;
    }
    return text;
}

void NotebookCellView::buildRow() {
    const Theme theme(m_scheme);
    auto *row = new RowButton(withOpacity(theme.color(ThemeColor::primary), 0.05), 8, this);
    row->setObjectName(QStringLiteral("cellRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(8);

    m_chevron = new SymbolLabel(QStringLiteral("chevron.right"), 9, theme.color(ThemeColor::secondaryLabel), row);
    m_chevron->setFixedWidth(12);
    layout->addWidget(m_chevron);

    m_dot = new StateDot(7, {}, row);
    m_dot->setObjectName(QStringLiteral("statusDot"));
    layout->addWidget(m_dot);

    m_command = textLabel(UIFont::monospaced(12, QFont::Medium), CardColors::primaryText(m_scheme), row);
    m_command->setObjectName(QStringLiteral("command"));
    // Ignored width keeps a long command from widening the row: the label takes what the other
    // items leave, through its stretch of 1.
    m_command->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Lets clicks on the text reach the row button beneath it.
    m_command->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_command, 1);
    layout->addSpacing(6);

    CapsuleBadge::Style pill;
    pill.symbolSize = 9;
    pill.font = UIFont::system(10, QFont::DemiBold);
    pill.ink = Qt::white;
    pill.fill = theme.color(ThemeColor::pink);
    pill.paddingH = 8;
    pill.paddingV = 3;
    pill.spacing = 4;
    m_pillBadge = new CapsuleBadge(QString(), pill, true, row);
    m_pillBadge->setObjectName(QStringLiteral("agentPill"));
    m_pillBadge->hide();
    // Reads m_pill at click time, so the one badge reports whichever action display() last gave
    // it. The row's handler below reads the cell id the same way.
    connect(m_pillBadge, &QAbstractButton::clicked, this, [this] { emit pillClicked(m_pill); });
    layout->addWidget(m_pillBadge);

    m_lineCount = textLabel(UIFont::system(9), theme.color(ThemeColor::tertiaryLabel), row);
    m_lineCount->setObjectName(QStringLiteral("lineCount"));
    m_lineCount->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_lineCount->hide();
    layout->addWidget(m_lineCount);

    m_exitBadge = new CapsuleBadge(QString(), CapsuleBadge::tag(theme.color(ThemeColor::red)), false, row);
    m_exitBadge->setObjectName(QStringLiteral("exitBadge"));
    m_exitBadge->hide();
    layout->addWidget(m_exitBadge);

    connect(row, &QAbstractButton::clicked, this, [this] { emit rowClicked(m_cell.id); });
    static_cast<QVBoxLayout *>(this->layout())->addWidget(row);
}

void NotebookCellView::buildOutput() {
    const Theme theme(m_scheme);
    auto *column = static_cast<QVBoxLayout *>(layout());

    m_placeholder = textLabel(UIFont::monospaced(11), theme.color(ThemeColor::tertiaryLabel), this);
    m_placeholder->setObjectName(QStringLiteral("outputPlaceholder"));
    m_placeholder->setContentsMargins(12, 6, 12, 0);
    m_placeholder->hide();
    column->addWidget(m_placeholder);

    // The whole output on unwrapped lines: as tall as it is, scrolled
    // sideways when wider than the card.
    m_outputScroll = new QScrollArea(this);
    m_outputScroll->setObjectName(QStringLiteral("outputScroll"));
    m_outputScroll->setFrameShape(QFrame::NoFrame);
    m_outputScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_outputScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The label keeps its own size instead of being fitted to the viewport, which is what lets
    // wide lines scroll; applyOutput() therefore has to size it by hand.
    m_outputScroll->setWidgetResizable(false);
    m_outputScroll->viewport()->setAutoFillBackground(false);
    m_output = textLabel(UIFont::monospaced(11), CardColors::primaryText(m_scheme, 0.92), m_outputScroll);
    m_output->setObjectName(QStringLiteral("output"));
    // Without this QLabel guesses the format, and output that looks like rich text would be
    // rendered instead of shown as typed.
    m_output->setTextFormat(Qt::PlainText);
    m_output->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_output->setContentsMargins(12, 8, 12, 8);
    m_output->setWordWrap(false);
    m_outputScroll->setWidget(m_output);
    m_outputScroll->hide();
    column->addWidget(m_outputScroll);

    m_preview = textLabel(UIFont::monospaced(10), theme.color(ThemeColor::tertiaryLabel), this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setTextFormat(Qt::PlainText);
    // As with the command, a long preview line must not force the cell wider than the list.
    m_preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_preview->setContentsMargins(34, 2, 34, 0);
    m_preview->hide();
    column->addWidget(m_preview);
}

void NotebookCellView::display(const NotebookCell &cell, bool expanded, Pill pill) {
    // A notebook refresh calls this for each listed cell, so an unchanged one leaves at once.
    // m_displayed lets the first call through even when the arguments equal the members' initial
    // values, which would otherwise leave the widgets unfilled.
    if (m_displayed && cell == m_cell && expanded == m_expanded && pill == m_pill) {
        return;
    }
    m_displayed = true;
    m_cell = cell;
    m_expanded = expanded;
    m_pill = pill;

    m_chevron->setSymbol(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    m_dot->setColor(statusColor(cell, m_scheme));
    setLabelText(m_command, shownCommand(cell));

    if (pill == Pill::none) {
        m_pillBadge->hide();
    } else {
        // Starts from the badge's current style so that the font, colours and padding set in
        // buildRow() survive and just the symbol changes.
        CapsuleBadge::Style style = m_pillBadge->style();
        const bool open = pill == Pill::open;
        style.symbol = open ? QStringLiteral("sparkles") : QStringLiteral("arrow.clockwise");
        m_pillBadge->setStyle(style);
        m_pillBadge->setBadgeText(open ? QStringLiteral("Open") : QStringLiteral("Resume"));
        m_pillBadge->setToolTip(open ? QStringLiteral("Open the live Claude session")
                                     : QStringLiteral("Resume this Claude session (claude --resume)"));
        m_pillBadge->show();
    }

    // The line count and preview are only worked out for a collapsed cell.
    const int lines = expanded ? 0 : cell.outputLineCount();
    m_lineCount->setVisible(lines >= 1);
    if (lines >= 1) {
        setLabelText(m_lineCount,
                     QString::number(lines) + (lines == 1 ? QStringLiteral(" line") : QStringLiteral(" lines")));
    }

    // Needs a code that is present and not 0, so a cell without one gets no badge.
    const bool failed = cell.exitCode && *cell.exitCode != 0;
    m_exitBadge->setVisible(failed);
    if (failed) {
        m_exitBadge->setBadgeText(QStringLiteral("exit ") + QString::number(*cell.exitCode));
    }
    applyOutput();
}

// Works from m_expanded and m_cell, so display() must have stored them first. An expanded cell
// gets the placeholder or the scroll area, depending on whether it has output; a collapsed one
// gets the preview, unless that text is empty.
void NotebookCellView::applyOutput() {
    const bool expanded = m_expanded;
    const bool hasOutput = !m_cell.output.isEmpty();

    m_placeholder->setVisible(expanded && !hasOutput);
    if (expanded && !hasOutput) {
        setLabelText(m_placeholder, m_cell.running ? QStringLiteral("running…") : QStringLiteral("(no output)"));
    }

    m_outputScroll->setVisible(expanded && hasOutput);
    if (expanded && hasOutput) {
        setLabelText(m_output, shownOutput(m_cell.output));
        // Order matters: the new text decides the label's size, adjustSize() applies it, and the
        // scroll area then takes that height. With no vertical bar, a stale height would cut off
        // lines or leave a gap.
        m_output->adjustSize();
        m_outputScroll->setFixedHeight(m_output->height());
    }

    const QString preview = expanded ? QString() : shownOutput(m_cell.outputPreview());
    m_preview->setVisible(!preview.isEmpty());
    setLabelText(m_preview, preview);
}

} // namespace korvane
