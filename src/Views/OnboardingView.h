#pragma once

#include "Services/ActionScheduler.h"
#include "Services/CLIProvider.h"
#include "Views/SoftShadow.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QList>
#include <QWidget>

#include <optional>

class QVBoxLayout;
class QHBoxLayout;

namespace korvane {

class SessionStore;
class SheetButton;
class StepCapsules;

// The first-run overlay: three slides on what the product does, then the
// agent check, which lists the agent tools found on this machine, says which
// one will drive the brain, and offers their installation guides. Return
// goes on ("Next", then "Get started" or "Continue without AI"), Escape
// skips to the check or goes back from it. Finishing records that the first
// run is done, hides the overlay and arms the coach marks; "Set up an
// agent" finishes into the agent-tool setup panel. Clicks on the dimmed
// window around the card do nothing.
class OnboardingView : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kSlideCount = 3;
    static constexpr int kCardWidth = 470;
    static constexpr qreal kCardRadius = 20;
    // How long "Check again" stays disabled, and how long a copied hint
    // keeps its checkmark.
    static constexpr double kRecheckSeconds = 1.2;
    static constexpr double kCopiedSeconds = 1.6;
    // The spring that carries one step into the next.
    static constexpr double kStepResponse = 0.35;
    static constexpr double kStepDamping = 0.825;

    OnboardingView(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);
    ~OnboardingView() override;

    // The tool that will drive the brain: Claude Code when installed, else
    // the first installed tool; nothing when none is.
    static std::optional<CLIDetection> brainPick(const QList<CLIDetection> &detections);
    // The sentence under the check's title.
    static QString readinessBlurb(const QList<CLIDetection> &detections);

    // Where the delays run; the event loop unless a test gives its own
    // clock, which must outlive the view.
    void setScheduler(ActionScheduler &scheduler) { scheduler_ = &scheduler; }

    // 0 to 2: a slide; kSlideCount: the agent check.
    int step() const { return step_; }
    bool isRefreshing() const { return refreshing_; }
    std::optional<QString> copiedHint() const { return copiedHint_; }

    void setTheme(const Theme &theme) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void showStep();
    void buildSlide();
    void buildGate();
    QWidget *buildAgentRow(const CLIDetection &detection, QWidget *parent);
    void buildFooter();
    void goTo(int step);
    void primary();
    void escape();
    void finish();
    void finishIntoSetup();
    void recheck();
    void copyHint(const CLIProvider &provider);

    SessionStore &store_;
    Theme theme_;
    ThemeInks inks_;
    TimerActionScheduler defaultScheduler_{this};
    ActionScheduler *scheduler_ = &defaultScheduler_;
    int step_ = 0;
    bool refreshing_ = false;
    bool rechecked_ = false;
    std::optional<QString> copiedHint_;

    QWidget *card_ = nullptr;
    CachedSoftShadow cardShadow_{kCardRadius, QColor::fromRgbF(0, 0, 0, 0.35f), 60, {0, 10}};
    StepCapsules *dots_ = nullptr;
    QWidget *stepContent_ = nullptr;
    QVBoxLayout *content_ = nullptr;
    QHBoxLayout *footer_ = nullptr;
};

} // namespace korvane
