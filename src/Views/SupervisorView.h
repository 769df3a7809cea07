#pragma once

#include "Models/SupervisorSchedule.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <utility>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace korvane {

class BusyIndicator;
class CoalescedRefresh;
class SessionStore;
class Supervisor;

// The manual supervisor's panel: creates the one supervisor, edits its goal,
// schedule and attached terminals in place (every edit is written to the
// model at once; there is no form state), starts and stops it and shows the
// progress of its passes. Closing the panel leaves a run going.
class SupervisorView : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 620;

    // The defaults a kind starts from whenever it is chosen.
    static constexpr double kDefaultCadence = 15;
    static constexpr double kDefaultInterval = 300;

    // The bounds and step of the seconds stepper of each kind.
    struct StepperRange {
        double min;
        double max;
        double step;
    };
    static StepperRange stepperRange(SupervisorSchedule::Kind kind);

    SupervisorView(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);
    ~SupervisorView() override;

    // The panel's own size; a window too short for it gets a shorter panel,
    // whose list scrolls.
    QSize sizeHint() const override { return {kWidth, kHeight}; }

    // Seconds as a short text: "59s", "1m", "1m 30s", "60m"; "0s" for a value
    // that is negative or not a number.
    static QString humanInterval(double seconds);
    // A progress of 0 to 100 cut to its whole part, then "%": "99%" for 99.9;
    // "0%" for a value that is negative or not a number.
    static QString percentText(double progress);
    // Whether Start would start: a goal with some text once white space and
    // line breaks are trimmed, and at least one terminal attached.
    static bool canStart(const Supervisor &supervisor);
    // The schedule a stepper of `kind` writes for the seconds `value`,
    // clamped to the stepper's bounds.
    static SupervisorSchedule steppedSchedule(SupervisorSchedule::Kind kind, double value);

    void setTheme(const Theme &theme) override;

private:
    void build();
    QWidget *buildHeader();
    QWidget *buildEmptyState();
    QWidget *buildEditor();
    QWidget *buildGoalSection(QWidget *parent);
    QWidget *buildScheduleSection(QWidget *parent);
    QWidget *buildAttachSection(QWidget *parent);
    QWidget *buildStatusSection(QWidget *parent);
    // A section's column, headed by its title beside a symbol.
    std::pair<QWidget *, QVBoxLayout *> headedSection(const QString &title, const QString &symbol, QWidget *parent);
    void newSupervisor();
    void followSupervisor();
    void refresh();
    void refreshAttachRows(const Supervisor &sup);
    void refreshStatusRows(const Supervisor &sup);
    // The overall progress in green once complete.
    void paintProgress(const Supervisor &sup);

    SessionStore &store_;
    Theme theme_;
    ThemeInks inks_;
    CoalescedRefresh *coalesced_;
    QPointer<Supervisor> followed_;

    QWidget *runningMark_ = nullptr;
    QLabel *passLabel_ = nullptr;
    QWidget *emptyState_ = nullptr;
    QWidget *editor_ = nullptr;
    QPlainTextEdit *goalField_ = nullptr;
    QButtonGroup *kindGroup_ = nullptr;
    QLabel *everyLabel_ = nullptr;
    QSpinBox *stepper_ = nullptr;
    QLabel *nextLabel_ = nullptr;
    QVBoxLayout *attachRows_ = nullptr;
    QWidget *statusSection_ = nullptr;
    QLabel *statusSummary_ = nullptr;
    QLabel *statusPercent_ = nullptr;
    QProgressBar *statusBar_ = nullptr;
    QVBoxLayout *statusRows_ = nullptr;
    QPushButton *startButton_ = nullptr;
    QPushButton *stopButton_ = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace korvane
