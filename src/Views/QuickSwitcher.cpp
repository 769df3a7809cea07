/*
 * Shows an overlay with a search field above a list of sessions and a last row that opens a new
 * terminal. Typing sets the query, puts the selection on the first row and rebuilds the list;
 * Return and clicks both end in choose(), which calls the store. The store's signals pass through
 * a coalescing refresh, so the list follows changes while it is open. Building, moving and
 * choosing all rely on listedSessions() for the filter and order, with the new-terminal row
 * directly after its last entry.
 */
#include "Views/QuickSwitcher.h"

#include "Models/SessionMatcher.h"
#include "Models/SessionStore.h"
#include "Services/JsonSupport.h"
#include "Services/KeyMap.h"
#include "Views/CoalescedRefresh.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/HairlineDivider.h"
#include "Views/MaterialPanel.h"
#include "Views/PlainScrollArea.h"
#include "Views/PlainSearchField.h"
#include "Views/RetireWidget.h"
#include "Views/RowButton.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane {

QuickSwitcher::QuickSwitcher(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme), coalesced_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("quickSwitcher"));
    connect(&store_, &SessionStore::sessionsChanged, coalesced_, &CoalescedRefresh::request);
    connect(&store_, &SessionStore::activeIDChanged, coalesced_, &CoalescedRefresh::request);
    connect(&store_, &SessionStore::sessionDescriptionChanged, coalesced_, &CoalescedRefresh::request);
    // The frame has to exist first, because refresh() uses the scroll area and row layout that
    // build() creates.
    build();
    refresh();
}

QuickSwitcher::~QuickSwitcher() = default;

QString QuickSwitcher::modeSymbol(AppMode mode) {
    switch (mode) {
    case AppMode::infinity:
        return QStringLiteral("infinity");
    case AppMode::goal:
        return QStringLiteral("target");
    case AppMode::web:
        return QStringLiteral("globe");
    case AppMode::device:
        return QStringLiteral("iphone");
    }
    // Reached only for a value outside the enumerators, and gives an empty symbol name.
    return {};
}

// Shows the goal only in goal mode and only when one is set; goal mode without a goal falls
// through to the mode's name like the others.
QString QuickSwitcher::subtitle(const TerminalViewModel &session) {
    if (session.mode() == AppMode::goal && !session.goal().isEmpty()) {
        return QStringLiteral("Goal: ") + session.goal();
    }
    return rawValue(session.mode()) + QStringLiteral(" mode");
}

// Filters by title, goal and mode name, and keeps the store's order. The result is computed afresh
// on each call, so it reflects the sessions and query of that moment.
QList<TerminalViewModel *> QuickSwitcher::listedSessions() const {
    QList<TerminalViewModel *> listed;
    for (TerminalViewModel *session : store_.sessions()) {
        if (SessionMatcher::matches(query_, session->title(), session->goal(), rawValue(session->mode()))) {
            listed.append(session);
        }
    }
    return listed;
}

// Lists the ids in row order. The entry for the new-terminal row is added even when no session
// matches.
QStringList QuickSwitcher::rowIDs() const {
    QStringList ids;
    for (const TerminalViewModel *session : listedSessions()) {
        ids.append(json::uuidText(session->id()));
    }
    ids.append(QStringLiteral("new"));
    return ids;
}

// Takes a row number as shown in the list. With three sessions listed, 0 to 2 pick one, 3 opens a
// new terminal, and anything else is ignored.
void QuickSwitcher::choose(int row) {
    const QList<TerminalViewModel *> listed = listedSessions();
    if (row < 0 || row > listed.size()) {
        return;
    }
    if (row == listed.size()) {
        store_.newSession();
    } else {
        store_.pick(listed.at(row)->id());
    }
}

void QuickSwitcher::chooseSelected() {
    choose(selection_);
}

// Moves the highlight by a step and wraps at both ends. The extra one is the new-terminal row,
// which also keeps count above zero for the clamp and the remainder.
void QuickSwitcher::move(int step) {
    const int count = int(listedSessions().size()) + 1;
    // The list may have become shorter since the selection was set, so it is brought back into
    // range before stepping.
    const int clamped = std::clamp(selection_, 0, count - 1);
    // Adding count keeps the left side from going negative on a step back: with four rows, 0 and
    // -1 give 3, while 3 and 1 give 0.
    selection_ = (clamped + step + count) % count;
    paintSelection();
    revealSelection();
}

// Goes back to the first row, since the old position would point at an unrelated row in the new
// results.
void QuickSwitcher::setQuery(const QString &query) {
    query_ = query;
    selection_ = 0;
    refresh();
    revealSelection();
}

void QuickSwitcher::setTheme(const Theme &theme) {
    // In place: the field keeps what is typed and the keyboard, the list
    // where it is scrolled and which row is highlighted.
    if (!inks_.restyle(*this, theme_, theme)) {
        return;
    }
    // The highlight is a row fill worked out from the theme's accent, not an ink, so it has to be
    // painted again separately.
    paintSelection();
}

// Builds the lasting parts once: panel, search row, divider and an empty scrolling list. The rows
// are left to refresh(), so replacing them does not touch the field or its text.
void QuickSwitcher::build() {
    setPalette(theme_.palette());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, kTopInset, 0, 0);
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("switcherPanel"));
    panel_->setFixedWidth(kPanelWidth);
    outer->addWidget(panel_, 0, Qt::AlignCenter);

    auto *column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 14, 16, 14);
    searchRow->setSpacing(10);
    searchRow->addWidget(
        inks_.tinted(QStringLiteral("magnifyingglass"), 14, theme_, ThemeColor::secondaryLabel, panel_));
    field_ = makePlainSearchField(QStringLiteral("Switch to a terminal\u2026 (or create one)"), 15, panel_);
    field_->setObjectName(QStringLiteral("switcherField"));
    new ListNavigationKeys(
        field_, [this](int step) { move(step); }, [this] { store_.setSwitcherVisible(false); });
    // textEdited fires for the user's edits only, not when the text is set from code.
    connect(field_, &QLineEdit::textEdited, this, &QuickSwitcher::setQuery);
    connect(field_, &QLineEdit::returnPressed, this, &QuickSwitcher::chooseSelected);
    searchRow->addWidget(field_, 1);
    QLabel *badge = inks_.inked(KeyMap::shortcutText(AppCommand::quickSwitcher), UIFont::system(11, QFont::Medium),
                                theme_, ThemeColor::secondaryLabel, panel_);
    badge->setObjectName(QStringLiteral("switcherKey"));
    badge->setContentsMargins(6, 2, 6, 2);
    inks_.keyCap(badge, theme_, ThemeColor::secondaryLabel, 8);
    searchRow->addWidget(badge);
    column->addLayout(searchRow);
    auto *divider = new HairlineDivider(QColor(), panel_);
    inks_.line(divider, theme_, ThemeColor::separator, 0.5);
    column->addWidget(divider);

    auto *list = new QWidget;
    rowsLayout_ = new QVBoxLayout(list);
    rowsLayout_->setContentsMargins(8, 8, 8, 8);
    rowsLayout_->setSpacing(2);
    scroll_ = makePlainScrollArea(list, panel_);
    column->addWidget(scroll_);
}

// Replaces all rows with new ones for the current query and sessions, keeping the scroll position.
// The selection is kept as a number, not tied to a session.
void QuickSwitcher::refresh() {
    // The sessions change under the list while it is open; where the user
    // scrolled it stays.
    const int scrolled = scroll_->verticalScrollBar()->value();
    retireLayoutContents(rowsLayout_);
    // These pointers belong to the rows just retired and must not be used again.
    rows_.clear();
    QWidget *list = scroll_->widget();
    const QList<TerminalViewModel *> listed = listedSessions();
    // Runs one step past the last session on purpose; that extra pass builds the new-terminal row.
    for (qsizetype i = 0; i <= listed.size(); ++i) {
        auto *row = new RowButton(Qt::transparent, 8, list);
        row->setObjectName(QStringLiteral("switcherRow"));
        auto *inside = new QHBoxLayout(row);
        inside->setContentsMargins(10, 7, 10, 7);
        inside->setSpacing(10);
        if (i < listed.size()) {
            const TerminalViewModel *session = listed.at(i);
            // The active session gets an accent-coloured symbol and a mark at the right end. This
            // is separate from the highlight, which follows the selection.
            const bool current = session->id() == store_.activeID();
            SymbolLabel *symbol = inks_.tinted(modeSymbol(session->mode()), 13, theme_,
                                               current ? ThemeColor::accent : ThemeColor::secondaryLabel, row);
            symbol->setObjectName(QStringLiteral("modeSymbol"));
            symbol->setFixedWidth(18);
            symbol->setAlignment(Qt::AlignCenter);
            inside->addWidget(symbol);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            ElidingLabel *title =
                ElidingLabel::line(session->displayTitle(), UIFont::system(13, QFont::Medium), {}, row);
            inks_.ink(title, theme_, ThemeColor::label);
            texts->addWidget(title);
            ElidingLabel *under = ElidingLabel::line(subtitle(*session), UIFont::system(10.5), {}, row);
            inks_.ink(under, theme_, ThemeColor::secondaryLabel);
            under->setObjectName(QStringLiteral("rowSubtitle"));
            texts->addWidget(under);
            inside->addLayout(texts, 1);
            if (current) {
                QLabel *mark = inks_.inked(QStringLiteral("current"), UIFont::system(9, QFont::DemiBold), theme_,
                                           ThemeColor::secondaryLabel, row);
                mark->setObjectName(QStringLiteral("currentMark"));
                inside->addWidget(mark);
            }
        } else {
            SymbolLabel *plus = inks_.tinted(QStringLiteral("plus.circle.fill"), 13, theme_, ThemeColor::green, row);
            plus->setFixedWidth(18);
            plus->setAlignment(Qt::AlignCenter);
            inside->addWidget(plus);
            inside->addWidget(inks_.inked(QStringLiteral("New Terminal"), UIFont::system(13, QFont::Medium), theme_,
                                          ThemeColor::label, row),
                              1);
            QLabel *key = inks_.inked(KeyMap::shortcutText(AppCommand::newTerminal), UIFont::system(9, QFont::Medium),
                                      theme_, ThemeColor::secondaryLabel, row);
            key->setObjectName(QStringLiteral("newTerminalKey"));
            inside->addWidget(key);
        }
        // The click carries the row's position, not a session pointer. Using this as the context
        // of both connection and timer means neither runs once the switcher is destroyed.
        const int index = int(i);
        connect(row, &RowButton::clicked, this, [this, index] {
            // The hub closes the switcher; after the click is done with the row.
            QTimer::singleShot(0, this, [this, index] { choose(index); });
        });
        rowsLayout_->addWidget(row);
        rows_.append(row);
    }
    // The height is fitted before the scroll position is restored. The scroll bar limits the value
    // to its range, so a shorter list ends up at its bottom.
    fitScrollAreaHeight(scroll_, kMaxListHeight);
    scroll_->verticalScrollBar()->setValue(scrolled);
    paintSelection();
}

// Sets the fill of every row, so the previous highlight is cleared in the same pass that draws the
// new one.
void QuickSwitcher::paintSelection() {
    const QColor selected = withOpacity(theme_.color(ThemeColor::accent), 0.22);
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        rows_[i]->setFill(i == selection_ ? selected : QColor(Qt::transparent));
    }
}

// Scrolls only as far as needed to bring the selected row into view, with 8 pixels to spare above
// or below.
void QuickSwitcher::revealSelection() {
    if (selection_ >= 0 && selection_ < rows_.size()) {
        scroll_->ensureWidgetVisible(rows_.at(selection_), 0, 8);
    }
}

// Each time it is shown, the switcher starts on the first row with the keyboard in the search
// field.
void QuickSwitcher::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    selection_ = 0;
    paintSelection();
    revealSelection();
    field_->setFocus();
}

// Remembers where the press began for the release to judge. Accepting the event keeps it from
// passing on to the parent widget.
void QuickSwitcher::mousePressEvent(QMouseEvent *event) {
    pressedOnBackdrop_ = !panel_->geometry().contains(event->position().toPoint());
    event->accept();
}

void QuickSwitcher::mouseReleaseEvent(QMouseEvent *event) {
    // A click on the backdrop, outside the panel, closes the switcher.
    const bool onBackdrop = !panel_->geometry().contains(event->position().toPoint());
    // Both press and release must lie outside the panel, so a drag that starts on the panel and
    // ends on the backdrop does not close it. The exchange also clears the flag for the next
    // press.
    if (std::exchange(pressedOnBackdrop_, false) && onBackdrop) {
        store_.setSwitcherVisible(false);
    }
}

// Dims everything behind the switcher by 28 percent, then paints the panel's material at its
// geometry. Child widgets are drawn after their parent, so the panel's contents appear on top.
void QuickSwitcher::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.28));
    paintMaterialPanel(painter, QRectF(panel_->geometry()), 14, theme_, 0.1);
}

} // namespace korvane
