#pragma once

#include "Models/GoalRecord.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace korvane {

class CoalescedRefresh;
class FlowHeader;
class SessionStore;
struct SessionRecord;

// The home page's "Recent brain sessions": the latest finished goals, then
// the latest recent sessions, each reopened as a new terminal with one click
// (which leaves the home page). The goals are those the page was given; the
// sessions follow the hub's history while the page is open.
class RecentBrainFlow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxGoalRows = 12;
    static constexpr int kMaxSessionRows = 8;
    static constexpr int kMaxWidth = 640;

    // `goals` newest first; `accent` tints the symbols (but a completed
    // goal's, which is green); `onBack` returns to the home page's tiles.
    RecentBrainFlow(SessionStore &store, const QColor &accent, QList<GoalRecord> goals, std::function<void()> onBack,
                    QWidget *parent = nullptr);
    ~RecentBrainFlow() override;

    FlowHeader *header() const { return header_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    QWidget *buildEmptyState();
    void refresh();
    void addGoalRow(const GoalRecord &goal, QWidget *list);
    void addSessionRow(const SessionRecord &record, QWidget *list);

    SessionStore &store_;
    QColor accent_;
    QList<GoalRecord> goals_;
    std::function<void()> onBack_;
    Theme theme_;
    ThemeInks inks_;
    CoalescedRefresh *coalesced_;

    FlowHeader *header_ = nullptr;
    QWidget *emptyState_ = nullptr;
    QWidget *listArea_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
};

} // namespace korvane
