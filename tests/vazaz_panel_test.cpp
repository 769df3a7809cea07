// The coaching panel's card on the offscreen platform: what each coaching
// phase shows, the controls and what they call, and the click confirmation;
// the coaching itself is played by a controller over a platform of the
// test's own.
#include "Models/SessionStore.h"
#include "Services/VazazManager.h"
#include "Services/WindowCapture.h"
#include "Views/RootView.h"
#include "Views/VazazPanelController.h"
#include "Views/VazazPanelView.h"
#include "support/HubHome.h"
#include "support/ManualScheduler.h"
#include "support/QtPrinters.h"
#include "support/RecordingPoster.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFuture>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace korvane;
using test::waitUntil;

namespace {

using PhaseKind = VazazManager::Phase::Kind;

// The title is joined to the owner's name on the card, as "Editor: notes.txt". The viewer below
// has none, which covers the shorter form.
const CapturableWindow kEditor{77, QStringLiteral("Editor"), QStringLiteral("notes.txt"), 4242, QRectF(0, 0, 800, 600)};
const CapturableWindow kUntitled{78, QStringLiteral("Viewer"), QString(), 4343, QRectF(0, 0, 640, 480)};

// Collects the text of each label that would be visible if `root` were shown. It works on a card
// that is not on screen and leaves out hidden remains of an earlier card. Repeated texts stay in
// the list, so they can be counted.
QStringList panelLabelTexts(const QWidget *root) {
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->text().isEmpty() && label->isVisibleTo(root)) {
            texts << label->text();
        }
    }
    return texts;
}

// Returns object names and not captions, so the tables can tell buttons apart whatever text they
// carry.
QStringList buttonNames(const QWidget *root) {
    QStringList names;
    for (const QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(root)) {
            names << button->objectName();
        }
    }
    return names;
}

// Puts a real card over a real controller and replaces only what the controller reaches outside
// itself. Tests press the card's buttons and read the controller, or change the controller and
// read the card.
class VazazPanelTest : public ::testing::Test {
protected:
    // Called again by the phase table for each row, so that no row starts from the card or phase
    // of the one before.
    void SetUp() override {
        hub = home.launch();
        VazazManager::Platform platform;
        platform.windows = [this] { return windows; };
        // Each id has the same frame all the time, so attaching succeeds and a window is not lost
        // in these tests.
        platform.currentFrame = [](quint32) { return std::optional<QRectF>(QRectF(100, 100, 800, 600)); };
        // The tree can never be read, so each pass goes on to the screenshot. The queued answer
        // leaves the busy phase visible until the event loop runs.
        platform.snapshot = [](qint32, QObject *receiver, std::function<void(std::optional<AXSnapshot>)> done) {
            QMetaObject::invokeMethod(
                receiver, [done] { done(std::nullopt); }, Qt::QueuedConnection);
        };
        // A screenshot pass captures a plain window and gets `screenshotAnswer`.
        platform.capture = [](quint32, const QString &path) {
            QImage image(800, 600, QImage::Format_RGB32);
            // The same colour is looked for later in the click preview, to show that the preview
            // is cut from this capture.
            image.fill(QColor(40, 90, 200));
            return image.save(path, "PNG");
        };
        platform.looksLikeRealCapture = [](const QString &) { return true; };
        // Reports that no grid was drawn. The pass goes on all the same, as the tips reached by
        // `showScreenshotTips` show.
        platform.annotate = [](const QString &, const QString &) { return false; };
        platform.shotFolder = [this] { return std::optional<QString>(shots.path()); };
        platform.coachViaScreenshot = [this](const QString &, const QString &, const QString &) {
            // The answer is ready at once and is copied at the time of the call, so
            // `screenshotAnswer` has to be set before the pass starts.
            return QtFuture::makeReadyFuture(screenshotAnswer);
        };
        platform.engineAvailable = [this] { return engineAvailable; };
        platform.poster = poster;
        // The coached window is on top wherever a click goes.
        platform.windowAt = [](QPointF) { return std::optional<quint32>(kEditor.id); };
        manager = std::make_unique<VazazManager>(platform, &clock);
        // The card keeps working with the controller it is given, so the controller is made first.
        // The flag says that windows can be listed here.
        view = std::make_unique<VazazPanelView>(*manager, true, Theme(ColorScheme::light));
        view->show();
    }

    // Puts the tips up without a pass. No image is captured, so a position click offered by this
    // result has no spot to show. The result goes in before the phase that displays it.
    void showTips(const CoachingResult &result) {
        manager->start();
        manager->attach(kEditor);
        manager->setResult(result);
        manager->setPhase({PhaseKind::showingTips, QString()});
    }

    // The answer as a screenshot pass brings it.
    void showScreenshotTips(const CoachingResult &result) {
        manager->start();
        manager->attach(kEditor);
        screenshotAnswer = result;
        manager->coachNow();
        ASSERT_TRUE(waitUntil([&] { return manager->phase().kind == PhaseKind::showingTips; }));
    }

    // The button of that name on the card as it is now (parts of an earlier
    // card may still wait for deletion, hidden).
    QAbstractButton *button(const char *name) const { return shownChild<QAbstractButton>(name); }
    // Keeps the order in which the buttons are found, which the tests rely on when they take the
    // first or second row or action.
    QList<QPushButton *> buttons(const char *name) const {
        QList<QPushButton *> shown;
        for (QPushButton *found : view->findChildren<QPushButton *>(QString::fromLatin1(name))) {
            if (found->isVisibleTo(view.get())) {
                shown.append(found);
            }
        }
        return shown;
    }
    // Returns the first match that counts as visible within the card, or null. A null result is
    // also how tests check that something is gone.
    template <typename T>
    T *shownChild(const char *name) const {
        for (T *found : view->findChildren<T *>(QString::fromLatin1(name))) {
            if (found->isVisibleTo(view.get())) {
                return found;
            }
        }
        return nullptr;
    }

    test::HubHome home;
    std::unique_ptr<SessionStore> hub;
    test::ManualScheduler clock;
    QList<CapturableWindow> windows{kEditor, kUntitled};
    bool engineAvailable = true;
    QTemporaryDir shots;
    // Left empty, it plays a model that gave no answer.
    std::optional<CoachingResult> screenshotAnswer;
    std::shared_ptr<test::RecordingPoster> poster = std::make_shared<test::RecordingPoster>();
    std::unique_ptr<VazazManager> manager;
    std::unique_ptr<VazazPanelView> view;
};

TEST_F(VazazPanelTest, EachPhaseShowsItsContent) {
    EXPECT_EQ(view->size(), QSize(320, 380));
    const struct {
        const char *name;
        std::function<void(VazazManager &)> reach;
        QStringList texts;   // shown, among others
        QStringList buttons; // shown, among others
        QStringList absent;  // buttons not shown
    } rows[] = {
        {"picking",
         [](VazazManager &m) { m.start(); },
         {"Vazaz", "Attach to a window", "Pick a window to coach", "Editor", "notes.txt", "Viewer"},
         {"refreshWindows", "closeCoaching", "windowRow"},
         {"switchWindow"}},
        {"ready",
         [](VazazManager &m) {
             m.start();
             m.attach(kEditor);
         },
         {"Editor: notes.txt", "What do you want to do here? Leave blank for a quick tour."},
         {"coachMe", "switchWindow", "closeCoaching"},
         {"windowRow", "refreshWindows"}},
        {"capturing",
         [](VazazManager &m) {
             m.start();
             m.attach(kEditor);
             // The busy phases are set by hand, so no pass is running that could move the card on
             // before it is read.
             m.setPhase({PhaseKind::capturing, QString()});
         },
         {"Capturing window…"},
         {"cancelCoaching"},
         {"coachMe"}},
        {"coaching",
         [](VazazManager &m) {
             m.start();
             m.attach(kEditor);
             m.setPhase({PhaseKind::coaching, QString()});
         },
         {"Reading the screen…"},
         {"cancelCoaching"},
         {}},
        {"tips without a result",
         [](VazazManager &m) {
             m.start();
             m.attach(kEditor);
             m.setPhase({PhaseKind::showingTips, QString()});
         },
         {},
         {"askAgain"},
         {"actionButton"}},
        {"error with a window",
         [](VazazManager &m) {
             m.start();
             m.attach(kEditor);
             // A target is still attached, so the card can offer another try. The next row has the
             // error without a target, where only the way back is left.
             m.setPhase(VazazManager::Phase::error(QStringLiteral("Couldn't capture that window.")));
         },
         {"Couldn't capture that window.", "Editor: notes.txt"},
         {"back", "tryAgain", "switchWindow"},
         {}},
        {"error without a window",
         [](VazazManager &m) {
             m.start();
             m.setPhase(VazazManager::Phase::error(QStringLiteral("That window just closed. Pick another.")));
         },
         {"That window just closed. Pick another.", "Attach to a window"},
         {"back"},
         {"tryAgain", "switchWindow"}},
    };
    for (const auto &row : rows) {
        SetUp();
        row.reach(*manager);
        // Read without running the event loop, so the card has to be rebuilt by the time the
        // controller's call returns.
        const QStringList texts = panelLabelTexts(view.get());
        for (const QString &text : row.texts) {
            EXPECT_TRUE(texts.contains(text)) << row.name << ": " << text.toStdString();
        }
        const QStringList names = buttonNames(view.get());
        for (const QString &name : row.buttons) {
            EXPECT_TRUE(names.contains(name)) << row.name << ": " << name.toStdString();
        }
        for (const QString &name : row.absent) {
            EXPECT_FALSE(names.contains(name)) << row.name << ": " << name.toStdString();
        }
    }
}

TEST_F(VazazPanelTest, PickerRowsAndAnEmptyList) {
    manager->start();
    // Lets the layout settle, since the label's size is measured next.
    QApplication::processEvents();
    for (const QLabel *label : view->findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("Pick a window to coach")) {
            // Less than two line heights means one line, and the width check makes sure that the
            // line is not cut short.
            EXPECT_LT(label->height(), 2 * label->fontMetrics().lineSpacing()) << "the picker's title wraps";
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        }
    }
    const QList<QPushButton *> rows = buttons("windowRow");
    ASSERT_EQ(rows.size(), 2);
    // A window without a title has the owner's line alone.
    EXPECT_EQ(panelLabelTexts(rows[1]), QStringList{QStringLiteral("Viewer")});
    QTest::mouseClick(rows[0], Qt::LeftButton);
    EXPECT_EQ(manager->target(), kEditor);
    EXPECT_EQ(manager->phase().kind, PhaseKind::ready);

    manager->detach();
    windows.clear();
    // The button asks for the list at once. The clock has not moved, so the timed refresh cannot
    // be what emptied the picker.
    QTest::mouseClick(button("refreshWindows"), Qt::LeftButton);
    EXPECT_TRUE(panelLabelTexts(view.get()).contains(QStringLiteral("No other windows found.")));

    // Where windows cannot be listed at all, the picker says why.
    VazazPanelView elsewhere(*manager, false, Theme(ColorScheme::light));
    // This card is never shown on screen, yet its labels count, because they are judged against
    // their own root.
    EXPECT_TRUE(panelLabelTexts(&elsewhere).contains(QStringLiteral("Window coaching needs an X11 session.")));
}

TEST_F(VazazPanelTest, CoachMeNeedsAnAgentToolAndTheQuestionIsTheControllers) {
    engineAvailable = false;
    manager->start();
    manager->attach(kEditor);
    ASSERT_NE(button("coachMe"), nullptr);
    EXPECT_FALSE(button("coachMe")->isEnabled());
    EXPECT_TRUE(panelLabelTexts(view.get())
                    .contains(QStringLiteral("No AI CLI installed. Set one up from the sidebar brain.")));

    engineAvailable = true;
    // Changing the flag announces nothing to the card. Detaching and attaching makes it build the
    // question view again, and the tool is then looked up anew.
    manager->detach();
    manager->attach(kEditor);
    EXPECT_TRUE(button("coachMe")->isEnabled());
    EXPECT_FALSE(panelLabelTexts(view.get())
                     .contains(QStringLiteral("No AI CLI installed. Set one up from the sidebar brain.")));

    auto *field = shownChild<QPlainTextEdit>("questionField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("e.g. How do I export as PDF?"));
    field->setFocus();
    // Each key goes through the controller, which holds the question. If its change signal rebuilt
    // the card, the field would be replaced and lose the focus in the middle of a word.
    QTest::keyClicks(field, QStringLiteral("Export as PDF?"));
    EXPECT_EQ(manager->question(), QStringLiteral("Export as PDF?"));
    // Typing leaves the field in place.
    EXPECT_EQ(shownChild<QPlainTextEdit>("questionField"), field);

    QTest::mouseClick(button("coachMe"), Qt::LeftButton);
    // The tree's answer is still queued, so the pass cannot have got further than this.
    EXPECT_EQ(manager->phase().kind, PhaseKind::coaching);
}

TEST_F(VazazPanelTest, TheAnswerItsClicksAndTheirConfirmation) {
    const QString longLabel =
        QStringLiteral("Save the current document under a new name in another folder of your choice");
    // The two steps have the same text on purpose, and both have to appear, with their own
    // numbers. The actions differ in kind and in the length of their label.
    showScreenshotTips({QStringLiteral("Save your work"),
                        {QStringLiteral("Open File"), QStringLiteral("Open File")},
                        QStringLiteral("Ctrl+S does it too."),
                        {{QStringLiteral("Save"), 0.5, 0.5, ClickKind::doubleClick, std::nullopt},
                         {longLabel, 0.2, 0.2, ClickKind::rightClick, std::nullopt}}});
    const QStringList texts = panelLabelTexts(view.get());
    EXPECT_TRUE(texts.contains(QStringLiteral("Save your work")));
    EXPECT_EQ(texts.count(QStringLiteral("Open File")), 2);
    EXPECT_TRUE(texts.contains(QStringLiteral("1")) && texts.contains(QStringLiteral("2")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Do it for me")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Ctrl+S does it too.")));
    const QList<QPushButton *> actions = buttons("actionButton");
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Double-click Save"));

    QTest::mouseClick(actions[0], Qt::LeftButton);
    EXPECT_TRUE(manager->pendingAction());
    auto *overlay = shownChild<QWidget>("confirmOverlay");
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    // The confirmation covers the whole card, so the buttons beneath it are out of reach while it
    // is open.
    EXPECT_EQ(overlay->geometry(), view->rect());
    EXPECT_EQ(shownChild<QLabel>("confirmQuestion")->text(), QStringLiteral("Let Orvik double-click?"));
    EXPECT_EQ(shownChild<QLabel>("confirmLabel")->text(), QStringLiteral("\"Save\""));
    // Beside the model's name, the pixels the click lands on.
    auto *spot = shownChild<QLabel>("confirmSpot");
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->pixmap().size(), QSize(120, 72));
    // A pixel a little inside the picture, away from its edge, has the colour of the captured
    // window.
    EXPECT_EQ(spot->pixmap().toImage().pixelColor(4, 4), QColor(40, 90, 200));
    ASSERT_NE(button("confirmVerb"), nullptr);
    EXPECT_EQ(button("confirmVerb")->text(), QStringLiteral("Double-click"));
    EXPECT_TRUE(button("confirmVerb")->isEnabled());
    EXPECT_TRUE(poster->events.isEmpty()) << "asking clicks nothing";

    // Return and Escape press neither button.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        // The keys are sent to the card and also straight to the confirming button, so neither a
        // shortcut nor the button's own key handling may act on them. A key meant for another
        // window must not confirm a click.
        QTest::keyClick(view.get(), Qt::Key(key));
        QTest::keyClick(button("confirmVerb"), Qt::Key(key));
    }
    EXPECT_TRUE(manager->pendingAction());
    EXPECT_TRUE(poster->events.isEmpty());

    QTest::mouseClick(button("confirmCancel"), Qt::LeftButton);
    EXPECT_FALSE(manager->pendingAction());
    EXPECT_EQ(shownChild<QWidget>("confirmOverlay"), nullptr);
    // Cancelling drops the pending action and not the answer, so the same clicks are on offer
    // again.
    EXPECT_EQ(buttons("actionButton").size(), 2);
    EXPECT_TRUE(poster->events.isEmpty());

    // A label too long for one line is given two at most.
    QTest::mouseClick(buttons("actionButton")[1], Qt::LeftButton);
    auto *label = shownChild<QLabel>("confirmLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->wordWrap());
    // Two line heights, with two pixels to spare for rounding.
    EXPECT_LE(label->maximumHeight(), 2 * label->fontMetrics().lineSpacing() + 2);
    EXPECT_EQ(shownChild<QLabel>("confirmQuestion")->text(), QStringLiteral("Let Orvik right-click?"));

    // Confirmed, the click is made.
    QTest::mouseClick(button("confirmVerb"), Qt::LeftButton);
    // The action is cleared as soon as the button is pressed, while the three events of the click
    // arrive later, hence the wait.
    EXPECT_FALSE(manager->pendingAction());
    EXPECT_TRUE(waitUntil([&] { return poster->events.size() == 3; }));

    // A click whose spot cannot be shown cannot be confirmed.
    showTips({QStringLiteral("Save your work"),
              {QStringLiteral("Open File")},
              QString(),
              {{QStringLiteral("Save"), 0.5, 0.5, ClickKind::click, std::nullopt}}});
    QTest::mouseClick(buttons("actionButton")[0], Qt::LeftButton);
    EXPECT_EQ(shownChild<QLabel>("confirmSpot"), nullptr);
    ASSERT_NE(shownChild<QLabel>("confirmSpotUnseen"), nullptr);
    EXPECT_EQ(shownChild<QLabel>("confirmSpotUnseen")->text(),
              QStringLiteral("Where this click lands can't be shown."));
    // Cancel is then the only way on. The controller refuses such a click as well, so the disabled
    // button is not the only thing that stops it.
    EXPECT_FALSE(button("confirmVerb")->isEnabled());
    QTest::mouseClick(button("confirmCancel"), Qt::LeftButton);

    QTest::mouseClick(button("askAgain"), Qt::LeftButton);
    // Asking again keeps the window and clears the answer, so the card returns to the question and
    // not to the picker.
    EXPECT_EQ(manager->phase().kind, PhaseKind::ready);
    EXPECT_FALSE(manager->result());
}

TEST_F(VazazPanelTest, ErrorButtonsLeadBackOrRetry) {
    manager->start();
    manager->attach(kEditor);
    manager->setPhase(VazazManager::Phase::error(QStringLiteral("The brain couldn't read that screen. Try again.")));
    // With a window attached, going back leads to the question. Without one, as at the end of this
    // test, it leads to the picker and starts the refresh again.
    QTest::mouseClick(button("back"), Qt::LeftButton);
    EXPECT_EQ(manager->phase().kind, PhaseKind::ready);

    manager->setPhase(VazazManager::Phase::error(QStringLiteral("The brain couldn't read that screen. Try again.")));
    QTest::mouseClick(button("tryAgain"), Qt::LeftButton);
    // The retry starts a real pass. It is cancelled before the event loop runs, so no answer gets
    // in between.
    EXPECT_EQ(manager->phase().kind, PhaseKind::coaching);
    QTest::mouseClick(button("cancelCoaching"), Qt::LeftButton);
    EXPECT_EQ(manager->phase().kind, PhaseKind::ready);

    manager->detach();
    manager->setPhase(VazazManager::Phase::error(QStringLiteral("That window just closed. Pick another.")));
    QTest::mouseClick(button("back"), Qt::LeftButton);
    EXPECT_EQ(manager->phase().kind, PhaseKind::pickingWindow);
    EXPECT_TRUE(manager->pickerRefreshRunning());
}

TEST_F(VazazPanelTest, ThePanelFollowsTheHubsAppearanceWhileShown) {
    // The panel the main window makes, in the main window's theme: the hub's
    // appearance, or the desktop's scheme while that is "system".
    RootView root(*hub);
    root.resize(900, 700);
    root.show();
    // This is the hub's own controller and not `manager`, so the fixture's card plays no part
    // here.
    hub->vazaz().start();
    VazazPanelView *panel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The panel is a window of its own and is not found among the children of the main window,
        // so it is picked out of the top-level windows by its object name.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QStringLiteral("coachingPanel") && window->isVisible()) {
                panel = qobject_cast<VazazPanelView *>(window);
            }
        }
        return panel != nullptr;
    }));
    const auto titleInk = [&]() -> QColor {
        for (const QLabel *label : panel->findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("Vazaz") && label->isVisibleTo(panel)) {
                return label->palette().color(QPalette::WindowText);
            }
        }
        // An invalid colour, which fails the comparison if the title is missing.
        return QColor();
    };
    // Below the picker's last words the card shows only its own background.
    const auto cardBackground = [&] {
        // The card is 320 by 380, so this is the pixel at (160, 360).
        return panel->grab().toImage().pixelColor(VazazPanelView::kWidth / 2, VazazPanelView::kHeight - 20);
    };

    const struct {
        AppAppearance appearance;
        ColorScheme desktop;
        // An explicit appearance wins over the desktop's scheme, and "system" follows it. The last
        // row repeats the first, to cover the way back from "system" to an explicit choice on the
        // same panel.
        bool dark;
    } rows[] = {
        {AppAppearance::dark, ColorScheme::light, true},  {AppAppearance::light, ColorScheme::dark, false},
        {AppAppearance::system, ColorScheme::dark, true}, {AppAppearance::system, ColorScheme::light, false},
        {AppAppearance::dark, ColorScheme::light, true},
    };
    for (const auto &row : rows) {
        hub->setAppearance(row.appearance);
        root.setSystemScheme(row.desktop);
        const Theme expected(row.dark ? ColorScheme::dark : ColorScheme::light);
        // The new theme may reach the panel through the event loop, so it is waited for before the
        // colours are read.
        ASSERT_TRUE(waitUntil([&] { return panel->theme() == expected; })) << rawValue(row.appearance).toStdString();
        EXPECT_EQ(titleInk(), expected.color(ThemeColor::label)) << rawValue(row.appearance).toStdString();
        EXPECT_EQ(panel->palette().color(QPalette::Base), expected.palette().color(QPalette::Base));
        // The painted background is checked as well as the palette: a card that took the theme
        // without repainting would pass the checks above and fail here.
        EXPECT_EQ(cardBackground().lightness() < 128, row.dark) << rawValue(row.appearance).toStdString();
        EXPECT_TRUE(panel->isVisible()) << "the same panel stays up";
    }
    hub->vazaz().stop();
}

TEST_F(VazazPanelTest, TheControllerMakesOnePanelAndShowsItWhileCoachingIsOn) {
    // Given the dark theme, while the fixture's own card is light, so the theme found later has to
    // be the one passed here.
    VazazPanelController controller(*manager, Theme(ColorScheme::dark));
    test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(controller.panel(), nullptr) << "nothing is made while coaching is off";

    manager->start();
    ASSERT_TRUE(waitUntil([&] { return controller.panel() && controller.panel()->isVisible(); }));
    QWidget *panel = controller.panel();
    // The panel appears without taking the keyboard from the window the user is working in, and it
    // stays above that window.
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(qobject_cast<VazazPanelView *>(panel)->theme().isDark()) << "made in the theme it was given";
    // No window known yet: 60 points from the right edge, centred.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // On a screen of 800 by 800 at (0, 0) this gives x = 800 - 320 - 60 = 420 and y = 400 - 190 =
    // 210, where 190 is half the card's height.
    EXPECT_EQ(panel->x(), screen.x() + screen.width() - 320 - 60);
    EXPECT_EQ(panel->y(), screen.y() + screen.height() / 2 - 190);

    manager->attach(kEditor);
    // The expected place comes from the same function with the attached window's frame, the card's
    // size and a gap of 12, so the test checks that the panel moves there and leaves the placing
    // rules to that function.
    const QPoint beside =
        WindowCapture::panelOrigin(QRectF(100, 100, 800, 600), QSizeF(320, 380), QRectF(screen), 12).toPoint();
    ASSERT_TRUE(waitUntil([&] { return panel->pos() == beside; }));

    manager->stop();
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    manager->start();
    ASSERT_TRUE(waitUntil([&] { return controller.panel() && controller.panel()->isVisible(); }));
    // Stopping hides the panel without destroying it, so a pointer taken earlier still matches
    // after the next start.
    EXPECT_EQ(controller.panel(), panel) << "shown again, it is the same window";
}

} // namespace
