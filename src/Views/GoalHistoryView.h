#pragma once

#include "Models/GoalRecord.h"
#include "Views/Theme.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace korvane {

// The list of finished goals: how each ended, its text, final progress,
// iterations, age, summary and criteria, newest first as the history keeps
// them. "Clear" hands the clearing to the host, and a tap on a row hands its
// record to the host for a re-run while that is allowed. The list keeps no
// state and never changes the records: the host builds it again from its
// current values whenever they change.
class GoalHistoryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    static constexpr int kMaxListHeight = 360;
    static constexpr qreal kDimmedOpacity = 0.6;

    using RerunAction = std::function<void(const GoalRecord &)>;
    using Clock = std::function<QDateTime()>;

    // `onRerun` may be empty: rows then cannot be re-run and no footer shows.
    // `now` gives the moment ages are told from (the current time when empty).
    GoalHistoryView(const QList<GoalRecord> &records, std::function<void()> onClear, RerunAction onRerun, bool canRerun,
                    const Theme &theme, Clock now = {}, QWidget *parent = nullptr);

    // How an outcome is drawn: its symbol, colour and word.
    struct OutcomeLook {
        QString symbol;
        ThemeColor color;
        QString word;
    };
    static OutcomeLook outcomeLook(GoalRecord::Outcome outcome);
    // "3/5 criteria met"; empty without criteria.
    static QString criteriaText(const QList<GoalRecord::CriterionSnapshot> &criteria);

    QAbstractButton *clearButton() const { return clearButton_; }
    // "No finished goals yet." while there are no records, else null.
    QLabel *emptyText() const { return emptyText_; }
    // The re-run hint under the rows, null when none shows.
    QLabel *footer() const { return footer_; }
    QScrollArea *list() const { return list_; }
    // One widget per record, in order; a click on one is a tap.
    const QList<QWidget *> &rows() const { return rows_; }

private:
    QWidget *makeRow(const GoalRecord &record, const QDateTime &now, bool canRerun, bool tappable);

    RerunAction onRerun_;
    Theme theme_;
    QAbstractButton *clearButton_ = nullptr;
    QLabel *emptyText_ = nullptr;
    QLabel *footer_ = nullptr;
    QScrollArea *list_ = nullptr;
    QList<QWidget *> rows_;
};

} // namespace korvane
