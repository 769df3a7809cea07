/*
 * Lists the session history with a search field, and offers to relaunch a record, remove it or
 * clear them all. A history change in the store, or a change of the typed text, leads to
 * refresh(), which chooses between placeholder and list and rebuilds the rows from what filter()
 * keeps. The buttons and rows do not edit the list themselves: they call the store, and its
 * history signal leads back to refresh(). Widgets are mostly made without a colour and registered
 * in inks_, through which setTheme() recolours them in place.
 */
#include "Views/RecentSessionsView.h"

#include "Models/SessionStore.h"
#include "Services/CLIProvider.h"
#include "Services/SearchFolding.h"
#include "Services/Text.h"
#include "Views/CoalescedRefresh.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/HairlineDivider.h"
#include "Views/MaterialPanel.h"
#include "Views/PlainScrollArea.h"
#include "Views/PlainSearchField.h"
#include "Views/PlainSymbolButton.h"
#include "Views/RetireWidget.h"
#include "Views/RowButton.h"
#include "Views/SymbolLabel.h"
#include "Views/SymbolTile.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

namespace {

using WidgetColors::label;

// A relative age beyond this many seconds (about 30 million years) only
// comes from a damaged record; it is shown as this.
constexpr double kLongestAgeSeconds = 1e15;

// The command is lower-cased but the words are compared as they come, so the list has to hold
// lower-case names. A word counts at the very start or right after a space: for a word "abc", both
// "ABC --resume" and "cd app && abc" match, while "/bin/abc" does not. A record without a command
// is never an agent's.
bool runsAgent(const SessionRecord &record) {
    if (!record.launchCommand) {
        return false;
    }
    const QString command = record.launchCommand->toLower();
    for (const QString &word : CLIProvider::binaries()) {
        if (command.startsWith(word) || command.contains(u' ' + word)) {
            return true;
        }
    }
    return false;
}

// An empty command is treated like a missing one, so the row's second line does not stay blank for
// lack of a command.
QString commandOrTail(const SessionRecord &record) {
    return record.launchCommand && !record.launchCommand->isEmpty() ? *record.launchCommand
                                                                    : SessionRecord::dirTail(record.workingDir);
}

} // namespace

// build() comes before refresh(), which uses the button, the placeholder, the content and the
// rows' layout without checking them.
RecentSessionsView::RecentSessionsView(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme), coalesced_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("recentSessions"));
    setFixedWidth(kWidth);
    setMaximumHeight(kHeight);
    connect(&store_, &SessionStore::sessionHistoryChanged, coalesced_, &CoalescedRefresh::request);
    build();
    refresh();
}

RecentSessionsView::~RecentSessionsView() = default;

// Keeps the records in their given order. A query of nothing but white space returns them all.
// Otherwise the query and each field are folded the same way before comparing, and a record stays
// when its title, its command or its working directory holds the whole query; a match cannot run
// from one field into the next.
QList<SessionRecord> RecentSessionsView::filter(const QList<SessionRecord> &records, const QString &query) {
    const QString trimmed = text::trimmedWhitespace(query);
    if (trimmed.isEmpty()) {
        return records;
    }
    const QString needle = text::foldedForSearch(trimmed);
    QList<SessionRecord> kept;
    for (const SessionRecord &record : records) {
        const auto holds = [&needle](const QString &field) {
            return text::foldedContains(text::foldedForSearch(field), needle);
        };
        if (holds(record.title) || (record.launchCommand && holds(*record.launchCommand)) || holds(record.workingDir)) {
            kept.append(record);
        }
    }
    return kept;
}

QString RecentSessionsView::icon(const SessionRecord &record) {
    return runsAgent(record) ? QStringLiteral("sparkles") : QStringLiteral("terminal");
}

ThemeColor RecentSessionsView::iconTint(const SessionRecord &record) {
    return runsAgent(record) ? ThemeColor::purple : ThemeColor::secondaryLabel;
}

// Each unit is rounded down: 59 seconds is "just now", 3599 is "59m ago", 3600 is "1h ago" and
// 90000 is "1d ago". The clamp makes "11574074074d ago" the longest result.
QString RecentSessionsView::relativeTime(const QDateTime &date, const QDateTime &now) {
    // In floating point and clamped before it becomes a whole number, so a
    // date from a damaged record cannot overflow.
    const double seconds =
        std::min((double(now.toMSecsSinceEpoch()) - double(date.toMSecsSinceEpoch())) / 1000.0, kLongestAgeSeconds);
    // A date later than `now` gives a negative age and ends here as well.
    if (!(seconds >= 60)) {
        return QStringLiteral("just now");
    }
    if (seconds < 3600) {
        return QString::number(qint64(std::floor(seconds / 60))) + QStringLiteral("m ago");
    }
    if (seconds < 86400) {
        return QString::number(qint64(std::floor(seconds / 3600))) + QStringLiteral("h ago");
    }
    return QString::number(qint64(std::floor(seconds / 86400))) + QStringLiteral("d ago");
}

// This reaches the widgets registered in inks_ when they were made; a new widget with a colour of
// its own has to be registered too, or it keeps the old colour.
void RecentSessionsView::setTheme(const Theme &theme) {
    // In place: the field keeps what is typed in it and the keyboard, the
    // list where it is scrolled.
    inks_.restyle(*this, theme_, theme);
}

// Sets every member that refresh() works on. The placeholder and content_ are stacked with the
// same stretch, and refresh() shows one of them at a time, so the visible one fills the space
// under the header.
void RecentSessionsView::build() {
    setPalette(theme_.palette());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto *headerLine = new HairlineDivider(QColor(), this);
    inks_.line(headerLine, theme_, ThemeColor::separator, 0.4);
    column->addWidget(headerLine);
    emptyState_ = buildEmptyState();
    column->addWidget(emptyState_, 1);

    content_ = new QWidget(this);
    auto *contentColumn = new QVBoxLayout(content_);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 7, 12, 7);
    searchRow->setSpacing(6);
    auto *magnifier = new SymbolLabel(QStringLiteral("magnifyingglass"), 10, QColor(), content_);
    inks_.tint(magnifier, theme_, ThemeColor::secondaryLabel);
    searchRow->addWidget(magnifier);
    field_ = makePlainSearchField(QStringLiteral("Search sessions\u2026"), 11, content_);
    inks_.ink(field_, theme_, ThemeColor::label);
    field_->setObjectName(QStringLiteral("historySearch"));
    // The text is set before textChanged is connected: the other way round, a non-empty query_
    // would call refresh() while rowsLayout_ is not made yet.
    field_->setText(query_);
    // Typing refreshes directly instead of through the coalescer, so the rows match the field as
    // soon as this handler returns.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString &text) {
        query_ = text;
        refresh();
    });
    searchRow->addWidget(field_, 1);
    contentColumn->addLayout(searchRow);
    auto *searchLine = new HairlineDivider(QColor(), content_);
    inks_.line(searchLine, theme_, ThemeColor::separator, 0.3);
    contentColumn->addWidget(searchLine);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("historyRows"));
    rowsLayout_ = new QVBoxLayout(list);
    rowsLayout_->setContentsMargins(12, 12, 12, 12);
    rowsLayout_->setSpacing(6);
    contentColumn->addWidget(makePlainScrollArea(list, content_), 1);
    column->addWidget(content_, 1);
}

// Also sets clearButton_, which refresh() enables only while there is history to clear.
QWidget *RecentSessionsView::buildHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(8);
    row->addWidget(inks_.tinted(QStringLiteral("clock.arrow.circlepath"), 13, theme_, ThemeColor::blue, header));
    row->addWidget(inks_.inked(QStringLiteral("Recent Sessions"), UIFont::system(13, QFont::Bold), theme_,
                               ThemeColor::label, header));
    row->addStretch(1);
    auto *clear =
        new PlainSymbolButton(QStringLiteral("trash"), 11, QColor(), QStringLiteral("Clear session history"), header);
    inks_.symbol(clear, theme_, ThemeColor::label);
    clearButton_ = clear;
    clearButton_->setObjectName(QStringLiteral("clearHistory"));
    connect(clearButton_, &QToolButton::clicked, this, [this] { store_.clearSessionHistory(); });
    row->addWidget(clearButton_);
    auto *close = new PlainSymbolButton(QStringLiteral("xmark"), 11, QColor(), QStringLiteral("Close"), header);
    inks_.symbol(close, theme_, ThemeColor::label);
    close->setObjectName(QStringLiteral("close"));
    // The sheet does not hide itself; it tells the store that the history is no longer wanted, and
    // the store's state decides.
    connect(close, &QToolButton::clicked, this, [this] { store_.setSessionHistoryVisible(false); });
    row->addWidget(close);
    return header;
}

// Stands for an empty history only. A search that finds nothing gets a line inside the list
// instead, so the search field stays in view to be corrected.
QWidget *RecentSessionsView::buildEmptyState() {
    auto *state = new QWidget(this);
    state->setObjectName(QStringLiteral("emptyState"));
    auto *column = new QVBoxLayout(state);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(
        inks_.tinted(QStringLiteral("clock.arrow.circlepath"), 26, theme_, ThemeColor::secondaryLabel, state, 0.5), 0,
        Qt::AlignHCenter);
    column->addWidget(inks_.inked(QStringLiteral("No recent sessions yet"), UIFont::system(12, QFont::Medium), theme_,
                                  ThemeColor::secondaryLabel, state),
                      0, Qt::AlignHCenter);
    QLabel *hint =
        label(QStringLiteral("Run a launcher tile (Claude, Codex\u2026) or close a session and it'll show up "
                             "here to relaunch."),
              UIFont::system(10), QColor(), state);
    // Drawn in the secondary style, one step stronger than the design's
    // tertiary: at this size the tertiary grey could not be read on the
    // sheet in either appearance.
    inks_.ink(hint, theme_, ThemeColor::secondaryLabel);
    hint->setAlignment(Qt::AlignCenter);
    // The sheet has a fixed width, so the sentence has to wrap; the side margins below keep its
    // lines short of the edges.
    hint->setWordWrap(true);
    hint->setContentsMargins(40, 0, 40, 0);
    column->addWidget(hint);
    column->addStretch(1);
    return state;
}

// Builds one clickable row: badge, then title, command and a line with folder and age, then the
// arrow. The handlers hold their own copies of the record, because the reference passed in belongs
// to a list that is gone once refresh() returns.
QWidget *RecentSessionsView::buildRow(const SessionRecord &record, QWidget *parent) {
    auto *row = new RowButton(QColor(), 11, parent);
    // The fill is set from the theme inside a function, so that it can be worked out again for
    // another theme; a colour passed to the constructor would stay as it was.
    inks_.add(row, theme_,
              [row](const Theme &now) { row->setFill(withOpacity(now.color(ThemeColor::primary), 0.04)); });
    row->setObjectName(QStringLiteral("historyRow"));
    // The row's texts are separate child labels, so the button itself is given the title as its
    // name for assistive technology.
    row->setAccessibleName(record.title);
    row->setToolTip(QStringLiteral("Relaunch this session"));
    auto *inside = new QHBoxLayout(row);
    inside->setContentsMargins(11, 9, 11, 9);
    inside->setSpacing(11);
    auto *badge = new SymbolTile(icon(record), QColor(), 34, 9, 14, 0.16, row);
    // Taken by value for the function below, which may run at a later theme change, when `record`
    // no longer exists.
    const ThemeColor tint = iconTint(record);
    inks_.add(badge, theme_, [badge, tint](const Theme &now) { badge->setTint(now.color(tint)); });
    badge->setObjectName(QStringLiteral("agentBadge"));
    inside->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    ElidingLabel *title = ElidingLabel::line(record.title, UIFont::system(12.5, QFont::DemiBold), QColor(), row);
    inks_.ink(title, theme_, ThemeColor::label);
    texts->addWidget(title);
    ElidingLabel *command = ElidingLabel::line(commandOrTail(record), UIFont::monospaced(10), QColor(), row);
    inks_.ink(command, theme_, ThemeColor::secondaryLabel);
    texts->addWidget(command);
    auto *meta = new QHBoxLayout;
    meta->setSpacing(5);
    auto *folder = new SymbolLabel(QStringLiteral("folder"), 8, QColor(), row);
    inks_.tint(folder, theme_, ThemeColor::tertiaryLabel);
    meta->addWidget(folder);
    // The age is worked out once, when the row is built; it does not advance until the next
    // refresh() makes the row again.
    QLabel *age =
        label(relativeTime(record.lastActive, QDateTime::currentDateTimeUtc()), UIFont::system(9), QColor(), row);
    age->setObjectName(QStringLiteral("age"));
    // The order in the braces is the order on screen: directory, dot, age. The age label is made
    // beforehand only so that it can be given an object name.
    for (QLabel *part : {label(SessionRecord::dirTail(record.workingDir), UIFont::system(9), QColor(), row),
                         label(QStringLiteral("\u00B7"), UIFont::system(9), QColor(), row), age}) {
        inks_.ink(part, theme_, ThemeColor::tertiaryLabel);
        meta->addWidget(part);
    }
    meta->addStretch(1);
    texts->addLayout(meta);
    inside->addLayout(texts, 1);
    inside->addSpacing(4);
    auto *open = new SymbolLabel(QStringLiteral("arrow.up.forward.app"), 12, QColor(), row);
    inks_.tint(open, theme_, ThemeColor::blue, 0.8);
    inside->addWidget(open);

    // A plain pointer, so the store has to outlive this view. As the timer's context it also
    // cancels a call still pending when the store is destroyed.
    SessionStore *store = &store_;
    // Shared by the click and the menu's first entry, so both relaunch in the same way.
    const auto relaunch = [store, record] {
        // The hub closes the sheet; after the click is done with the row.
        QTimer::singleShot(0, store, [store, record] { store->relaunch(record); });
    };
    connect(row, &RowButton::clicked, this, relaunch);
    // With this policy Qt emits customContextMenuRequested for the row, which the handler below
    // needs.
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &QWidget::customContextMenuRequested, this, [this, row, store, record, relaunch](const QPoint &at) {
        // The menu belongs to the sheet: the row may be rebuilt while it is open.
        const QPoint where = row->mapToGlobal(at);
        QMenu menu(this);
        menu.addAction(QStringLiteral("Relaunch"), this, relaunch);
        QAction *remove = menu.addAction(QStringLiteral("Remove from history"));
        remove->setObjectName(QStringLiteral("removeFromHistory"));
        // Only the id is kept, as removal needs no more. The zero timer puts the removal off until
        // the action's signal has returned.
        connect(remove, &QAction::triggered, store, [store, id = record.id] {
            QTimer::singleShot(0, store, [store, id] { store->removeSessionRecord(id); });
        });
        // exec() runs an event loop of its own until the menu closes, and a refresh may replace
        // the rows during it. The position was therefore worked out beforehand, and the row must
        // not be touched after this call.
        menu.exec(where);
    });
    return row;
}

// The typed query outlives the rebuild: it is kept in query_ and the field is left alone, so a
// record added while searching appears only if it matches.
void RecentSessionsView::refresh() {
    const QList<SessionRecord> &history = store_.sessionHistory();
    clearButton_->setEnabled(!history.isEmpty());
    emptyState_->setVisible(history.isEmpty());
    content_->setVisible(!history.isEmpty());
    // Done before the early return, so that a cleared history leaves no old rows behind in the
    // hidden list.
    retireLayoutContents(rowsLayout_);
    if (history.isEmpty()) {
        return;
    }
    QWidget *list = rowsLayout_->parentWidget();
    // A list of its own, so the loop below does not depend on the store's list staying unchanged
    // while the rows are built.
    const QList<SessionRecord> shown = filter(history, query_);
    if (shown.isEmpty()) {
        QLabel *none = label(QStringLiteral("No sessions match \u201C") + query_ + QStringLiteral("\u201D."),
                             UIFont::system(11), QColor(), list);
        inks_.ink(none, theme_, ThemeColor::tertiaryLabel);
        none->setObjectName(QStringLiteral("noMatches"));
        // The message contains what the user typed. Left to detect the format, QLabel could take a
        // query such as "<b>x</b>" for markup and not show it as written.
        none->setTextFormat(Qt::PlainText);
        none->setContentsMargins(0, 20, 0, 20);
        none->setAlignment(Qt::AlignCenter);
        rowsLayout_->addWidget(none);
    }
    for (const SessionRecord &record : shown) {
        rowsLayout_->addWidget(buildRow(record, list));
    }
    // Keeps the rows, or the line saying nothing matched, at the top when they do not fill the
    // height.
    rowsLayout_->addStretch(1);
}

// Qt paints a widget before its children, so the panel lies behind the header and the rows. The
// theme is read at each paint rather than stored in a prepared picture.
void RecentSessionsView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintMaterialPanel(painter, QRectF(rect()), 16, theme_, 0.12);
}

} // namespace korvane
