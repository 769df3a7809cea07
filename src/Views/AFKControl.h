#pragma once

#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace korvane {

class AFKBrainInfoCard;
class AFKBrainPicker;
class AFKIntakeView;
class AnchoredPopover;
class CoalescedRefresh;
class ElidingLabel;
class SessionStore;
class VitalsLine;

// The SUPERVISOR card at the top of the sidebar: which agent tool drives the
// brain (with a picker and a short explanation in popovers), and either the
// button that opens the intake form or, while a run is on, a pill with the
// heartbeat and the pass count that opens the run's status sheet. It keeps
// only its two popover flags; the intake popover follows the hub's flag.
class AFKControl : public QWidget, public Themed {
    Q_OBJECT
public:
    AFKControl(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);
    ~AFKControl() override;

    void setTheme(const Theme &theme) override;
    const Theme &theme() const { return theme_; }

    // "Set up CLI" unless the active terminal's brain can start its tool.
    static QString brainTitle(SessionStore &store);
    // "Supervising · pass N".
    static QString runningText(int passCount);

    bool showBrainInfo() const;
    bool showBrainPicker() const;

    // The parts, for the window's tests and tools.
    QAbstractButton *infoButton() const { return infoButton_; }
    QAbstractButton *brainButton() const { return brainButton_; }
    QAbstractButton *startButton() const { return startButton_; }
    QAbstractButton *runningPill() const { return runningPill_; }
    ElidingLabel *brainTitleLabel() const { return brainTitle_; }
    ElidingLabel *brainSubtitleLabel() const { return brainSubtitle_; }
    ElidingLabel *runningLabel() const { return runningLabel_; }
    VitalsLine *vitals() const { return vitals_; }
    AnchoredPopover *intakePopover() const { return intakePopover_; }
    // Each is null while its popover is closed.
    AFKBrainPicker *brainPicker() const;
    AFKBrainInfoCard *brainInfoCard() const;
    AFKIntakeView *intake() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    void refresh();
    void syncIntake();
    void toggleBrainInfo();
    void toggleBrainPicker();
    // Where the intake opens while the sidebar, and so its button, is off
    // screen: the stage's leading top corner.
    QPoint collapsedAnchor() const;

    SessionStore &store_;
    Theme theme_;
    ThemeInks inks_;
    // The run state the card's border was last drawn for.
    bool drawnRunning_ = false;
    CoalescedRefresh *hubRefresh_;
    QPointer<QWidget> body_;
    QAbstractButton *infoButton_ = nullptr;
    QAbstractButton *brainButton_ = nullptr;
    QAbstractButton *startButton_ = nullptr;
    QAbstractButton *runningPill_ = nullptr;
    ElidingLabel *brainTitle_ = nullptr;
    ElidingLabel *brainSubtitle_ = nullptr;
    ElidingLabel *runningLabel_ = nullptr;
    VitalsLine *vitals_ = nullptr;
    AnchoredPopover *infoPopover_;
    AnchoredPopover *pickerPopover_;
    AnchoredPopover *intakePopover_;
};

} // namespace korvane
