#pragma once

#include "Services/AXSnapshot.h"
#include "Services/CapturableWindow.h"
#include "Services/ClickAction.h"
#include "Services/ClickPreview.h"
#include "Services/CoachingResult.h"
#include "Services/GoalEngine.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class ActionScheduler;
class AXTreeReader;
class MouseEventPoster;

// The window-coaching controller: the user picks another application's
// window, asks for coaching, and the model answers from the window's
// accessibility tree or from a gridded screenshot with a headline, steps, a
// tip and proposed clicks; a proposed click is performed only once the user
// confirms it. It is created inactive with its own goal engine, whose calls
// are logged as "Vazaz"; construction starts no timer and touches no window.
//
// Every change of a published value is announced, even an assignment of the
// value it already had (the floating panel shows itself on each `start()`).
class VazazManager : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { pickingWindow, ready, capturing, coaching, showingTips, error };
        Kind kind = Kind::pickingWindow;
        QString message; // only for an error

        static Phase error(const QString &message) { return {Kind::error, message}; }
        bool operator==(const Phase &) const = default;
    };

    // What the controller reaches outside itself. Each member has a working
    // default on X11; tests put fakes in their place.
    struct Platform {
        // The windows a user may pick, largest first.
        std::function<QList<CapturableWindow>()> windows;
        std::function<std::optional<QRectF>(quint32 windowID)> currentFrame;
        // Capture, blank check and grid; these run off the main thread.
        std::function<bool(quint32 windowID, const QString &path)> capture;
        std::function<bool(const QString &path)> looksLikeRealCapture;
        std::function<bool(const QString &source, const QString &destination)> annotate;
        // The accessibility tree of the application with that process id, and
        // presses of its recorded elements; answers come back on the main
        // thread through `receiver`.
        std::function<void(qint32 pid, QObject *receiver, std::function<void(std::optional<AXSnapshot>)> done)>
            snapshot;
        std::function<void(int index, const AXSnapshot &snapshot, QObject *receiver,
                           std::function<void(AXPressResult)> done)>
            press;
        // The model; by default the controller's own engine.
        std::function<bool()> engineAvailable;
        std::function<QFuture<std::optional<CoachingResult>>(const QString &treeText, const QString &appName,
                                                             const QString &context)>
            coachViaTree;
        std::function<QFuture<std::optional<CoachingResult>>(const QString &imagePath, const QString &appName,
                                                             const QString &context)>
            coachViaScreenshot;
        // Brings the coached window to the front before a synthetic click.
        std::function<void(quint32 windowID)> raiseWindow;
        // The application window on top at a point of the screen; none when
        // no window is there or the window server cannot say.
        std::function<std::optional<quint32>(QPointF point)> windowAt;
        // Where synthetic mouse events go.
        std::shared_ptr<MouseEventPoster> poster;
        // The folder for the screenshots of a pass; none when there is no
        // private folder to put them in.
        std::function<std::optional<QString>()> shotFolder;
        // The application's own executable, and the start of the waiter that
        // reopens it once this process has gone: the program and its
        // separate arguments.
        std::function<QString()> executablePath;
        std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
        std::function<void()> quitApplication;
    };

    static constexpr double kPickerRefreshSeconds = 1.5;
    static constexpr double kTrackingSeconds = 0.4;
    static constexpr int kMissedTicksToLoseWindow = 5;
    static constexpr double kClickVerticalBias = 0.02;
    // After a raise, how long and how often a click waits for the target
    // to be the window under its point.
    static constexpr double kRaiseCheckSeconds = 0.1;
    static constexpr int kRaiseChecks = 5;

    // A tree action as the panel shows it and the press performs it: its
    // label becomes the name and role of the element recorded at its index.
    // None when there is no such element, or when the model's label shares
    // no word (case-folded) with the element's name, so that a paraphrase
    // passes and a swap does not.
    static std::optional<ClickAction> vettedTreeAction(const ClickAction &proposed, const AXSnapshot &snapshot);
    // A screenshot action where the window's tree is readable: the element
    // recorded at its point (the smallest whose frame holds it) gives it its
    // name and role, and a label that shares no word with that name makes
    // it none. Unchanged when no recorded element holds the point.
    // `windowFrame` is where the window is on the screen.
    static std::optional<ClickAction> vettedPositionAction(const ClickAction &proposed, const AXSnapshot &snapshot,
                                                           const QRectF &windowFrame);

    // With the X11 platform and the event loop's clock.
    explicit VazazManager(QObject *parent = nullptr);
    // With the given platform (missing members take their defaults) and
    // clock (nullptr: the event loop's); the clock must outlive the
    // controller.
    VazazManager(Platform platform, ActionScheduler *scheduler, QObject *parent = nullptr);
    ~VazazManager() override;

    // Made with the controller and never replaced; the hub gives it a new
    // runner when the user picks another agent tool.
    GoalEngine &engine() { return engine_; }
    const GoalEngine &engine() const { return engine_; }
    bool engineAvailable() const;

    // Where the marker flashes at a click: the window layer sets it, so the
    // controller stays free of widgets; nothing is shown until then.
    void setMarker(std::function<void(QPointF globalPoint)> flash);

    // Published state.
    bool active() const { return active_; }
    const Phase &phase() const { return phase_; }
    const QList<CapturableWindow> &windows() const { return windows_; }
    const std::optional<CapturableWindow> &target() const { return target_; }
    // Last known frame of the attached window (points, top-left origin);
    // never reset to none once set.
    const std::optional<QRectF> &targetFrame() const { return targetFrame_; }
    const QString &question() const { return question_; }
    const std::optional<CoachingResult> &result() const { return result_; }
    const std::optional<QString> &lastShotPath() const { return lastShotPath_; }
    // X11 has no screen-recording or accessibility gate: both stay false.
    bool needsPermission() const { return needsPermission_; }
    bool needsAccessibility() const { return needsAccessibility_; }
    const std::optional<ClickAction> &pendingAction() const { return pendingAction_; }
    // For a pending click read off a screenshot: the pixels it will land on,
    // from the capture the answer was read off; none for a click through
    // the tree, and none when that capture cannot show the spot (such a
    // click is not performed).
    const std::optional<ClickPreview> &pendingPreview() const { return pendingPreview_; }

    // What the panel writes itself.
    void setPhase(const Phase &phase);
    void setQuestion(const QString &question);
    void setResult(const std::optional<CoachingResult> &result);
    void setPendingAction(const std::optional<ClickAction> &action);
    void setWindows(const QList<CapturableWindow> &windows);

    // The screenshots of the current pass, still on disk.
    const QStringList &temporaryShots() const { return tempShots_; }
    bool pickerRefreshRunning() const { return pickerTimer_ != 0; }
    bool trackingRunning() const { return trackTimer_ != 0; }

    void start();
    void stop();
    void attach(const CapturableWindow &window);
    void detach();
    void cancelCoaching();
    void coachNow();
    void requestAction(const ClickAction &action);
    void confirmPendingAction();
    // Reopens the application once this process has ended, then quits.
    void relaunchApp();
    // The window list asked for again now (the picker's refresh button).
    void refreshWindows();

signals:
    // Each announces an assignment; `changed` follows every one of them.
    void activeChanged(bool active);
    void targetFrameChanged(std::optional<QRectF> frame);
    void changed();

private:
    void setActive(bool active);
    void setTarget(const std::optional<CapturableWindow> &target);
    void setTargetFrame(const std::optional<QRectF> &frame);
    void setLastShotPath(const std::optional<QString> &path);
    void syncPickerRefresh();
    void schedulePickerTick(int timer);
    void startTracking();
    void stopTracking();
    void scheduleTrackTick(int timer);
    void tickTrack();
    void cleanupShots();
    // A pass goes on only while this still holds.
    bool passStillCurrent(int generation, quint32 windowID) const;
    void coachViaTree(const AXSnapshot &snapshot);
    void coachViaScreenshot();
    void clickAtRecordedElement(const ClickAction &action, const AXSnapshot &snapshot, int index);
    // What the user saw of the spot a position click goes to, checked once
    // more just before the press.
    struct SeenSpot {
        ClickPreview preview;
        QPointF pointInWindow;
        QSizeF windowSize;
    };
    std::optional<ClickPreview> previewFor(const ClickAction &action) const;
    void showScreenshotAnswer(const CoachingResult &answer, int generation, quint32 windowID);
    void syntheticClick(const ClickAction &action, QPointF point, const std::optional<SeenSpot> &seen);
    void postWhenTargetOnTop(const ClickAction &action, QPointF point, const std::optional<SeenSpot> &seen,
                             int generation, quint32 windowID, int checks);
    void postIfSpotUnchanged(const ClickAction &action, QPointF point, const SeenSpot &seen, int generation,
                             quint32 windowID);
    void post(const ClickAction &action, QPointF point);

    GoalEngine engine_;
    Platform platform_;
    std::unique_ptr<ActionScheduler> ownScheduler_;
    ActionScheduler *scheduler_ = nullptr;
    std::unique_ptr<AXTreeReader> reader_;
    std::function<void(QPointF)> marker_;

    bool active_ = false;
    Phase phase_;
    QList<CapturableWindow> windows_;
    std::optional<CapturableWindow> target_;
    std::optional<QRectF> targetFrame_;
    QString question_;
    std::optional<CoachingResult> result_;
    std::optional<QString> lastShotPath_;
    bool needsPermission_ = false;
    bool needsAccessibility_ = false;
    std::optional<ClickAction> pendingAction_;
    std::optional<ClickPreview> pendingPreview_;

    // A timer runs while its number is the current one; 0 is none.
    int pickerTimer_ = 0;
    int trackTimer_ = 0;
    int nextTimer_ = 0;
    QStringList tempShots_;
    int missedFrameTicks_ = 0;
    int coachGeneration_ = 0;
    std::optional<AXSnapshot> axSnapshot_;
    // The capture the current screenshot answer was read off, and the size
    // of the window then (points).
    QImage passImage_;
    QSizeF passWindowSize_;
};

} // namespace korvane
