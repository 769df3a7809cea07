#pragma once

#include "Services/SequentialTaskPlan.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <utility>

namespace korvane {

// The state of autonomous ("AFK") mode: the instruction and time budget the
// user chose, whether a run is going and until when, the attached terminals
// with one record each, the run's status line and pass count, and the flags
// of the overlays that show the run. It holds no run logic: the autonomous
// run's operations change it, and the hub forwards its change notice.
class AFKMode : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString instruction READ instruction WRITE setInstruction NOTIFY changed)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY changed)
    Q_PROPERTY(bool isRunning READ isRunning WRITE setRunning NOTIFY changed)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY changed)
    Q_PROPERTY(int passCount READ passCount WRITE setPassCount NOTIFY changed)
    Q_PROPERTY(bool summaryVisible READ summaryVisible WRITE setSummaryVisible NOTIFY changed)
    Q_PROPERTY(bool bannerDismissed READ bannerDismissed WRITE setBannerDismissed NOTIFY changed)
    Q_PROPERTY(QString peekSummary READ peekSummary WRITE setPeekSummary NOTIFY changed)
    Q_PROPERTY(bool peekLoading READ peekLoading WRITE setPeekLoading NOTIFY changed)
    Q_PROPERTY(bool peekVisible READ peekVisible WRITE setPeekVisible NOTIFY changed)
public:
    // What the run knows of one attached terminal.
    struct TerminalAFKState {
        struct TestLine {
            QString name;
            bool passed = false;

            bool operator==(const TestLine &) const = default;
        };

        QString title;       // the terminal's title when the record was made
        QString instruction; // the work assigned to this terminal
        QString progress;    // latest one-line progress text
        std::optional<QString> blocker;
        int lastPass = 0; // pass that last judged the terminal; 0 before the first
        bool complete = false;
        bool supervising = false;
        QList<TestLine> tests;
        QString doneWhen; // definition of done of the current work; empty until set
        QString verdict;  // latest grading verdict on a done-claim
        int rejectedClaims = 0;
        QList<SequentialTaskPlan::Task> plan; // empty when the terminal has none

        bool operator==(const TerminalAFKState &) const = default;
    };

    // Time budgets the intake screen offers, in this order.
    static constexpr std::array<std::pair<const char *, double>, 4> presets{{
        {"15m", 900},
        {"30m", 1800},
        {"1h", 3600},
        {"2h", 7200},
    }};

    explicit AFKMode(QObject *parent = nullptr);

    // Countdown text for the seconds left: "m:ss" under an hour, else
    // "h:mm:ss"; "0:00" for anything not finite or not above zero.
    static QString formatRemaining(double seconds);

    // Whether a run with one overall instruction may start: a time budget
    // above zero, an instruction that is not blank, and a session to run in.
    static bool canStart(const QString &instruction, double duration, bool hasSession);

    QString instruction() const { return instruction_; }
    double duration() const { return duration_; }
    bool isRunning() const { return isRunning_; }
    // Invalid when no run is going.
    QDateTime endsAt() const { return endsAt_; }
    QSet<QUuid> attachedSessionIDs() const { return attachedSessionIDs_; }
    QHash<QUuid, TerminalAFKState> terminalStates() const { return terminalStates_; }
    QString status() const { return status_; }
    int passCount() const { return passCount_; }
    bool summaryVisible() const { return summaryVisible_; }
    bool bannerDismissed() const { return bannerDismissed_; }
    QString peekSummary() const { return peekSummary_; }
    bool peekLoading() const { return peekLoading_; }
    bool peekVisible() const { return peekVisible_; }
    // Invalid before the first peek summary.
    QDateTime peekAt() const { return peekAt_; }

    // Each setter announces a change only when the value differs.
    void setInstruction(const QString &value);
    void setDuration(double value);
    void setRunning(bool value);
    void setEndsAt(const QDateTime &value);
    void setAttachedSessionIDs(const QSet<QUuid> &value);
    void setTerminalStates(const QHash<QUuid, TerminalAFKState> &value);
    void setStatus(const QString &value);
    void setPassCount(int value);
    void setSummaryVisible(bool value);
    void setBannerDismissed(bool value);
    void setPeekSummary(const QString &value);
    void setPeekLoading(bool value);
    void setPeekVisible(bool value);
    void setPeekAt(const QDateTime &value);

signals:
    void changed();
    // Only the time left changed (the countdown ticked): the remaining-time
    // text redraws, nothing else.
    void remainingChanged();

private:
    template <typename T>
    void assign(T &field, const T &value);

    QString instruction_;
    double duration_ = 1800;
    bool isRunning_ = false;
    QDateTime endsAt_;
    QSet<QUuid> attachedSessionIDs_;
    QHash<QUuid, TerminalAFKState> terminalStates_;
    QString status_ = QStringLiteral("Idle");
    int passCount_ = 0;
    bool summaryVisible_ = false;
    bool bannerDismissed_ = false;
    QString peekSummary_;
    bool peekLoading_ = false;
    bool peekVisible_ = false;
    QDateTime peekAt_;
};

} // namespace korvane
