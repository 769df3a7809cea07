/*
 * Guides a user through another application's window: it lists windows, follows the chosen one,
 * asks an agent tool for tips and carries out a click the user confirmed. A pass reads the
 * window's accessibility tree first and turns to a screenshot when that gives nothing. Work
 * outside this class goes through the functions in platform_, and late answers count only while
 * coachGeneration_, the target and the active state still match. Published values change through
 * setters that emit signals. Confirmed clicks end in an accessibility press or in posted mouse
 * events, the latter once the window is on top at the point.
 */
#include "Services/VazazManager.h"

#include "Services/AXTreeReader.h"
#include "Services/ActionScheduler.h"
#include "Services/ClickSynthesizer.h"
#include "Services/GridOverlay.h"
#include "Services/MouseEventPoster.h"
#include "Services/ProcessRunner.h"
#include "Services/RuntimeDirectory.h"
#include "Services/WindowCapture.h"
#include "Services/X11Connection.h"

#include <QCoreApplication>
#include <QFile>
#include <QFuture>
#include <QPointer>
#include <QSet>

#include <cmath>
#include <limits>
#include <utility>

namespace korvane {

namespace {

using PhaseKind = VazazManager::Phase::Kind;

const QString kWindowClosed = QStringLiteral("That window just closed. Pick another.");
const QString kWindowLost = QStringLiteral("That window is no longer visible (closed or minimized).");
const QString kNoAgentTool = QStringLiteral("No AI CLI installed. Set one up first.");
const QString kCaptureFailed = QStringLiteral("Couldn't capture that window. It may be minimized or off-screen.");
const QString kUnreadable = QStringLiteral("The brain couldn't read that screen. Try again.");
const QString kControlMoved = QStringLiteral("That control moved. Re-run the coach and try again.");
const QString kOutOfView = QStringLiteral("That window moved out of view. Re-attach and try again.");
// %1: the agent tool's name.
const QString kNoReadOnlyTool =
    QStringLiteral("%1 can't be held to only reading the screenshot, so this window can't be coached from one.");
const QString kCovered = QStringLiteral(
    "Another window covers that spot, so nothing was clicked. Bring the window to the front and try again.");
const QString kNoAccessibility =
    QStringLiteral("This app's controls can't be pressed right now: its accessibility connection is gone.");
const QString kSpotChanged =
    QStringLiteral("That spot changed since you confirmed it, so nothing was clicked. Re-run the coach and try again.");
const QString kSpotUnseen =
    QStringLiteral("That spot can't be shown, so nothing was clicked. Re-run the coach and try again.");

// Waits for the old process to end, then starts the program again. The
// process id and the path arrive as the shell's own arguments ($1, $2), so
// no character of either can change the command.
const QString kRelaunchScript = QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\"");

// Covers the time between asking for a pass and its answer. coachNow refuses to begin a second
// pass during it, and cancelCoaching does nothing outside it.
bool isBusy(const VazazManager::Phase &phase) {
    return phase.kind == PhaseKind::capturing || phase.kind == PhaseKind::coaching;
}

QPointF centreOf(const QRectF &frame) {
    return frame.center();
}

// The words of a name, case-folded: runs of letters and digits.
QSet<QString> wordsOf(const QString &text) {
    QSet<QString> words;
    QString word;
    for (const QChar c : text.toCaseFolded()) {
        if (c.isLetterOrNumber()) {
            word.append(c);
        } else if (!word.isEmpty()) {
            // The exchange stores the finished word and empties the buffer in one step, so further
            // separators add nothing. "Save As…" gives "save" and "as".
            words.insert(std::exchange(word, QString()));
        }
    }
    if (!word.isEmpty()) {
        words.insert(word);
    }
    return words;
}

// The proposed action under the element's name and role; none when the
// model's label shares no word with that name.
std::optional<ClickAction> namedAfterElement(const ClickAction &proposed, const AXElementRecord &element) {
    const QString name = CapturableWindow::sanitizeLabel(element.label, 60);
    // "Click Save" passes for an element named "Save" through the shared word, while "OK" fails
    // for "Cancel". A name without letters or digits has no words, so an action on such an element
    // is dropped.
    if (!wordsOf(proposed.label).intersects(wordsOf(name))) {
        return std::nullopt;
    }
    // The user is shown the element's own name instead of the model's wording, such as "Save
    // (button)"; the other fields of the action stay as proposed.
    ClickAction shown = proposed;
    const QString role = CapturableWindow::sanitizeLabel(element.role, 30);
    shown.label = role.isEmpty() ? name : name + QStringLiteral(" (") + role + u')';
    return shown;
}

// The front-most ordinary application window that holds the point.
std::optional<quint32> applicationWindowAt(QPointF point) {
    const std::optional<QList<WindowListEntry>> list = WindowCapture::onScreenWindowList();
    // Without a list no window is reported, which equals no window id, so a waiting click is not
    // posted on a guess.
    if (!list) {
        return std::nullopt;
    }
    for (const WindowListEntry &entry : *list) {
        // The first match wins, so the result depends on the list running from front to back.
        // Entries without a number or bounds are skipped.
        if (entry.layer == 0 && entry.number && entry.bounds && entry.bounds->contains(point)) {
            return entry.number;
        }
    }
    return std::nullopt;
}

} // namespace

VazazManager::VazazManager(QObject *parent) : VazazManager(Platform{}, nullptr, parent) {}

// Each function left empty in `platform` gets its real implementation, so a caller can replace
// single ones and keep the rest. A scheduler passed in is used without being owned; a null one is
// replaced by a timer scheduler that belongs to this object.
VazazManager::VazazManager(Platform platform, ActionScheduler *scheduler, QObject *parent)
    : QObject(parent), engine_(QStringLiteral("Vazaz")), platform_(std::move(platform)), scheduler_(scheduler) {
    if (!scheduler_) {
        ownScheduler_ = std::make_unique<TimerActionScheduler>(this);
        scheduler_ = ownScheduler_.get();
    }
    Platform &p = platform_;
    if (!p.windows) {
        p.windows = [] {
            // A window list that can't be read counts as empty, so the picker shows no windows.
            return WindowCapture::parseWindowList(
                WindowCapture::onScreenWindowList().value_or(QList<WindowListEntry>()),
                qint32(QCoreApplication::applicationPid()));
        };
    }
    if (!p.currentFrame) {
        p.currentFrame = &WindowCapture::currentFrame;
    }
    if (!p.capture) {
        p.capture = &WindowCapture::capture;
    }
    if (!p.looksLikeRealCapture) {
        p.looksLikeRealCapture = &WindowCapture::looksLikeRealCapture;
    }
    if (!p.annotate) {
        p.annotate = &GridOverlay::annotate;
    }
    // The reader owns a thread: made on the first pass, not with the hub.
    if (!p.snapshot) {
        p.snapshot = [this](qint32 pid, QObject *receiver, std::function<void(std::optional<AXSnapshot>)> done) {
            if (!reader_) {
                reader_ = std::make_unique<AXTreeReader>();
            }
            reader_->snapshot(pid, receiver, std::move(done));
        };
    }
    if (!p.press) {
        p.press = [this](int index, const AXSnapshot &snapshot, QObject *receiver,
                         std::function<void(AXPressResult)> done) {
            if (!reader_) {
                reader_ = std::make_unique<AXTreeReader>();
            }
            reader_->press(index, snapshot, receiver, std::move(done));
        };
    }
    if (!p.engineAvailable) {
        p.engineAvailable = [this] { return engine_.isAvailable(); };
    }
    if (!p.coachViaTree) {
        p.coachViaTree = [this](const QString &tree, const QString &app, const QString &context) {
            return engine_.coachViaTree(tree, app, context);
        };
    }
    if (!p.coachViaScreenshot) {
        p.coachViaScreenshot = [this](const QString &image, const QString &app, const QString &context) {
            return engine_.coach(image, app, context);
        };
    }
    if (!p.raiseWindow) {
        p.raiseWindow = &x11::activateWindow;
    }
    if (!p.windowAt) {
        p.windowAt = &applicationWindowAt;
    }
    if (!p.poster) {
        p.poster = std::make_shared<XTestMouseEventPoster>();
    }
    if (!p.shotFolder) {
        p.shotFolder = &runtimeDirectory;
    }
    if (!p.executablePath) {
        p.executablePath = &QCoreApplication::applicationFilePath;
    }
    if (!p.startDetached) {
        p.startDetached = [](const QString &program, const QStringList &arguments) {
            ProcessRequest request;
            request.program = program;
            request.arguments = arguments;
            // The runner's result is negated: this function reports true when the runner returns
            // an empty or false value.
            return !ProcessRunner::startDetached(request);
        };
    }
    if (!p.quitApplication) {
        p.quitApplication = &QCoreApplication::quit;
    }
}

VazazManager::~VazazManager() {
    // Both timers end with their numbers; files of a pass are left to the
    // private folder's own cleanup when the hub goes without stop().
    pickerTimer_ = 0;
    trackTimer_ = 0;
}

bool VazazManager::engineAvailable() const {
    return platform_.engineAvailable();
}

// The marker is optional: both places that call it test it first, and an empty function turns it
// off.
void VazazManager::setMarker(std::function<void(QPointF)> flash) {
    marker_ = std::move(flash);
}

// --- Published values --------------------------------------------------------

void VazazManager::setActive(bool active) {
    // The picker timer is not updated here. setPhase does that, so a change of the active state
    // has to be followed by a setPhase call, as in start() and stop().
    active_ = active;
    emit activeChanged(active_);
    emit changed();
}

void VazazManager::setPhase(const Phase &phase) {
    phase_ = phase;
    // Has to come after phase_ is stored, because it reads the new phase to decide whether the
    // picker list keeps refreshing.
    syncPickerRefresh();
    emit changed();
}

void VazazManager::setQuestion(const QString &question) {
    question_ = question;
    emit changed();
}

void VazazManager::setResult(const std::optional<CoachingResult> &result) {
    result_ = result;
    if (!result_) {
        // The capture belongs to the answer read off it.
        passImage_ = QImage();
    }
    emit changed();
}

void VazazManager::setPendingAction(const std::optional<ClickAction> &action) {
    pendingAction_ = action;
    // Only an action without a tree index gets a preview, cut from the capture of the current
    // pass. The preview is made when the action is requested, so it holds what the user looks at
    // while deciding.
    pendingPreview_ = action && !action->axIndex ? previewFor(*action) : std::nullopt;
    emit changed();
}

void VazazManager::setWindows(const QList<CapturableWindow> &windows) {
    windows_ = windows;
    emit changed();
}

void VazazManager::setTarget(const std::optional<CapturableWindow> &target) {
    target_ = target;
    emit changed();
}

void VazazManager::setTargetFrame(const std::optional<QRectF> &frame) {
    targetFrame_ = frame;
    // Listeners to the frame alone are told before the general signal goes out.
    emit targetFrameChanged(targetFrame_);
    emit changed();
}

void VazazManager::setLastShotPath(const std::optional<QString> &path) {
    lastShotPath_ = path;
    emit changed();
}

// --- Timers --------------------------------------------------------------------

void VazazManager::refreshWindows() {
    setWindows(platform_.windows());
    // X11 has no screen-recording gate.
    needsPermission_ = false;
}

void VazazManager::syncPickerRefresh() {
    if (active_ && phase_.kind == PhaseKind::pickingWindow) {
        // A number other than 0 means a refresh loop is running, and it is kept, so repeated calls
        // never start a second one. Setting 0 is all it takes to end the loop: its next call finds
        // a different number.
        if (pickerTimer_ == 0) {
            pickerTimer_ = ++nextTimer_;
            schedulePickerTick(pickerTimer_);
        }
    } else {
        pickerTimer_ = 0;
    }
}

// The scheduler runs a call once, so each tick books the next. If the picker closes and opens
// again within one wait, loop 1 wakes to find the number 2 and ends, leaving only the new loop.
// The guarded pointer covers a scheduler that outlives this object.
void VazazManager::schedulePickerTick(int timer) {
    QPointer<VazazManager> self(this);
    scheduler_->runAfter(kPickerRefreshSeconds, [self, timer] {
        if (!self || self->pickerTimer_ != timer) {
            return;
        }
        if (self->active_ && self->phase_.kind == PhaseKind::pickingWindow) {
            self->refreshWindows();
        }
        // Checked again because refreshing emits signals, and a listener may have closed the
        // picker or begun a new loop in the meantime.
        if (self->pickerTimer_ == timer) {
            self->schedulePickerTick(timer);
        }
    });
}

void VazazManager::startTracking() {
    // A new number retires any earlier tracking loop, so attaching to another window needs no
    // stopTracking call first.
    trackTimer_ = ++nextTimer_;
    missedFrameTicks_ = 0;
    scheduleTrackTick(trackTimer_);
}

void VazazManager::stopTracking() {
    trackTimer_ = 0;
}

void VazazManager::scheduleTrackTick(int timer) {
    QPointer<VazazManager> self(this);
    scheduler_->runAfter(kTrackingSeconds, [self, timer] {
        if (!self || self->trackTimer_ != timer) {
            return;
        }
        self->tickTrack();
        if (self->trackTimer_ == timer) {
            self->scheduleTrackTick(timer);
        }
    });
}

void VazazManager::tickTrack() {
    if (!target_) {
        return;
    }
    const std::optional<QRectF> frame = platform_.currentFrame(target_->id);
    if (!frame) {
        // Only misses in a row count, since a found frame sets the counter back to 0; a brief gap
        // does not lose the window. When the window is given up, raising the generation also
        // discards the answer of a pass under way, and stopTracking keeps the calling loop from
        // booking another tick.
        if (++missedFrameTicks_ >= kMissedTicksToLoseWindow) {
            ++coachGeneration_;
            setPhase(Phase::error(kWindowLost));
            stopTracking();
            setTarget(std::nullopt);
        }
        return;
    }
    missedFrameTicks_ = 0;
    // A window that stays put emits nothing, although it is looked up on every tick.
    if (targetFrame_ != frame) {
        setTargetFrame(frame);
    }
}

// --- The flow ------------------------------------------------------------------

void VazazManager::start() {
    // Has to come before setPhase, which starts the picker loop only while active. The window list
    // is filled before the phase changes, so the picker opens with windows in it.
    setActive(true);
    ++coachGeneration_;
    stopTracking();
    setResult(std::nullopt);
    setQuestion(QString());
    setTarget(std::nullopt);
    refreshWindows();
    setPhase({PhaseKind::pickingWindow, QString()});
}

void VazazManager::stop() {
    // Clearing the active state first keeps the setPhase call at the end from starting the picker
    // loop again. The raised generation makes answers still on their way come to nothing.
    setActive(false);
    ++coachGeneration_;
    stopTracking();
    pickerTimer_ = 0;
    cleanupShots();
    setTarget(std::nullopt);
    setResult(std::nullopt);
    setQuestion(QString());
    setPhase({PhaseKind::pickingWindow, QString()});
}

void VazazManager::attach(const CapturableWindow &window) {
    // The list may be a few seconds old, so the window is looked up again before anything changes.
    // If it is gone, the previous target stays as it was and the list is renewed here, because the
    // error phase ends the automatic refresh.
    const std::optional<QRectF> frame = platform_.currentFrame(window.id);
    if (!frame) {
        refreshWindows();
        setPhase(Phase::error(kWindowClosed));
        return;
    }
    setTarget(window);
    setTargetFrame(frame);
    setResult(std::nullopt);
    setQuestion(QString());
    // An answer for the previously attached window must not appear under the new one.
    ++coachGeneration_;
    setPhase({PhaseKind::ready, QString()});
    startTracking();
}

void VazazManager::detach() {
    // Unlike stop(), this leaves the hub active, so the setPhase call below starts the picker loop
    // again.
    ++coachGeneration_;
    stopTracking();
    setTarget(std::nullopt);
    setResult(std::nullopt);
    setQuestion(QString());
    setPhase({PhaseKind::pickingWindow, QString()});
    refreshWindows();
}

void VazazManager::cancelCoaching() {
    if (!isBusy(phase_)) {
        return;
    }
    // The request itself is not stopped; its answer fails the generation check when it arrives and
    // is dropped.
    ++coachGeneration_;
    setPhase({target_ ? PhaseKind::ready : PhaseKind::pickingWindow, QString()});
}

// Each asynchronous step of a pass or a click asks this before it touches any state. The
// generation alone doesn't cover everything, so the active flag and the target are compared as
// well.
bool VazazManager::passStillCurrent(int generation, quint32 windowID) const {
    return active_ && coachGeneration_ == generation && target_ && target_->id == windowID;
}

void VazazManager::coachNow() {
    if (!target_ || isBusy(phase_)) {
        return;
    }
    if (!engineAvailable()) {
        setPhase(Phase::error(kNoAgentTool));
        return;
    }
    // The tree is read first. Reading waits on the other application, so it
    // is asked for asynchronously, and the pass already counts as working on
    // the window; an application whose tree cannot be read is coached from
    // a screenshot.
    const int generation = ++coachGeneration_;
    const quint32 windowID = target_->id;
    setPhase({PhaseKind::coaching, QString()});
    platform_.snapshot(target_->ownerPID, this, [this, generation, windowID](std::optional<AXSnapshot> snapshot) {
        if (!passStillCurrent(generation, windowID)) {
            return;
        }
        if (snapshot) {
            coachViaTree(*snapshot);
        } else {
            coachViaScreenshot();
        }
    });
}

void VazazManager::coachViaTree(const AXSnapshot &snapshot) {
    if (!target_) {
        return;
    }
    axSnapshot_ = snapshot;
    passImage_ = QImage();
    setPhase({PhaseKind::coaching, QString()});
    // Raised a second time within the same pass: if coachNow took 5, this takes 6, and a further
    // callback carrying 5 is ignored.
    const int generation = ++coachGeneration_;
    const quint32 windowID = target_->id;
    platform_.coachViaTree(snapshot.treeText, target_->ownerName, question_)
        .then(this, [this, generation, windowID](const std::optional<CoachingResult> &answer) {
            if (!passStillCurrent(generation, windowID)) {
                return;
            }
            if (answer) {
                CoachingResult shown = *answer;
                QList<ClickAction> vetted;
                // Without a snapshot no action can be matched to an element, so the list stays
                // empty and only the rest of the answer is shown.
                if (axSnapshot_) {
                    for (const ClickAction &action : std::as_const(shown.actions)) {
                        if (const std::optional<ClickAction> kept = vettedTreeAction(action, *axSnapshot_)) {
                            vetted.append(*kept);
                        }
                    }
                }
                shown.actions = vetted;
                // This answer did not come from a picture, so a path left from an earlier pass
                // must not be shown with it.
                setLastShotPath(std::nullopt);
                setResult(shown);
                setPhase({PhaseKind::showingTips, QString()});
                return;
            }
            // No answer from the tree is not yet an error: the same question is put again with a
            // screenshot.
            axSnapshot_.reset();
            coachViaScreenshot();
        });
}

void VazazManager::coachViaScreenshot() {
    if (!target_) {
        return;
    }
    axSnapshot_.reset();
    // The agent opens the screenshot with its tools; pixels and a title any
    // program can draw must not reach a tool that can do more than read.
    if (const std::shared_ptr<ClaudeRunner> &runner = engine_.claude();
        !runner || !runner->provider().readOnlyToolArgs) {
        setPhase(
            Phase::error(kNoReadOnlyTool.arg(runner ? runner->provider().name : QStringLiteral("The agent tool"))));
        return;
    }
    setPhase({PhaseKind::capturing, QString()});
    const int generation = ++coachGeneration_;
    const quint32 windowID = target_->id;
    const QString appName = target_->ownerName;
    const QString context = question_;
    // Taken before the capture, with the last tracked frame as a substitute when the lookup fails.
    // Together with the image it later serves to find the pixels around a proposed click.
    const QSizeF windowSize = platform_.currentFrame(windowID).value_or(targetFrame_.value_or(QRectF())).size();
    // File names depend only on the window id, so a second pass on the same window writes to the
    // same paths. The old files have to go before the new paths are listed, or the cleanup would
    // delete those entries too.
    cleanupShots();

    const std::optional<QString> folder = platform_.shotFolder();
    if (!folder) {
        setPhase(Phase::error(kCaptureFailed));
        return;
    }
    const QString stem = *folder + QStringLiteral("/qz_vazaz_") + QString::number(windowID);
    const QString shot = stem + QStringLiteral(".png");
    const QString grid = stem + QStringLiteral("_grid.png");
    // Listed before anything is written, so files of a pass that is cancelled midway are still
    // removed by the next cleanup.
    tempShots_ << shot << grid;

    // Copies for the worker thread, which then needs nothing from this object while the capture
    // runs.
    const auto capture = platform_.capture;
    const auto looksReal = platform_.looksLikeRealCapture;
    const auto annotate = platform_.annotate;
    // The capture without its grid is kept: a click read off it is
    // confirmed on its pixels.
    struct Captured {
        std::optional<QString> path;
        QImage image;
    };
    QtFuture::makeReadyFuture()
        .then(QtFuture::Launch::Async,
              [capture, looksReal, annotate, windowID, shot, grid]() -> Captured {
                  if (!capture(windowID, shot)) {
                      return {};
                  }
                  // Read at once, before anything else can touch the file.
                  QImage image(shot);
                  if (image.isNull() || !looksReal(shot)) {
                      return {};
                  }
                  // When the grid can't be drawn, the plain capture goes to the agent instead. The
                  // image returned with it never carries the grid.
                  return {annotate(shot, grid) ? grid : shot, image};
              })
        .then(this, [this, generation, windowID, appName, context, windowSize](const Captured &captured) {
            // From here on the code runs in this object's thread again, so the members can be set
            // without a lock.
            if (!passStillCurrent(generation, windowID)) {
                return;
            }
            if (!captured.path) {
                setPhase(Phase::error(kCaptureFailed));
                return;
            }
            passImage_ = captured.image;
            passWindowSize_ = windowSize;
            setLastShotPath(captured.path);
            setPhase({PhaseKind::coaching, QString()});
            platform_.coachViaScreenshot(*captured.path, appName, context)
                .then(this, [this, generation, windowID](const std::optional<CoachingResult> &answer) {
                    if (!passStillCurrent(generation, windowID)) {
                        return;
                    }
                    if (!answer) {
                        setPhase(Phase::error(kUnreadable));
                        return;
                    }
                    showScreenshotAnswer(*answer, generation, windowID);
                });
        });
}

void VazazManager::showScreenshotAnswer(const CoachingResult &answer, int generation, quint32 windowID) {
    // Where the tree can be read, each point is looked up in it, so that
    // the panel names what is really there and a label that names another
    // control is dropped.
    platform_.snapshot(target_->ownerPID, this,
                       [this, answer, generation, windowID](std::optional<AXSnapshot> snapshot) {
                           if (!passStillCurrent(generation, windowID)) {
                               return;
                           }
                           CoachingResult shown = answer;
                           const std::optional<QRectF> frame = platform_.currentFrame(windowID);
                           // Both are needed to place a proposed point on an element. If either is
                           // missing, the actions are shown as the model gave them, and a click on
                           // one still has to pass the pixel comparison after it is confirmed.
                           if (snapshot && frame) {
                               QList<ClickAction> vetted;
                               for (const ClickAction &action : std::as_const(answer.actions)) {
                                   if (const auto kept = vettedPositionAction(action, *snapshot, *frame)) {
                                       vetted.append(*kept);
                                   }
                               }
                               shown.actions = vetted;
                           }
                           setResult(shown);
                           setPhase({PhaseKind::showingTips, QString()});
                       });
}

void VazazManager::cleanupShots() {
    // The image goes together with the files, so this must not be called between storing a capture
    // and showing its answer. A file that was never written makes remove fail, which has no effect
    // here.
    passImage_ = QImage();
    for (const QString &path : std::as_const(tempShots_)) {
        QFile::remove(path);
    }
    tempShots_.clear();
}

// --- Clicks --------------------------------------------------------------------

void VazazManager::requestAction(const ClickAction &action) {
    // X11 has no accessibility gate.
    needsAccessibility_ = false;
    setPendingAction(action);
}

void VazazManager::confirmPendingAction() {
    // Copied first, because clearing the pending action also clears its preview. Clearing it
    // before acting means a second confirmation finds nothing and can't click twice.
    const std::optional<ClickAction> action = pendingAction_;
    const std::optional<ClickPreview> seen = pendingPreview_;
    const std::optional<CapturableWindow> target = target_;
    setPendingAction(std::nullopt);
    if (!action || !target) {
        return;
    }
    if (action->axIndex && axSnapshot_) {
        clickAtRecordedElement(*action, *axSnapshot_, static_cast<int>(*action->axIndex));
        return;
    }
    // A click read off a screenshot goes only where the user saw the pixels.
    if (!seen) {
        // An action that carries a tree index also ends here when the tree is gone, because no
        // preview was made for it.
        setPhase(Phase::error(kSpotUnseen));
        return;
    }
    const std::optional<QRectF> frame = platform_.currentFrame(target->id);
    if (!frame) {
        setPhase(Phase::error(kOutOfView));
        return;
    }
    // The position is worked out on the frame as it is now, so a window moved since the capture is
    // still hit at the same relative place.
    const QPointF point = ClickSynthesizer::screenPoint(action->normX, action->normY, *frame, kClickVerticalBias);
    // The spot is kept relative to the window: a point at (350, 260) in a window whose corner is
    // at (100, 200) is stored as (250, 60). That lets a later capture of the window alone be
    // compared at the same place.
    syntheticClick(*action, point, SeenSpot{*seen, point - frame->topLeft(), frame->size()});
}

std::optional<ClickPreview> VazazManager::previewFor(const ClickAction &action) const {
    // The window is placed at the origin, so the point comes out in window coordinates. It uses
    // the same vertical bias as the click, which keeps the preview centred on what would be
    // clicked.
    const QPointF inWindow = ClickSynthesizer::screenPoint(action.normX, action.normY,
                                                           QRectF(QPointF(0, 0), passWindowSize_), kClickVerticalBias);
    return ClickPreview::around(passImage_, passWindowSize_, inWindow);
}

void VazazManager::clickAtRecordedElement(const ClickAction &action, const AXSnapshot &snapshot, int index) {
    // An index without an element gives an empty record and so no frame; the press is still tried,
    // only the marker is left out.
    const std::optional<QRectF> recorded = snapshot.elements.value(index).frame;
    const int generation = coachGeneration_;
    const quint32 windowID = target_->id;
    platform_.press(index, snapshot, this, [this, action, recorded, generation, windowID](AXPressResult result) {
        if (!passStillCurrent(generation, windowID)) {
            return;
        }
        switch (result.kind) {
        case AXPressResult::Kind::pressed:
            // A press through accessibility doesn't move the pointer, so the marker shows the user
            // where it happened.
            if (recorded && marker_) {
                marker_(centreOf(*recorded));
            }
            return;
        case AXPressResult::Kind::stale:
            // What the model named is not there any more: clicking where it
            // was could press something else.
            setPhase(Phase::error(kControlMoved));
            return;
        case AXPressResult::Kind::failed: {
            // The element is still the one shown to the model; a click goes
            // where it is now, as long as that is inside the coached window.
            const std::optional<QRectF> window = target_ ? platform_.currentFrame(target_->id) : std::nullopt;
            if (result.liveFrame && window && window->contains(centreOf(*result.liveFrame))) {
                // No seen spot is passed, because the element was found through the tree and not
                // from pixels; the click then skips the second capture.
                syntheticClick(action, centreOf(*result.liveFrame), std::nullopt);
            } else {
                setPhase(Phase::error(kControlMoved));
            }
            return;
        }
        case AXPressResult::Kind::notTrusted:
            // The accessibility bus went away. There is no permission to
            // ask for on X11; nothing is clicked, and the panel says so.
            setPhase(Phase::error(kNoAccessibility));
            return;
        }
    });
}

void VazazManager::syntheticClick(const ClickAction &action, QPointF point, const std::optional<SeenSpot> &seen) {
    // A point that is not a finite number, or is exactly the screen origin, is dropped without a
    // message, and the window is not raised for it.
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()) || point == QPointF(0, 0) || !target_) {
        return;
    }
    // The raise is only a request: the click waits until the window is on
    // top at its point, or it would land on whatever is there (often this
    // application's own panel).
    platform_.raiseWindow(target_->id);
    postWhenTargetOnTop(action, point, seen, coachGeneration_, target_->id, 0);
}

std::optional<ClickAction> VazazManager::vettedTreeAction(const ClickAction &proposed, const AXSnapshot &snapshot) {
    // The range is tested before the cast, which could otherwise turn a huge index into the number
    // of some other element.
    if (!proposed.axIndex || *proposed.axIndex < 0 || *proposed.axIndex > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    const auto element = snapshot.elements.constFind(static_cast<int>(*proposed.axIndex));
    if (element == snapshot.elements.constEnd()) {
        return std::nullopt;
    }
    return namedAfterElement(proposed, *element);
}

std::optional<ClickAction> VazazManager::vettedPositionAction(const ClickAction &proposed, const AXSnapshot &snapshot,
                                                              const QRectF &windowFrame) {
    const QPointF point =
        ClickSynthesizer::screenPoint(proposed.normX, proposed.normY, windowFrame, kClickVerticalBias);
    const AXElementRecord *under = nullptr;
    for (const AXElementRecord &element : snapshot.elements) {
        if (element.frame && element.frame->contains(point) &&
            (!under ||
             element.frame->width() * element.frame->height() < under->frame->width() * under->frame->height())) {
            under = &element;
        }
    }
    // Nothing in the tree covers the point, so there is no name to hold against the label and the
    // action passes unchanged.
    if (!under) {
        return proposed;
    }
    return namedAfterElement(proposed, *under);
}

void VazazManager::postWhenTargetOnTop(const ClickAction &action, QPointF point, const std::optional<SeenSpot> &seen,
                                       int generation, quint32 windowID, int checks) {
    // Asked at every round, because the user may stop, detach or begin a new pass while the click
    // is waiting.
    if (!passStillCurrent(generation, windowID)) {
        return;
    }
    if (platform_.windowAt(point) == windowID) {
        if (seen) {
            postIfSpotUnchanged(action, point, *seen, generation, windowID);
        } else {
            post(action, point);
        }
        return;
    }
    // The count starts at 0 and the window is looked up before this test, so there are
    // kRaiseChecks + 1 looks in all before the click is given up.
    if (checks >= kRaiseChecks) {
        setPhase(Phase::error(kCovered));
        return;
    }
    QPointer<VazazManager> self(this);
    scheduler_->runAfter(kRaiseCheckSeconds, [self, action, point, seen, generation, windowID, checks] {
        if (self) {
            self->postWhenTargetOnTop(action, point, seen, generation, windowID, checks + 1);
        }
    });
}

void VazazManager::postIfSpotUnchanged(const ClickAction &action, QPointF point, const SeenSpot &seen, int generation,
                                       quint32 windowID) {
    // The window is captured once more, now that it is on top: what the
    // point lands on must still be what the user saw when confirming.
    const std::optional<QString> folder = platform_.shotFolder();
    if (!folder) {
        setPhase(Phase::error(kSpotChanged));
        return;
    }
    const QString path =
        *folder + QStringLiteral("/qz_vazaz_") + QString::number(windowID) + QStringLiteral("_check.png");
    // A second click in the same pass uses the same path, which is listed only once; the file is
    // removed with the other shots.
    if (!tempShots_.contains(path)) {
        tempShots_ << path;
    }
    const auto capture = platform_.capture;
    QtFuture::makeReadyFuture()
        .then(QtFuture::Launch::Async,
              [capture, windowID, path] { return capture(windowID, path) ? QImage(path) : QImage(); })
        .then(this, [this, action, point, seen, generation, windowID](const QImage &now) {
            if (!passStillCurrent(generation, windowID)) {
                return;
            }
            // The size and point from the confirmation are used, not fresh ones, so both previews
            // are cut by the same measure and can be compared.
            const std::optional<ClickPreview> again = ClickPreview::around(now, seen.windowSize, seen.pointInWindow);
            if (!again || !seen.preview.stillShows(*again)) {
                setPhase(Phase::error(kSpotChanged));
                return;
            }
            // The capture took time in which another window may have come to the front, so the
            // order is checked once more right before the click.
            if (platform_.windowAt(point) != windowID) {
                setPhase(Phase::error(kCovered));
                return;
            }
            post(action, point);
        });
}

// Last step of the synthetic click, with or without the pixel comparison. The marker is shown
// before the events go out.
void VazazManager::post(const ClickAction &action, QPointF point) {
    if (marker_) {
        marker_(point);
    }
    ClickSynthesizer::postEvents(action, point, *platform_.poster);
}

void VazazManager::relaunchApp() {
    // After the script, the shell takes the next argument as its own name ($0), so the process id
    // becomes $1 and the path $2. The shell is started before quitting, since it has to be there
    // to wait for this process to end.
    platform_.startDetached(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), kRelaunchScript, QStringLiteral("korvane-relaunch"),
                             QString::number(QCoreApplication::applicationPid()), platform_.executablePath()});
    platform_.quitApplication();
}

} // namespace korvane
