#pragma once

#include "Models/AFKMode.h"
#include "Views/ModelAllocationPanel.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace korvane {

class BrainConsole;
class CoalescedRefresh;
class ElidingLabel;
class RunningBorder;
class RunningDot;
class SessionStore;
class SheetMetricsGrid;
class SheetTerminalRow;

// The status sheet of an autonomous run, docked at the bottom of the window
// while the run is on. Collapsed it is one strip: whether the run needs the
// user, the time left, how many terminals it controls and how many are done,
// the take-over banner or the run's latest status, and the controls to show
// the digests, stop the run and expand. Expanded, the strip tops a panel with
// the brain's call figures, the model allocation, what the supervisor did
// last and one row per terminal.
//
// It keeps no state of its own: expanded or not is the hub's flag, and every
// figure is read again from the hub, the run and the call log whenever one of
// them announces a change (folded into few refreshes: busy terminals announce
// every chunk of output). Only the countdown follows the run's one-second
// tick, and it redraws the remaining time alone.
class SupervisorSheet : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 40;
    static constexpr int kBottomInset = 10;

    using StateEntry = std::pair<QUuid, AFKMode::TerminalAFKState>;
    // What the allocation reads of one terminal of the hub's list.
    struct AllocationSource {
        QUuid id;
        std::optional<QString> model;
        std::optional<QString> role;
    };

    SupervisorSheet(SessionStore &store, BrainConsole &console, const Theme &theme, QWidget *parent = nullptr);
    ~SupervisorSheet() override;

    void setTheme(const Theme &theme) override;

    // ----- figures -----
    // 999 and below as they are, then "1.2k" up to the millions, then "1.2M".
    static QString compactTokens(qint64 count);
    // "$0.00": two decimals, no grouping, whatever the locale.
    static QString costText(double dollars);
    // "controlling 1 terminal", "controlling 3 terminals".
    static QString terminalsText(int count);
    // The countdown to `endsAt` at `now`: "0:00" when there is no end or it
    // has passed.
    static QString remainingText(const QDateTime &endsAt, const QDateTime &now);
    // The terminals the run controls: the attached ones or those it keeps
    // state for, whichever are more, and never fewer than one.
    static int termCount(const AFKMode &afk);
    static int doneCount(const AFKMode &afk);
    // Terminals with a blocker, any text, done or not.
    static int blockedCount(const AFKMode &afk);

    // One row per model and role of the attached terminals that run on a
    // known model, in the order of first appearance in the list; terminals
    // are named by their position in the whole list.
    static QList<AllocationRow> allocationRows(const QList<AllocationSource> &sessions, const QSet<QUuid> &attached);
    // The run's terminal states in the order of `positions`; states whose
    // terminal is not there come last, by title compared code point by code
    // point after canonical composition. Stable.
    static QList<StateEntry> orderedStates(const QList<QUuid> &positions,
                                           const QHash<QUuid, AFKMode::TerminalAFKState> &states);
    QList<AllocationRow> allocationRows() const;
    QList<StateEntry> orderedStates() const;

    // Where the card lies in the sheet: the rest lets clicks through.
    QRect cardGeometry() const;
    // The parts, by what they show.
    QWidget *strip() const { return strip_; }
    QWidget *expandedBody() const { return body_; }
    RunningBorder *runningBorder() const { return border_; }
    RunningDot *statusDot() const { return statusDot_; }
    // The digest switch: built, but shown only once the digest cards are
    // (a control shows only when what it opens exists).
    QAbstractButton *summarySwitch() const { return summarySwitch_; }
    QAbstractButton *stopButton() const { return stopButton_; }
    QAbstractButton *expandButton() const { return expandButton_; }
    QAbstractButton *dismissBannerButton() const { return dismissBanner_; }
    QList<SheetTerminalRow *> terminalRows() const;
    // How strongly the still border of the expanded card is drawn.
    double expandedEdgeOpacity() const;

    // Reads every figure again and shows it now, without waiting for the
    // next folded refresh.
    void refresh();

signals:
    // Every refresh of the figures ends with this.
    void refreshed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    QWidget *buildStrip(QWidget *parent);
    QWidget *buildBody(QWidget *parent);
    void placeCard();
    void refreshExpanded();
    void refreshCountdown();
    void toggleExpanded();

    SessionStore &store_;
    BrainConsole &console_;
    Theme theme_;
    ThemeInks inks_;
    CoalescedRefresh *refresher_;

    QWidget *card_ = nullptr;
    RunningBorder *border_ = nullptr;
    QWidget *strip_ = nullptr;
    RunningDot *statusDot_ = nullptr;
    QLabel *statusLabel_ = nullptr;
    QLabel *remaining_ = nullptr;
    QLabel *terminals_ = nullptr;
    QLabel *done_ = nullptr;
    QWidget *collapsedDivider_ = nullptr;
    QWidget *banner_ = nullptr;
    ElidingLabel *statusLine_ = nullptr;
    QAbstractButton *summarySwitch_ = nullptr;
    QAbstractButton *stopButton_ = nullptr;
    QAbstractButton *expandButton_ = nullptr;
    QAbstractButton *dismissBanner_ = nullptr;
    QWidget *bodyDivider_ = nullptr;
    QWidget *body_ = nullptr;
    SheetMetricsGrid *metrics_ = nullptr;
    ModelAllocationPanel *allocation_ = nullptr;
    QLabel *passLabel_ = nullptr;
    ElidingLabel *actionsStatus_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    std::vector<SheetTerminalRow *> rowWidgets_;
};

} // namespace korvane
