/*
 * Fills a page with finished goals followed by past sessions, or with a placeholder when there are
 * neither. The goals are the copy handed over at construction, while the sessions are read from
 * the store on each refresh. The store's history signal reaches refresh() through the coalescer,
 * and refresh() replaces the whole set of rows. Clicks go back to the store on a later turn of the
 * event loop, so no row is torn down inside its own signal. Colours that follow the appearance are
 * registered in inks_, so a palette change needs no rebuild.
 */
#include "Views/RecentBrainFlow.h"

#include "Models/SessionRecord.h"
#include "Models/SessionStore.h"
#include "Services/SystemAppearance.h"
#include "Views/CoalescedRefresh.h"
#include "Views/ColorOpacity.h"
#include "Views/FlowHeader.h"
#include "Views/HomeFlowRow.h"
#include "Views/RetireWidget.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane {

RecentBrainFlow::RecentBrainFlow(SessionStore &store, const QColor &accent, QList<GoalRecord> goals,
                                 std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), store_(store), accent_(accent), goals_(std::move(goals)), onBack_(std::move(onBack)),
      theme_(SystemAppearance::schemeOfPalette(palette())),
      coalesced_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("recentBrainFlow"));
    setMaximumWidth(kMaxWidth);
    connect(&store_, &SessionStore::sessionHistoryChanged, coalesced_, &CoalescedRefresh::request);
    build();
}

RecentBrainFlow::~RecentBrainFlow() = default;

// The event goes on to the base class whatever its type, so Qt's own handling of style, font and
// other changes is kept.
void RecentBrainFlow::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange) {
        // In place: the list keeps where it is scrolled, the search what is
        // typed and the keyboard.
        followPageScheme(*this, theme_, inks_);
    }
    QWidget::changeEvent(event);
}

// Makes the widgets once; later changes only go through refresh(). That call has to stay last,
// because it uses emptyState_, listArea_ and rows_, all set here.
void RecentBrainFlow::build() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);
    header_ = new FlowHeader(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Recent brain sessions"),
                             QStringLiteral("Past supervised runs and goals. Reopen one to keep going."), accent_,
                             onBack_, this);
    column->addWidget(header_);

    emptyState_ = buildEmptyState();
    // The placeholder and the list both have stretch 1, but refresh() shows only one of them, and
    // a hidden widget takes no room in the layout. The visible one therefore gets all the height
    // under the header.
    column->addWidget(emptyState_, 1);

    const HomeFlowRowList list = makeHomeFlowRowList(QStringLiteral("recentRows"), this);
    listArea_ = list.area;
    rows_ = list.rows;
    column->addWidget(listArea_, 1);
    refresh();
}

// The stretches above and below the three items keep them in the middle of the height.
QWidget *RecentBrainFlow::buildEmptyState() {
    auto *state = new QWidget(this);
    state->setObjectName(QStringLiteral("recentEmpty"));
    auto *column = new QVBoxLayout(state);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(inks_.tinted(QStringLiteral("moon.stars"), 26, theme_, ThemeColor::secondaryLabel, state, 0.5), 0,
                      Qt::AlignHCenter);
    column->addWidget(inks_.inked(QStringLiteral("No brain sessions yet."), UIFont::system(12, QFont::Medium), theme_,
                                  ThemeColor::secondaryLabel, state),
                      0, Qt::AlignHCenter);
    QLabel *hint = WidgetColors::label(QStringLiteral("Create a project or import a session to get started."),
                                       UIFont::system(11), QColor(), state);
    // The whole secondary style: faded further, the hint could not be read
    // on the light page.
    inks_.ink(hint, theme_, ThemeColor::secondaryLabel);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return state;
}

// Goals and sessions have separate limits: 15 goals and 3 records give 12 + 3 = 15 rows. Since
// goals_ is not changed after construction, a page given at least one goal does not show the
// placeholder, even when the history is emptied.
void RecentBrainFlow::refresh() {
    const QList<SessionRecord> &history = store_.sessionHistory();
    const bool empty = goals_.isEmpty() && history.isEmpty();
    emptyState_->setVisible(empty);
    listArea_->setVisible(!empty);
    retireLayoutContents(rows_);
    QWidget *list = rows_->parentWidget();
    // QList::first() must not be asked for more items than there are, hence the smaller of size
    // and limit: 3 goals give first(3), not first(12).
    for (const GoalRecord &goal : goals_.first(std::min<qsizetype>(goals_.size(), kMaxGoalRows))) {
        addGoalRow(goal, list);
    }
    for (const SessionRecord &record : history.first(std::min<qsizetype>(history.size(), kMaxSessionRows))) {
        addSessionRow(record, list);
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    rows_->addStretch(1);
}

void RecentBrainFlow::addGoalRow(const GoalRecord &goal, QWidget *list) {
    const QColor tint = goal.outcome == GoalRecord::Outcome::Completed ? theme_.color(ThemeColor::success) : accent_;
    auto *row = new HomeFlowRow(QStringLiteral("target"), tint, goal.goal, GoalRecord::outcomeName(goal.outcome),
                                goal.finishedAt(), theme_, list);
    row->setObjectName(QStringLiteral("goalRow"));
    if (goal.outcome == GoalRecord::Outcome::Completed) {
        // Its green follows the appearance; the accent does not change.
        inks_.tint(row->symbolLabel(), theme_, ThemeColor::success);
    }
    rows_->addWidget(row);
    // The goal and a guarded store pointer are captured by value, so the delayed call needs
    // neither the row nor this page. If the store is destroyed first, the pointer is null and
    // nothing happens.
    const QPointer<SessionStore> store(&store_);
    connect(row, &HomeFlowRow::clicked, this, [store, goal] {
        // The home page closes, and this page with it: after the click is
        // done with the row.
        QTimer::singleShot(0, store, [store, goal] {
            if (store) {
                store->reopenGoalFromHome(goal);
            }
        });
    });
}

// The second line of the row is the launch command; a missing or empty one is replaced by the tail
// of the working directory.
void RecentBrainFlow::addSessionRow(const SessionRecord &record, QWidget *list) {
    const QString detail = record.launchCommand && !record.launchCommand->isEmpty()
                               ? *record.launchCommand
                               : SessionRecord::dirTail(record.workingDir);
    auto *row =
        new HomeFlowRow(QStringLiteral("terminal"), accent_, record.title, detail, record.lastActive, theme_, list);
    row->setObjectName(QStringLiteral("sessionRow"));
    rows_->addWidget(row);
    const QPointer<SessionStore> store(&store_);
    connect(row, &HomeFlowRow::clicked, this, [store, record] {
        // The timer's context is the store, not this page: with the page as context, the relaunch
        // would be dropped if the page were deleted before the timer fired.
        QTimer::singleShot(0, store, [store, record] {
            if (store) {
                store->relaunch(record);
                store->setHomeVisible(false);
            }
        });
    });
}

} // namespace korvane
