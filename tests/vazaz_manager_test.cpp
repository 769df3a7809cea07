/*
 * Checks the coaching controller, first as it is built by default and then over a platform played
 * by the test. The fake platform's callbacks read its fields when they are called, so a test
 * steers a running controller by changing a field. Model answers wait as promises until the test
 * completes them, tree and press answers arrive through the event loop, and timers move with the
 * manual clock. A typical test attaches a window, starts a pass, waits for the model call to
 * appear, answers it, and then reads the phase, the result, the markers and the posted events.
 */
#include "Services/CLIProvider.h"
#include "Services/ClaudeRunner.h"
#include "Services/ClickSynthesizer.h"
#include "Services/MouseEventPoster.h"
#include "Services/RuntimeDirectory.h"
#include "Services/VazazManager.h"
#include "Services/WindowCapture.h"
#include "support/ManualScheduler.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/RecordingPoster.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFuture>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <limits>
#include <map>
#include <memory>
#include <sys/stat.h>

using namespace korvane;

namespace {

TEST(VazazManager, StartsInactiveWithItsOwnEngine) {
    VazazManager vazaz;
    EXPECT_FALSE(vazaz.active());
    EXPECT_EQ(vazaz.engine().featureLabel(), QStringLiteral("Vazaz"));
    // A fatal check, because the next two lines dereference the runner.
    ASSERT_TRUE(vazaz.engine().claude());
    EXPECT_EQ(vazaz.engine().claude()->featureLabel(), QStringLiteral("Vazaz"));
    EXPECT_EQ(vazaz.engine().claude()->provider().id, CLIProvider::defaultProvider().id);
}

TEST(VazazManager, ANewRunnerKeepsTheCoachingLabel) {
    VazazManager vazaz;
    const CLIProvider &provider = CLIProvider::defaultProvider();
    // No label is passed here, so the one read back at the end has to come from handing the runner
    // to the engine. The path names no program, and nothing in the test runs it.
    auto runner = std::make_shared<ClaudeRunner>(provider, QStringLiteral("/nonexistent/agent"));
    vazaz.engine().setClaude(runner);
    EXPECT_EQ(vazaz.engine().claude(), runner);
    EXPECT_EQ(runner->featureLabel(), QStringLiteral("Vazaz"));
}

// The floating panel shows itself on every start: each assignment of
// `active` is announced, also one that changes nothing.
TEST(VazazManager, StartAndStopAnnounceEveryAssignment) {
    VazazManager vazaz;
    QSignalSpy changes(&vazaz, &VazazManager::activeChanged);
    vazaz.start();
    vazaz.start();
    EXPECT_TRUE(vazaz.active());
    vazaz.stop();
    vazaz.stop();
    EXPECT_FALSE(vazaz.active());
    // Two starts and two stops give four signals. Entry 1 is the second start and entry 3 the
    // second stop, the two calls that change nothing. The count is fatal because a shorter list
    // could not be indexed.
    ASSERT_EQ(changes.count(), 4);
    EXPECT_EQ(changes[1][0].toBool(), true);
    EXPECT_EQ(changes[3][0].toBool(), false);
}

} // namespace

// Away from X11 (here the offscreen platform, with no X server to reach)
// coaching has no windows to work with: nothing is listed, framed, captured
// or clicked.
TEST(VazazManager, WindowsAreUnavailableOffX11) {
    // With the xcb platform the refusals below would prove nothing, so the test ends here in that
    // case.
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    test::ScopedEnvironment environment;
    environment.unset("DISPLAY");
    // A real, shown widget gives a window id that Qt itself knows, so a refusal below comes from
    // the missing X server and not from a made-up id.
    QWidget own;
    own.setGeometry(0, 0, 600, 400);
    own.show();
    EXPECT_FALSE(WindowCapture::onScreenWindowList());
    EXPECT_FALSE(WindowCapture::currentFrame(static_cast<quint32>(own.winId())));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("shot.png"));
    EXPECT_FALSE(WindowCapture::capture(static_cast<quint32>(own.winId()), png));
    EXPECT_FALSE(QFile::exists(png));
    // Posting returns nothing to check. What counts is that the call comes back when there is no
    // display to post to.
    XTestMouseEventPoster poster;
    ClickSynthesizer::postEvents(ClickAction{QStringLiteral("OK"), 0.5, 0.5, ClickKind::click, std::nullopt},
                                 QPointF(10, 10), poster);
}

// --- The controller over a platform of the test's own ---------------------

namespace {

using Kind = VazazManager::Phase::Kind;
using Phase = VazazManager::Phase;

// Everything the controller reaches outside itself, played by the test: the
// window server, the capture, the tree reader and the model, whose answers
// the test gives when it chooses.
struct FakeCoachingPlatform {
    // Read at each refresh, so a change made here shows up in the picker when its timer next
    // fires.
    QList<CapturableWindow> windows;
    // A missing id and an id mapped to no value mean the same to the controller: the window has no
    // frame. Tests assign std::nullopt to make a window vanish.
    std::map<quint32, std::optional<QRectF>> frames;
    // When false, the capture reports failure and writes no file, unlike `looksReal`, which
    // rejects a file that was written.
    bool captureWorks = true;
    // What the window shows; a capture is a quarter of its size.
    QColor shown = Qt::darkCyan;
    bool looksReal = true;
    bool engineAvailable = true;
    // None: the tree cannot be read.
    std::optional<AXSnapshot> snapshot;
    // Copied when a press is made, so it has to be set before the pending action is confirmed.
    AXPressResult pressResult;
    QList<int> pressed;
    QList<quint32> raised;
    // The window on top at any point of the screen.
    std::optional<quint32> windowUnder;
    // One promise for each tree request, in order, so index 1 belongs to the second pass of a
    // test. The controller holds the matching future, and nothing is answered until the test
    // completes the promise.
    QList<std::shared_ptr<QPromise<std::optional<CoachingResult>>>> treeCalls;
    QList<std::shared_ptr<QPromise<std::optional<CoachingResult>>>> imageCalls;
    // Runs parallel to `imageCalls`: entry n is the file that was handed to call n.
    QStringList imagePaths;
    std::shared_ptr<test::RecordingPoster> poster = std::make_shared<test::RecordingPoster>();
    QTemporaryDir folder;

    // Opens a request that stays unanswered. The promise is started so that its future counts as
    // running, and it is kept in the list because destroying an unfinished QPromise cancels its
    // future, which the controller would then see as an ended request.
    static QFuture<std::optional<CoachingResult>>
    pending(QList<std::shared_ptr<QPromise<std::optional<CoachingResult>>>> &calls) {
        auto promise = std::make_shared<QPromise<std::optional<CoachingResult>>>();
        promise->start();
        calls.append(promise);
        return promise->future();
    }

    // Builds the callbacks over this object. They hold a bare `this`, so a controller may call
    // them only while the fake exists. Fields left unset here, such as `annotate`, keep whatever
    // the Platform type gives them.
    VazazManager::Platform platform() {
        VazazManager::Platform p;
        p.windows = [this] { return windows; };
        p.currentFrame = [this](quint32 id) {
            const auto found = frames.find(id);
            return found == frames.end() ? std::nullopt : found->second;
        };
        p.capture = [this](quint32 id, const QString &path) {
            const auto frame = frames.find(id);
            if (!captureWorks || frame == frames.end() || !frame->second) {
                return false;
            }
            // The editor's 800 by 600 frame gives an image of 200 by 150, so one image pixel
            // covers four screen points each way. Code that took image pixels for screen points
            // would cut its preview in the wrong place.
            QImage image(frame->second->size().toSize() / 4, QImage::Format_RGB32);
            image.fill(shown);
            return image.save(path, "PNG");
        };
        p.looksLikeRealCapture = [this](const QString &) { return looksReal; };
        // The answer is copied now and delivered later through the event loop, so changing
        // `snapshot` afterwards does not alter a read under way. Qt drops the delivery if the
        // receiver is destroyed first.
        p.snapshot = [this](qint32, QObject *receiver, std::function<void(std::optional<AXSnapshot>)> done) {
            QMetaObject::invokeMethod(
                receiver, [done, answer = snapshot] { done(answer); }, Qt::QueuedConnection);
        };
        // The index is recorded at once while the result is queued, so a test can see that a press
        // was asked for before its outcome is handled.
        p.press = [this](int index, const AXSnapshot &, QObject *receiver, std::function<void(AXPressResult)> done) {
            pressed.append(index);
            QMetaObject::invokeMethod(
                receiver, [done, answer = pressResult] { done(answer); }, Qt::QueuedConnection);
        };
        p.engineAvailable = [this] { return engineAvailable; };
        p.coachViaTree = [this](const QString &, const QString &, const QString &) { return pending(treeCalls); };
        p.coachViaScreenshot = [this](const QString &path, const QString &, const QString &) {
            imagePaths.append(path);
            return pending(imageCalls);
        };
        // Raising is recorded and has no effect on `windowUnder`. A window that a test covers
        // therefore stays covered however often it is raised.
        p.raiseWindow = [this](quint32 id) { raised.append(id); };
        p.windowAt = [this](QPointF) { return windowUnder; };
        p.poster = poster;
        p.shotFolder = [this] { return std::optional<QString>(folder.path()); };
        return p;
    }
};

// Completes one waiting request. The result has to go in before the promise is finished, since a
// finished QPromise accepts no more results. An empty optional is still a delivered result: it
// means that the model had nothing to say.
void answer(const std::shared_ptr<QPromise<std::optional<CoachingResult>>> &promise,
            const std::optional<CoachingResult> &result) {
    promise->addResult(result);
    promise->finish();
}

// Carries no actions, so tests that need a click hand their own to `requestAction` after the tips
// are shown.
CoachingResult someAdvice(const QString &headline = QStringLiteral("Save the file")) {
    return {headline, {QStringLiteral("Open the File menu"), QStringLiteral("Pick Save")}, QString(), {}};
}

// One button, with index 0 in the tree text, in the record and as the map key. Its frame has its
// centre at (100 + 80 / 2, 100 + 30 / 2) = (140, 115), the marker expected when the button is
// pressed through the tree.
AXSnapshot formSnapshot() {
    AXSnapshot snapshot;
    snapshot.pid = 4242;
    snapshot.treeText = QStringLiteral("[0] Button \"Save\"");
    AXElementRecord save;
    save.index = 0;
    save.role = QStringLiteral("Button");
    save.label = QStringLiteral("Save");
    save.frame = QRectF(100, 100, 80, 30);
    snapshot.elements.insert(0, save);
    return snapshot;
}

// The id 77 comes back in the image file names. The frame listed here differs from the live one
// given in `SetUp`, so a test can tell which of the two the controller used.
const CapturableWindow kEditor{77, QStringLiteral("Editor"), QStringLiteral("notes.txt"), 4242, QRectF(0, 0, 800, 600)};
const CapturableWindow kViewer{78, QStringLiteral("Viewer"), QString(), 4343, QRectF(0, 0, 640, 480)};

// Each test drives `vazaz` through its public calls and the world through `fake`. Two things have
// to be moved by hand: queued answers need the event loop, through `reach` or `settle`, and timers
// need `clock`.
class VazazControllerTest : public ::testing::Test {
protected:
    // Also called by the table tests at the start of each row, to get a new fake and a new
    // controller. That is why the recorded lists are cleared here. The clock is not reset, so a
    // row that needs time has to count from `clock.now()`.
    void SetUp() override {
        fake = std::make_unique<FakeCoachingPlatform>();
        phases.clear();
        markers.clear();
        fake->windows = {kEditor, kViewer};
        fake->frames[kEditor.id] = QRectF(100, 50, 800, 600);
        fake->frames[kViewer.id] = QRectF(300, 300, 640, 480);
        fake->windowUnder = kEditor.id;
        vazaz = std::make_unique<VazazManager>(fake->platform(), &clock);
        vazaz->setMarker([this](QPointF point) { markers.append(point); });
        // Keeps the sequence of distinct phases. The signal may come again while the phase is the
        // same, and comparing with the last entry keeps such repeats out, so a test can compare
        // the whole list.
        QObject::connect(vazaz.get(), &VazazManager::changed, [this] {
            if (phases.isEmpty() || phases.last() != vazaz->phase()) {
                phases.append(vazaz->phase());
            }
        });
    }

    // The fatal check leaves this helper and not the calling test, which goes on after a failure
    // here.
    void startAttached() {
        vazaz->start();
        vazaz->attach(kEditor);
        ASSERT_EQ(vazaz->phase().kind, Kind::ready);
    }

    // Runs queued deliveries until the phase is `kind`.
    bool reach(Kind kind) {
        return test::waitUntil([&] { return vazaz->phase().kind == kind; }, 5000);
    }

    // Runs the event loop a little, so that anything queued is delivered.
    static void settle() {
        test::waitUntil([] { return false; }, 50);
    }

    std::unique_ptr<FakeCoachingPlatform> fake;
    test::ManualScheduler clock;
    // Declared after `fake` and `clock`, so at the end of a test it is destroyed before the two
    // objects it works with.
    std::unique_ptr<VazazManager> vazaz;
    QList<QPointF> markers;
    QList<Phase> phases;
};

TEST_F(VazazControllerTest, MovesThroughItsPhases) {
    EXPECT_FALSE(vazaz->active());
    EXPECT_FALSE(vazaz->pickerRefreshRunning());

    vazaz->start();
    EXPECT_TRUE(vazaz->active());
    // The default phase is the picker's and also the one left by `stop`, so the phase alone does
    // not tell whether coaching is on.
    EXPECT_EQ(vazaz->phase(), Phase{});
    EXPECT_EQ(vazaz->windows(), (QList<CapturableWindow>{kEditor, kViewer}));
    EXPECT_TRUE(vazaz->pickerRefreshRunning());
    // The list is asked for again every 1.5 s while picking.
    fake->windows = {kViewer};
    // Just before the period ends the old list of two is still shown. At 1.5 the refresh fires and
    // finds the viewer alone.
    clock.advanceTo(1.4);
    EXPECT_EQ(vazaz->windows().size(), 2);
    clock.advanceTo(1.5);
    EXPECT_EQ(vazaz->windows(), QList<CapturableWindow>{kViewer});

    // A window gone before it is picked.
    fake->frames[kEditor.id] = std::nullopt;
    // Attaching asks for the live frame first. Without one no target is set, and the error phase
    // also stops the picker's refresh.
    vazaz->attach(kEditor);
    EXPECT_EQ(vazaz->phase(), Phase::error(QStringLiteral("That window just closed. Pick another.")));
    EXPECT_FALSE(vazaz->target());
    EXPECT_FALSE(vazaz->pickerRefreshRunning());

    // A window can be attached straight from the error phase, without going back to the picker.
    vazaz->attach(kViewer);
    EXPECT_EQ(vazaz->phase().kind, Kind::ready);
    EXPECT_EQ(vazaz->target(), kViewer);
    // This is the live frame. The listed one starts at (0, 0).
    EXPECT_EQ(vazaz->targetFrame(), QRectF(300, 300, 640, 480));
    EXPECT_TRUE(vazaz->trackingRunning());

    vazaz->setQuestion(QStringLiteral("How do I zoom?"));
    fake->engineAvailable = false;
    // The check for a tool comes before the pass, so the controller goes straight to the error and
    // keeps its target. The next call can then succeed.
    vazaz->coachNow();
    EXPECT_EQ(vazaz->phase(), Phase::error(QStringLiteral("No AI CLI installed. Set one up first.")));
    fake->engineAvailable = true;

    // The phase changes inside the call, before the event loop has run. That is what makes the
    // second call below find a pass already going.
    vazaz->coachNow();
    EXPECT_EQ(vazaz->phase().kind, Kind::coaching);
    // Asking again while a pass runs does nothing.
    vazaz->coachNow();
    // The fake has no tree to read, so the pass goes on to the screenshot by itself. One request
    // shows that the repeated call added none.
    ASSERT_TRUE(test::waitUntil([&] { return fake->imageCalls.size() == 1; }));
    EXPECT_EQ(vazaz->phase().kind, Kind::coaching);
    answer(fake->imageCalls[0], someAdvice());
    ASSERT_TRUE(reach(Kind::showingTips));
    EXPECT_EQ(vazaz->result(), someAdvice());

    vazaz->detach();
    EXPECT_EQ(vazaz->phase(), Phase{});
    EXPECT_FALSE(vazaz->target());
    EXPECT_FALSE(vazaz->trackingRunning());
    EXPECT_TRUE(vazaz->pickerRefreshRunning());
    // Detaching drops the target but keeps its last frame, so a frame does not imply an attached
    // window.
    EXPECT_EQ(vazaz->targetFrame(), QRectF(300, 300, 640, 480));

    vazaz->stop();
    EXPECT_FALSE(vazaz->active());
    EXPECT_EQ(vazaz->phase(), Phase{});
    EXPECT_FALSE(vazaz->pickerRefreshRunning());
    EXPECT_FALSE(vazaz->trackingRunning());
    clock.advanceTo(10);
    EXPECT_EQ(clock.pendingCount(), 0u) << "a stopped controller keeps no timer going";
}

TEST_F(VazazControllerTest, CancelReturnsToTheAskViewOrThePicker) {
    startAttached();
    fake->captureWorks = true;
    vazaz->coachNow();
    ASSERT_TRUE(test::waitUntil([&] { return fake->imageCalls.size() == 1; }));
    // Cancels while the model still owes its answer. The promise stays open, and the phase has to
    // return to ready without it.
    vazaz->cancelCoaching();
    EXPECT_EQ(vazaz->phase().kind, Kind::ready);
    // Only a busy pass can be cancelled.
    vazaz->cancelCoaching();
    EXPECT_EQ(vazaz->phase().kind, Kind::ready);
}

TEST_F(VazazControllerTest, LateAnswersChangeNothing) {
    const struct {
        const char *name;
        // Run while the tree request is open, after the pass has begun and before its answer.
        std::function<void(VazazManager &)> interrupt;
        // Leaving the window altogether ends in the default phase. Cancelling, or moving to
        // another window, ends in ready because a target remains.
        Phase after;
    } rows[] = {
        {"stop", [](VazazManager &v) { v.stop(); }, Phase{}},
        {"detach", [](VazazManager &v) { v.detach(); }, Phase{}},
        {"cancel", [](VazazManager &v) { v.cancelCoaching(); }, Phase{Kind::ready, QString()}},
        {"another window", [](VazazManager &v) { v.attach(kViewer); }, Phase{Kind::ready, QString()}},
    };
    for (const auto &row : rows) {
        SetUp();
        fake->snapshot = formSnapshot();
        startAttached();
        vazaz->coachNow();
        ASSERT_TRUE(test::waitUntil([&] { return fake->treeCalls.size() == 1; })) << row.name;
        row.interrupt(*vazaz);
        answer(fake->treeCalls[0], someAdvice());
        // The late answer needs the event loop to reach the controller. Without this wait the
        // checks would pass before it had arrived.
        settle();
        EXPECT_EQ(vazaz->phase(), row.after) << row.name;
        EXPECT_FALSE(vazaz->result()) << row.name;
        EXPECT_TRUE(fake->imageCalls.isEmpty()) << row.name;
    }
}

TEST_F(VazazControllerTest, ATreePassWithoutAnAnswerGoesOnAsAScreenshotPass) {
    fake->snapshot = formSnapshot();
    startAttached();
    // Drops the phases of starting and attaching, so that the list compared below holds this pass
    // alone.
    phases.clear();
    vazaz->coachNow();
    ASSERT_TRUE(test::waitUntil([&] { return fake->treeCalls.size() == 1; }));
    EXPECT_FALSE(vazaz->lastShotPath());
    answer(fake->treeCalls[0], std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return fake->imageCalls.size() == 1; }));
    // The first coaching phase covers the tree read and the tree request. Capturing follows once
    // the tree gave nothing, and the second coaching phase is the wait for the screenshot's
    // answer.
    EXPECT_EQ(phases,
              (QList<Phase>{{Kind::coaching, QString()}, {Kind::capturing, QString()}, {Kind::coaching, QString()}}));
    // The file name is made from the window id, 77, and the model is given the grid version and
    // not the plain capture.
    const QString grid = fake->folder.filePath(QStringLiteral("qz_vazaz_77_grid.png"));
    EXPECT_EQ(fake->imagePaths, QStringList{grid});
    EXPECT_EQ(vazaz->lastShotPath(), grid);
    answer(fake->imageCalls[0], someAdvice());
    ASSERT_TRUE(reach(Kind::showingTips));

    // A tree answer clears the image path of an earlier pass.
    vazaz->coachNow();
    ASSERT_TRUE(test::waitUntil([&] { return fake->treeCalls.size() == 2; }));
    answer(fake->treeCalls[1], someAdvice(QStringLiteral("From the tree")));
    // Starting the second pass already left the tips phase, so this waits for the new answer and
    // cannot be satisfied by the old tips.
    ASSERT_TRUE(reach(Kind::showingTips));
    EXPECT_EQ(vazaz->result()->headline, QStringLiteral("From the tree"));
    EXPECT_FALSE(vazaz->lastShotPath());
}

TEST_F(VazazControllerTest, ScreenshotFailuresHaveTheirMessages) {
    const struct {
        const char *name;
        bool captureWorks;
        bool looksReal;
        bool modelAnswers;
        QString message;
    } rows[] = {
        {"capture fails", false, true, true,
         QStringLiteral("Couldn't capture that window. It may be minimized or off-screen.")},
        {"blank image", true, false, true,
         QStringLiteral("Couldn't capture that window. It may be minimized or off-screen.")},
        {"no answer", true, true, false, QStringLiteral("The brain couldn't read that screen. Try again.")},
    };
    for (const auto &row : rows) {
        SetUp();
        fake->captureWorks = row.captureWorks;
        fake->looksReal = row.looksReal;
        startAttached();
        vazaz->coachNow();
        // A failed or rejected capture ends the pass before the model is asked, so in those rows
        // there is no promise to answer.
        if (row.captureWorks && row.looksReal) {
            ASSERT_TRUE(test::waitUntil([&] { return fake->imageCalls.size() == 1; })) << row.name;
            answer(fake->imageCalls[0], std::nullopt);
        }
        ASSERT_TRUE(reach(Kind::error)) << row.name;
        EXPECT_EQ(vazaz->phase().message, row.message) << row.name;
        EXPECT_TRUE(fake->imageCalls.size() <= 1) << row.name;
    }
}

TEST_F(VazazControllerTest, AWindowIsLostOnlyAfterFiveMissedTicksInARow) {
    startAttached();
    QSignalSpy frames(vazaz.get(), &VazazManager::targetFrameChanged);
    double now = 0;
    const auto tick = [&] {
        // Steps are added to a running sum, and the tiny extra keeps a rounding error from leaving
        // the clock just short of the moment the timer is due.
        now += VazazManager::kTrackingSeconds;
        clock.advanceTo(now + 1e-9);
    };

    // An unchanged frame publishes nothing.
    tick();
    EXPECT_EQ(frames.count(), 0);

    fake->frames[kEditor.id] = std::nullopt;
    // Four misses leave the target in place. The frame found next resets the count and, being a
    // new position, is published once.
    for (int i = 0; i < 4; ++i) {
        tick();
    }
    EXPECT_EQ(vazaz->target(), kEditor);
    // A window shrunk under the minimum reports no frame, like a closed one;
    // a found frame resets the count.
    fake->frames[kEditor.id] = QRectF(500, 60, 800, 600);
    tick();
    EXPECT_EQ(vazaz->targetFrame(), QRectF(500, 60, 800, 600));
    EXPECT_EQ(frames.count(), 1);

    fake->frames[kEditor.id] = std::nullopt;
    // Eight ticks have now missed in all, but no five in a row, so the window is still held. The
    // next tick is the fifth of this run and ends it.
    for (int i = 0; i < 4; ++i) {
        tick();
    }
    EXPECT_EQ(vazaz->phase().kind, Kind::ready);
    tick();
    EXPECT_EQ(vazaz->phase(), Phase::error(QStringLiteral("That window is no longer visible (closed or minimized).")));
    EXPECT_FALSE(vazaz->target());
    EXPECT_EQ(vazaz->targetFrame(), QRectF(500, 60, 800, 600));
    EXPECT_FALSE(vazaz->trackingRunning());
}

TEST_F(VazazControllerTest, ConfirmedClicksAndThePendingActionOnEveryPath) {
    using Press = AXPressResult::Kind;
    // An action without an element index is a click at a fraction of the window. With an index it
    // goes to the recorded element, and the fractions are not what decides the place.
    const ClickAction atSave{QStringLiteral("Save"), 0.5, 0.5, ClickKind::click, std::nullopt};
    const ClickAction treeSave{QStringLiteral("Save"), 0, 0, ClickKind::doubleClick, 0};
    // The rows fit y = top + (fraction + 0.02) * height. With a frame at (0, 0), -0.02 gives 0, so
    // this action lands exactly on (0, 0), which the controller refuses as a place to click.
    const ClickAction atCorner{QStringLiteral("Corner"), 0, -0.02, ClickKind::click, std::nullopt};
    // The pass the action comes from: none, the tree, or a screenshot.
    enum class Pass { none, tree, screenshot };
    const QRectF frame(100, 50, 800, 600);
    const Phase tips{Kind::showingTips, QString()};
    const Phase moved = Phase::error(QStringLiteral("That control moved. Re-run the coach and try again."));
    const struct {
        const char *name;
        std::optional<ClickAction> action;
        bool attached;
        Pass pass;
        // The editor's frame when the click is confirmed. It is put in place after the pass, so
        // losing it spoils the click and not the attaching.
        std::optional<QRectF> frame;
        AXPressResult press;
        // The number of posted mouse events: three for a click and five for a double-click. It is
        // zero when the tree press itself does the work or the click is refused.
        int events;
        // For the position click in the frame (100, 50, 800, 600), x = 100 + 0.5 * 800 = 500 and y
        // = 50 + 0.52 * 600 = 362. A failed press with a live frame of (300, 200, 80, 30) falls
        // back to its centre, (340, 215). The frame at (950, 700) has its centre at (990, 715),
        // outside a window that ends at (900, 650), so nothing is clicked.
        QList<QPointF> markers;
        Phase phase;
        // Another window stays on top of the coached one.
        bool covered = false;
        // What the window shows by the time of the press.
        QColor shownAtPress = Qt::darkCyan;
    } rows[] = {
        {"nothing pending", std::nullopt, true, Pass::none, frame, {}, 0, {}, {Kind::ready, QString()}},
        {"no window", atSave, false, Pass::none, frame, {}, 0, {}, Phase{}},
        {"a position click", atSave, true, Pass::screenshot, frame, {}, 3, {QPointF(500, 362)}, tips},
        {"a position click without a capture to show",
         atSave,
         true,
         Pass::none,
         frame,
         {},
         0,
         {},
         Phase::error(
             QStringLiteral("That spot can't be shown, so nothing was clicked. Re-run the coach and try again."))},
        {"a position click whose spot changed before the press",
         atSave,
         true,
         Pass::screenshot,
         frame,
         {},
         0,
         {},
         Phase::error(QStringLiteral(
             "That spot changed since you confirmed it, so nothing was clicked. Re-run the coach and try again.")),
         false,
         Qt::darkRed},
        {"a position click on a window that stays covered",
         atSave,
         true,
         Pass::screenshot,
         frame,
         {},
         0,
         {},
         Phase::error(QStringLiteral("Another window covers that spot, so nothing was clicked. Bring the window to the "
                                     "front and try again.")),
         true},
        {"out of view",
         atSave,
         true,
         Pass::screenshot,
         std::nullopt,
         {},
         0,
         {},
         Phase::error(QStringLiteral("That window moved out of view. Re-attach and try again."))},
        {"a point at (0, 0)", atCorner, true, Pass::screenshot, QRectF(0, 0, 800, 600), {}, 0, {}, tips},
        {"pressed",
         treeSave,
         true,
         Pass::tree,
         frame,
         {Press::pressed, "AXPress", std::nullopt},
         0,
         {QPointF(140, 115)},
         tips},
        {"stale", treeSave, true, Pass::tree, frame, {Press::stale, QString(), std::nullopt}, 0, {}, moved},
        {"failed, at the live frame",
         treeSave,
         true,
         Pass::tree,
         frame,
         {Press::failed, QString(), QRectF(300, 200, 80, 30)},
         5,
         {QPointF(340, 215)},
         tips},
        {"failed, at a live frame outside the window",
         treeSave,
         true,
         Pass::tree,
         frame,
         {Press::failed, QString(), QRectF(950, 700, 80, 30)},
         0,
         {},
         moved},
        {"failed, a frame that is no point",
         treeSave,
         true,
         Pass::tree,
         frame,
         {Press::failed, QString(), QRectF(std::numeric_limits<double>::quiet_NaN(), 0, 10, 10)},
         0,
         {},
         moved},
        {"failed, no frame", treeSave, true, Pass::tree, frame, {Press::failed, QString(), std::nullopt}, 0, {}, moved},
        {"no accessibility bus",
         treeSave,
         true,
         Pass::tree,
         frame,
         {Press::notTrusted, QString(), std::nullopt},
         0,
         {},
         Phase::error(
             QStringLiteral("This app's controls can't be pressed right now: its accessibility connection is gone."))},
    };
    for (const auto &row : rows) {
        SetUp();
        vazaz->start();
        if (row.attached) {
            vazaz->attach(kEditor);
        }
        if (row.pass == Pass::tree) {
            fake->snapshot = formSnapshot();
            vazaz->coachNow();
            ASSERT_TRUE(test::waitUntil([&] { return fake->treeCalls.size() == 1; })) << row.name;
            answer(fake->treeCalls[0], someAdvice());
            ASSERT_TRUE(reach(Kind::showingTips)) << row.name;
        } else if (row.pass == Pass::screenshot) {
            vazaz->coachNow();
            ASSERT_TRUE(test::waitUntil([&] { return fake->imageCalls.size() == 1; })) << row.name;
            answer(fake->imageCalls[0], someAdvice());
            ASSERT_TRUE(reach(Kind::showingTips)) << row.name;
        }
        // The world changes only now, between the answer and the confirmation, as it could while a
        // user reads the tips.
        fake->frames[kEditor.id] = row.frame;
        fake->pressResult = row.press;
        fake->shown = row.shownAtPress;
        if (row.covered) {
            fake->windowUnder = kViewer.id;
        }
        if (row.action) {
            vazaz->requestAction(*row.action);
            EXPECT_EQ(vazaz->pendingAction(), row.action) << row.name;
            // Only a screenshot pass leaves an image to cut the preview from. A tree action has
            // none, and neither has an action without a pass before it.
            EXPECT_EQ(vazaz->pendingPreview().has_value(), row.pass == Pass::screenshot) << row.name;
            EXPECT_FALSE(vazaz->needsAccessibility());
        }
        // Both the action and its preview are cleared inside this call, before the press or click
        // is carried out, so confirming twice cannot repeat it.
        vazaz->confirmPendingAction();
        EXPECT_FALSE(vazaz->pendingAction()) << row.name;
        EXPECT_FALSE(vazaz->pendingPreview()) << row.name;
        if (row.pass == Pass::tree && row.action) {
            ASSERT_TRUE(test::waitUntil([&] { return !fake->pressed.isEmpty(); })) << row.name;
            EXPECT_EQ(fake->pressed, QList<int>{0}) << row.name;
        }
        // Queued press answers have to land before the clock moves: a timer started after the
        // advance would not fire in this test.
        settle();
        // Time for the raise to take effect, and for the check of the spot.
        clock.advanceTo(clock.now() + 1);
        // The outcome of the wait is not checked, since the separate expectations below tell which
        // value is wrong.
        test::waitUntil([&] { return fake->poster->events.size() >= row.events && vazaz->phase() == row.phase; }, 5000);
        EXPECT_EQ(fake->poster->events.size(), row.events) << row.name;
        EXPECT_EQ(markers, row.markers) << row.name;
        EXPECT_EQ(vazaz->phase(), row.phase) << row.name;
        // Raising comes before the checks for a covering window and for a changed spot, so those
        // two refusals also show one raise. Clicks refused earlier, such as one without a preview
        // or frame, raise nothing.
        EXPECT_EQ(fake->raised.size(), row.events > 0 || row.covered || row.shownAtPress != Qt::darkCyan ? 1 : 0)
            << row.name;
        // The marker has to show the very point that the mouse events go to.
        if (!row.markers.isEmpty() && row.events > 0) {
            EXPECT_EQ(fake->poster->events.first().point, row.markers.first()) << row.name;
        }
    }
}

// The panel names what a press reaches, and a model that names one control
// while pointing at another gets no click.
TEST_F(VazazControllerTest, TreeActionsShowTheRecordedElementAndSwapsAreDropped) {
    AXSnapshot snapshot = formSnapshot();
    AXElementRecord wipe;
    wipe.index = 1;
    wipe.role = QStringLiteral("Button");
    wipe.label = QStringLiteral("Delete everything");
    snapshot.elements.insert(1, wipe);
    fake->snapshot = snapshot;
    startAttached();
    vazaz->coachNow();
    ASSERT_TRUE(test::waitUntil([&] { return fake->treeCalls.size() == 1; }));
    CoachingResult advice = someAdvice();
    const struct {
        const char *name;
        ClickAction proposed;
        // The label the panel should show, made of the recorded name and role. None means that the
        // action is dropped.
        std::optional<QString> shown;
    } rows[] = {
        {"a paraphrase", {QStringLiteral("save BUTTON"), 0, 0, ClickKind::click, 0}, QStringLiteral("Save (Button)")},
        {"a swap", {QStringLiteral("Save"), 0, 0, ClickKind::click, 1}, std::nullopt},
        {"the very name",
         {QStringLiteral("Delete everything"), 0, 0, ClickKind::click, 1},
         QStringLiteral("Delete everything (Button)")},
        {"no such element", {QStringLiteral("Save"), 0, 0, ClickKind::click, 7}, std::nullopt},
    };
    QList<ClickAction> expected;
    for (const auto &row : rows) {
        advice.actions.append(row.proposed);
        if (row.shown) {
            // Vetting replaces the label alone. The position, the kind of click and the element
            // index stay as proposed.
            ClickAction kept = row.proposed;
            kept.label = *row.shown;
            expected.append(kept);
        }
        // The same rule is checked directly and, through the answer below, as part of a pass. Of
        // the four proposals the first and third are left, in their order.
        EXPECT_EQ(VazazManager::vettedTreeAction(row.proposed, snapshot).has_value(), row.shown.has_value())
            << row.name;
    }
    answer(fake->treeCalls[0], advice);
    ASSERT_TRUE(reach(Kind::showingTips));
    ASSERT_TRUE(vazaz->result());
    EXPECT_EQ(vazaz->result()->actions, expected);
}

TEST_F(VazazControllerTest, AToolThatCannotBeHeldToReadingCoachesNoScreenshot) {
    // The tool's identity is what matters here. The path is a harmless program, since the pass has
    // to be refused before the model is asked.
    vazaz->engine().setClaude(std::make_shared<ClaudeRunner>(CLIProvider::byID(u"codex"), QStringLiteral("/bin/true")));
    startAttached();
    vazaz->coachNow();
    ASSERT_TRUE(reach(Kind::error));
    EXPECT_EQ(vazaz->phase().message,
              QStringLiteral("Codex CLI can't be held to only reading the screenshot, so this window can't be coached "
                             "from one."));
    // Gives a request that was wrongly queued time to show up before its absence is checked.
    settle();
    EXPECT_TRUE(fake->imagePaths.isEmpty());
    EXPECT_TRUE(fake->imageCalls.isEmpty());
}

TEST_F(VazazControllerTest, PassImagesLiveInThePrivateFolderUntilTheNextPassOrStop) {
    // The real grid drawing, so the file is what the model would get.
    QTemporaryDir runtime;
    const std::optional<QString> folder = privateDirectoryAt(runtime.filePath(QStringLiteral("korvane")));
    ASSERT_TRUE(folder);
    VazazManager::Platform platform = fake->platform();
    platform.annotate = {};
    platform.shotFolder = [folder] { return folder; };
    // Replaces the controller made by `SetUp`. The marker and the phase recording were tied to
    // that one, so neither list fills in this test.
    vazaz = std::make_unique<VazazManager>(platform, &clock);

    startAttached();
    vazaz->coachNow();
    ASSERT_TRUE(test::waitUntil([&] { return fake->imageCalls.size() == 1; }));
    const QString shot = *folder + QStringLiteral("/qz_vazaz_77.png");
    const QString grid = *folder + QStringLiteral("/qz_vazaz_77_grid.png");
    EXPECT_EQ(vazaz->temporaryShots(), (QStringList{shot, grid}));
    EXPECT_EQ(vazaz->lastShotPath(), grid);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(grid).constData(), &info), 0);
    // Readable and writable by the owner alone. The mask leaves out the file type bits that
    // `st_mode` also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    answer(fake->imageCalls[0], someAdvice());
    ASSERT_TRUE(reach(Kind::showingTips));

    // The next pass starts by removing the last one's images.
    fake->captureWorks = false;
    vazaz->coachNow();
    ASSERT_TRUE(reach(Kind::error));
    EXPECT_FALSE(QFile::exists(grid));
    EXPECT_FALSE(QFile::exists(shot));

    fake->captureWorks = true;
    vazaz->coachNow();
    ASSERT_TRUE(test::waitUntil([&] { return fake->imageCalls.size() == 2; }));
    EXPECT_TRUE(QFile::exists(grid));
    // Stops while the second request is still open, so the clean-up does not depend on an answer.
    vazaz->stop();
    EXPECT_FALSE(QFile::exists(grid));
    EXPECT_FALSE(QFile::exists(shot));
    EXPECT_TRUE(vazaz->temporaryShots().isEmpty());
    // The path outlives the file: after a stop it can name an image that no longer exists.
    EXPECT_EQ(vazaz->lastShotPath(), grid);
}

TEST_F(VazazControllerTest, RelaunchStartsExactlyItsOwnExecutableOnceTheProcessHasGone) {
    QTemporaryDir dir;
    // A space, a quote, a dollar sign and backticks: a shell would change this path if it were
    // pasted into the text of a command.
    const QString program = dir.filePath(QStringLiteral("it's $HOME `id` here"));
    const QString ran = dir.filePath(QStringLiteral("ran"));
    // The script writes the path it was started by, without a line end, to a file beside itself,
    // so the file can be compared with `program` exactly.
    ASSERT_TRUE(test::writeExecutable(program, "#!/bin/sh\nprintf '%s' \"$0\" > \"$(dirname \"$0\")/ran\"\n"));

    // A process that has already ended stands for this one.
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(gone.waitForStarted(korvane::test::scaledDeadline(30000)));
    // Read while the process object still reports it: QProcess gives 0 as the id once the process
    // has finished.
    const QString gonePid = QString::number(gone.processId());
    ASSERT_TRUE(gone.waitForFinished(korvane::test::scaledDeadline(30000)));

    int quits = 0;
    QString startedProgram;
    QStringList startedArguments;
    VazazManager::Platform platform = fake->platform();
    platform.executablePath = [program] { return program; };
    platform.startDetached = [&](const QString &p, const QStringList &arguments) {
        startedProgram = p;
        startedArguments = arguments;
        // Run as given, but waiting on the process that has ended.
        QStringList waited = arguments;
        // The last argument but one is the process to wait for. The real one is this test, which
        // cannot end while it runs the waiter, so the id of the finished process takes its place.
        // The waiter is run to its end here, which means the record file exists when `relaunchApp`
        // returns.
        waited[waited.size() - 2] = gonePid;
        QProcess::execute(p, waited);
        return true;
    };
    platform.quitApplication = [&] { ++quits; };
    VazazManager relauncher(platform, &clock);
    relauncher.relaunchApp();

    EXPECT_EQ(quits, 1);
    EXPECT_EQ(startedProgram, QStringLiteral("/bin/sh"));
    ASSERT_GE(startedArguments.size(), 2);
    EXPECT_EQ(startedArguments.last(), program);
    EXPECT_EQ(startedArguments[startedArguments.size() - 2], QString::number(QCoreApplication::applicationPid()));
    // The path must travel as an argument of its own and not inside the shell's command text,
    // where its special characters would be interpreted.
    EXPECT_FALSE(startedArguments[1].contains(program));
    QFile record(ran);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(record.readAll()), program);

    // A waiter that cannot start still ends the application.
    platform.startDetached = [](const QString &, const QStringList &) { return false; };
    VazazManager failing(platform, &clock);
    failing.relaunchApp();
    // The counter is shared by both controllers, so 2 means one quit from each.
    EXPECT_EQ(quits, 2);
}

} // namespace
