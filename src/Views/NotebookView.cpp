/*
 * Shows a terminal session's commands as a scrolling list of cells between a header and an input
 * bar. Data flows one way: the bridge's change notices pass through the throttle to refresh(),
 * which copies the cells into m_cells, and syncCells() brings the cell views in line with that
 * copy, the expansion state and the agent actions. Toggling, the bulk buttons and new actions skip
 * the re-read and go straight to syncCells(). Typed lines take the other direction, through
 * submit() to the session, and show up as cells once the bridge reports them.
 */
#include "Views/NotebookView.h"

#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Views/CardColors.h"
#include "Views/ColorOpacity.h"
#include "Views/HairlineDivider.h"
#include "Views/IconRegistry.h"
#include "Views/NoticeThrottle.h"
#include "Views/SymbolLabel.h"
#include "Views/Theme.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace korvane {

using WidgetColors::label;
using WidgetColors::setClearField;
using WidgetColors::setFill;
using WidgetColors::setInk;

namespace {

// The header's row: where the card is too narrow for the buttons' words
// (a pane of a split in a small window), the buttons show their symbols
// alone; their tooltips still say what they do.
class NotebookHeaderRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Compares the width with what the row needs with words, whichever style is on now. In compact
    // mode the layout's hint no longer includes the words, so each button's text width plus
    // kTextGap is added back: a hint of 160 with texts of 60 and 64 gives 160 + 68 + 72 = 300.
    // Measuring the compact hint alone would bring the words back as soon as the icons fit, and
    // the row would flip between the two styles.
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        const auto buttons = findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
        int words = layout()->sizeHint().width();
        if (compact_) {
            for (const QToolButton *button : buttons) {
                words += QFontMetrics(button->font()).horizontalAdvance(button->text()) + kTextGap;
            }
        }
        const bool compact = width() < words;
        // Changing a button's style alters the layout, so it is done just when the mode really
        // changes.
        if (compact == compact_) {
            return;
        }
        compact_ = compact;
        for (QToolButton *button : buttons) {
            button->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        }
    }

private:
    // What a word beside its symbol adds to a button, beyond the word.
    static constexpr int kTextGap = 8;
    bool compact_ = false;
};

// The empty state's column: where the notebook is too short for all of it,
// the symbol and the hint give way and the title keeps the middle.
class NotebookEmptyColumn : public QWidget {
public:
    static constexpr int kMargin = 30;

    using QWidget::QWidget;
    void setGivingWay(QList<QWidget *> parts) { givingWay_ = std::move(parts); }

protected:
    // Adds up the height of all parts, hidden ones included, so the answer does not depend on what
    // is showing now and cannot flip back and forth. Three parts need their own heights plus 60
    // for the margins and two gaps of the column's spacing. Stretches have no widget and are
    // skipped.
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        auto *column = static_cast<QVBoxLayout *>(layout());
        int needed = 2 * kMargin;
        int shownParts = 0;
        for (int i = 0; i < column->count(); ++i) {
            if (QWidget *part = column->itemAt(i)->widget()) {
                // A wrapped label grows taller as it gets narrower, so its height is asked for at
                // the width left between the side margins.
                needed +=
                    part->hasHeightForWidth() ? part->heightForWidth(width() - 2 * kMargin) : part->sizeHint().height();
                ++shownParts;
            }
        }
        needed += column->spacing() * std::max(0, shownParts - 1);
        const bool roomy = height() >= needed;
        for (QWidget *part : std::as_const(givingWay_)) {
            part->setVisible(roomy);
        }
        // Dropping the top and bottom margins too leaves the title all the height there is; the
        // side margins stay, as the height sum counts on them.
        const int vertical = roomy ? kMargin : 0;
        column->setContentsMargins(kMargin, vertical, kMargin, vertical);
    }

private:
    QList<QWidget *> givingWay_;
};

} // namespace

// The builders create the widgets that refresh() writes to, so the first refresh() comes last. The
// empty state and the cell list both get stretch 1 in the column because they share one place:
// syncCells() shows one and hides the other.
NotebookView::NotebookView(TerminalViewModel &session, ColorScheme scheme, AgentActions actions, QWidget *parent)
    : QWidget(parent), m_session(&session), m_bridge(&session.bridge()), m_scheme(scheme),
      m_actions(std::move(actions)), m_throttle(new NoticeThrottle(kRefreshIntervalMs, this)) {
    const Theme theme(scheme);
    m_inks.add(this, theme, [this](const Theme &now) { setFill(this, CardColors::surface(now.scheme())); });
    const auto divider = [&] {
        auto *line = new HairlineDivider(QColor(), this);
        m_inks.line(line, theme, ThemeColor::separator, 0.4);
        return line;
    };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(divider());
    column->addWidget(buildEmptyState(), 1);
    column->addWidget(buildCellList(), 1);
    column->addWidget(divider());
    column->addWidget(buildInputBar());

    // The parser may report from the terminal's output path; the throttle
    // lives here, so Qt hands every notice to this thread first.
    connect(m_bridge, &TerminalBridge::cellsChanged, m_throttle, &NoticeThrottle::notify);
    // Following the newest cell belongs to change notices alone; a refresh() from showEvent()
    // leaves the scroll position as it is.
    connect(m_throttle, &NoticeThrottle::fired, this, [this] {
        refresh();
        scrollToLastCell();
    });
    refresh();
}

NotebookView::~NotebookView() = default;

// The first word without "=" decides, and later words are not looked at. "FOO=1
// /usr/local/bin/claude --resume" skips FOO=1, cuts the path down to "claude" and is true; "echo
// claude" is false. A blank line, or one of assignments alone, runs out of words and is false.
bool NotebookView::isClaudeCommand(const QString &command) {
    const QStringList words = command.split(u' ', Qt::SkipEmptyParts);
    for (const QString &word : words) {
        if (word.contains(u'=')) {
            continue;
        }
        QStringView name(word);
        // Trailing slashes go first, or the part after the last slash would be empty. With no
        // slash left, lastIndexOf() gives -1 and mid(0) keeps the whole word.
        while (name.endsWith(u'/')) {
            name.chop(1);
        }
        const qsizetype slash = name.lastIndexOf(u'/');
        return name.mid(slash + 1) == u"claude";
    }
    return false;
}

QString NotebookView::cellCountText(qsizetype count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" cell") : QStringLiteral(" cells"));
}

void NotebookView::setColorScheme(ColorScheme scheme) {
    if (scheme == m_scheme) {
        return;
    }
    m_scheme = scheme;
    m_inks.repaint(Theme(scheme));
    // The cells are drawn for one scheme: they are made again, and the list
    // stays where it was scrolled.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // The hash must be emptied along with the views: syncCells() reuses whatever it finds there
    // and would call display() on deleted widgets. The expansion state lives in m_expansion, so
    // the new views open as the old ones were.
    qDeleteAll(m_cellViews);
    m_cellViews.clear();
    syncCells();
    // setValue() clamps to the scroll bar's range, so the new cells are laid out and the content
    // resized now; left to a later event, the old position could be cut short.
    m_scroll->widget()->layout()->activate();
    m_scroll->widget()->adjustSize();
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

// The actions decide which pill a cell gets, so the cells are gone through again; display()
// returns early for those whose pill stays the same.
void NotebookView::setAgentActions(AgentActions actions) {
    m_actions = std::move(actions);
    syncCells();
}

QWidget *NotebookView::buildHeader() {
    const Theme theme(m_scheme);
    auto *header = new NotebookHeaderRow(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(m_inks.tinted(QStringLiteral("square.stack.3d.up"), 12, theme, ThemeColor::secondaryLabel, header));
    m_count = m_inks.inked(QString(), UIFont::system(11, QFont::Medium), theme, ThemeColor::secondaryLabel, header);
    m_count->setObjectName(QStringLiteral("cellCount"));
    row->addWidget(m_count);
    row->addStretch(1);

    const auto addButton = [&](const QString &name, const QString &text, const QString &symbol, const QString &help,
                               void (NotebookView::*action)()) {
        auto *button = new QToolButton(header);
        button->setObjectName(name);
        button->setText(text);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setFont(UIFont::system(10, QFont::Medium));
        button->setIconSize(QSize(SymbolLabel::pixelSize(10), SymbolLabel::pixelSize(10)));
        button->setToolTip(help);
        button->setCursor(Qt::PointingHandCursor);
        // This closure is kept for later scheme changes, after buildHeader() has returned, so it
        // captures the button and symbol by value.
        m_inks.add(button, theme, [button, symbol](const Theme &now) {
            const QColor secondary = now.color(ThemeColor::secondaryLabel);
            button->setIcon(IconRegistry::icon(symbol, secondary));
            setInk(button, secondary);
        });
        connect(button, &QToolButton::clicked, this, action);
        row->addWidget(button);
    };
    addButton(QStringLiteral("collapseAll"), QStringLiteral("Collapse all"), QStringLiteral("chevron.up.chevron.down"),
              QStringLiteral("Collapse every cell to just its command"), &NotebookView::collapseAll);
    addButton(QStringLiteral("expandAll"), QStringLiteral("Expand all"),
              QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Expand every cell's output"),
              &NotebookView::expandEverything);
    return header;
}

QWidget *NotebookView::buildEmptyState() {
    const Theme theme(m_scheme);
    auto *emptyColumn = new NotebookEmptyColumn(this);
    m_emptyState = emptyColumn;
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    auto *column = new QVBoxLayout(m_emptyState);
    column->setContentsMargins(NotebookEmptyColumn::kMargin, NotebookEmptyColumn::kMargin, NotebookEmptyColumn::kMargin,
                               NotebookEmptyColumn::kMargin);
    column->setSpacing(6);
    // This stretch and its twin at the end centre the parts vertically, also when just the title
    // is left.
    column->addStretch(1);
    SymbolLabel *icon = m_inks.tinted(QStringLiteral("square.stack.3d.up.slash"), 22, theme, ThemeColor::secondaryLabel,
                                      m_emptyState, 0.5);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(m_inks.inked(QStringLiteral("No commands yet"), UIFont::system(12, QFont::Medium), theme,
                                   ThemeColor::secondaryLabel, m_emptyState),
                      0, Qt::AlignHCenter);
    QLabel *hint =
        m_inks.inked(QStringLiteral("Run a command in the terminal. It'll appear here as a collapsible cell."),
                     UIFont::system(10), theme, ThemeColor::tertiaryLabel, m_emptyState);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addStretch(1);
    emptyColumn->setGivingWay({icon, hint});
    return m_emptyState;
}

QWidget *NotebookView::buildCellList() {
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("cellList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(m_scroll);
    m_inks.add(content, Theme(m_scheme),
               [content](const Theme &now) { setFill(content, CardColors::surface(now.scheme())); });
    m_cellLayout = new QVBoxLayout(content);
    m_cellLayout->setContentsMargins(12, 12, 12, 12);
    m_cellLayout->setSpacing(8);
    // Takes up the spare height, so a few cells sit at the top instead of spreading out. It has to
    // stay the last item; syncCells() inserts views in front of it.
    m_cellLayout->addStretch(1);
    m_scroll->setWidget(content);

    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(150);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // The animation runs on plain integers and moves the scroll bar from here; scrollToLastCell()
    // sets both ends before each run.
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_scroll->verticalScrollBar()->setValue(value.toInt()); });
    return m_scroll;
}

QWidget *NotebookView::buildInputBar() {
    const Theme theme(m_scheme);
    auto *bar = new QWidget(this);
    m_inks.add(bar, theme, [bar](const Theme &now) { setFill(bar, CardColors::barFill(now.scheme())); });
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(7);
    row->addWidget(m_inks.tinted(QStringLiteral("chevron.right"), 11, theme, ThemeColor::green, bar));
    m_input = new QLineEdit(bar);
    m_input->setObjectName(QStringLiteral("commandInput"));
    m_input->setPlaceholderText(QStringLiteral("Type a command…"));
    m_input->setFrame(false);
    m_input->setFont(UIFont::monospaced(12));
    // Captures the field's pointer itself, so the kept closure does not go through this view to
    // reach it.
    m_inks.add(m_input, theme,
               [input = m_input](const Theme &now) { setClearField(input, CardColors::primaryText(now.scheme())); });
    connect(m_input, &QLineEdit::returnPressed, this, &NotebookView::submit);
    row->addWidget(m_input, 1);
    return bar;
}

void NotebookView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Brings the list up to date on showing, without waiting for the next change notice.
    refresh();
}

void NotebookView::refresh() {
    // m_bridge is a QPointer and turns null when the bridge is destroyed; the view then keeps the
    // last cells it read.
    if (!m_bridge) {
        return;
    }
    m_cells = m_bridge->notebookCells();
    m_count->setText(cellCountText(m_cells.size()));
    syncCells();
}

// Opening wins over resuming, but needs both a live unit and a callback. If the unit is live and
// openUnit is empty, the cell still falls through to resume when that is set.
NotebookCellView::Pill NotebookView::pillFor(const NotebookCell &cell) const {
    if (!isClaudeCommand(cell.command)) {
        return NotebookCellView::Pill::none;
    }
    if (m_actions.claudeLive && m_actions.openUnit) {
        return NotebookCellView::Pill::open;
    }
    return m_actions.resume ? NotebookCellView::Pill::resume : NotebookCellView::Pill::none;
}

void NotebookView::syncCells() {
    // Views of cells the parser dropped go; the rest are updated in place and
    // new cells are inserted in the parser's order.
    QSet<int> current;
    for (const NotebookCell &cell : std::as_const(m_cells)) {
        current.insert(cell.id);
    }
    // Dropped views go before any are inserted, so that a cell's index in m_cells is also its
    // place in the layout. With views for 1, 2, 3 and cells 2, 3, 4, deleting 1 leaves 2 and 3,
    // and 4 goes in at index 2, ahead of the stretch. This relies on surviving cells keeping their
    // relative order.
    for (auto it = m_cellViews.begin(); it != m_cellViews.end();) {
        if (!current.contains(it.key())) {
            delete it.value();
            it = m_cellViews.erase(it);
        } else {
            ++it;
        }
    }
    for (qsizetype index = 0; index < m_cells.size(); ++index) {
        const NotebookCell &cell = m_cells.at(index);
        NotebookCellView *view = m_cellViews.value(cell.id);
        if (!view) {
            view = new NotebookCellView(m_scheme, m_scroll->widget());
            connect(view, &NotebookCellView::rowClicked, this, &NotebookView::toggle);
            connect(view, &NotebookCellView::pillClicked, this, [this](NotebookCellView::Pill pill) {
                // Chosen from m_actions at click time, so later setAgentActions() calls count for
                // existing views too. The local copy keeps the function alive while it runs, even
                // if the action ends up replacing m_actions.
                const std::function<void()> action =
                    pill == NotebookCellView::Pill::open ? m_actions.openUnit : m_actions.resume;
                if (action) {
                    action();
                }
            });
            m_cellLayout->insertWidget(static_cast<int>(index), view);
            m_cellViews.insert(cell.id, view);
        }
        // Runs for old and new views alike, since output, status, expansion or pill may have
        // changed under the same id.
        view->display(cell, m_expansion.isExpanded(cell.id), pillFor(cell));
    }
    const bool empty = m_cells.isEmpty();
    m_emptyState->setVisible(empty);
    m_scroll->setVisible(!empty);
}

void NotebookView::scrollToLastCell() {
    if (m_cells.isEmpty()) {
        return;
    }
    // After the list has laid out the refreshed cells.
    QTimer::singleShot(0, this, [this] {
        QScrollBar *bar = m_scroll->verticalScrollBar();
        m_scrollAnimation->stop();
        m_scrollAnimation->setStartValue(bar->value());
        m_scrollAnimation->setEndValue(bar->maximum());
        m_scrollAnimation->start();
    });
}

void NotebookView::submit() {
    const QString command = m_input->text().trimmed();
    if (command.isEmpty() || !m_session) {
        return;
    }
    // The session decides who reads it: the shell, or the agent holding the
    // terminal through its conversation. A line not taken stays to be sent.
    if (!m_session->submitNotebookLine(command)) {
        return;
    }
    // Reached just for a line the session took. Focus returns to the field so the next command can
    // be typed at once.
    m_input->clear();
    m_input->setFocus();
}

// Passes the listed ids along because leaving "expand all" needs them to mark the other cells as
// open. The cells are not read again here, so syncCells() deletes no view, not even the one whose
// click signal is still being delivered.
void NotebookView::toggle(int cellID) {
    QList<int> ids;
    ids.reserve(m_cells.size());
    for (const NotebookCell &cell : std::as_const(m_cells)) {
        ids.append(cell.id);
    }
    m_expansion.toggle(cellID, ids);
    syncCells();
}

void NotebookView::collapseAll() {
    m_expansion.collapseAll();
    syncCells();
}

void NotebookView::expandEverything() {
    m_expansion.expandEverything();
    syncCells();
}

QString NotebookView::headerText() const {
    return m_count->text();
}

bool NotebookView::showsEmptyState() const {
    // isHidden() reflects the view's own setVisible() call; isVisible() would also be false
    // whenever a parent is not on screen.
    return !m_emptyState->isHidden();
}

} // namespace korvane
