// Reading a run at a glance: the digest each attached terminal's card shows
// while the run's summaries are on, and the peek panel with the brain's
// read-only summary of one terminal. Real cards over a hub launched in a
// home of the test's own; the peek's model calls go to a fake agent tool
// first on PATH that records its arguments.
#include "Models/AFKMode.h"
#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Services/ShellQuote.h"
#include "Views/AFKPeekView.h"
#include "Views/AFKTerminalSummary.h"
#include "Views/BulletSummary.h"
#include "Views/BusyIndicator.h"
#include "Views/LineLimitedText.h"
#include "Views/RootView.h"
#include "Views/SymbolLabel.h"
#include "Views/SymbolTile.h"
#include "Views/TerminalCard.h"

#include "support/FakeAgentTools.h"
#include "support/LaunchedHub.h"
#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace korvane;
using korvane::test::waitUntil;
using State = AFKMode::TerminalAFKState;

namespace {

QString labelText(const QWidget &root, const char *name) {
    const auto *label = root.findChild<QLabel *>(QString::fromLatin1(name));
    return label != nullptr ? label->text() : QStringLiteral("<none>");
}

State stateWith(const QString &progress) {
    State state;
    state.title = QStringLiteral("Terminal 1");
    state.instruction = QStringLiteral("Build the cart");
    state.progress = progress;
    return state;
}

} // namespace

// One rule gives the colour, symbol, badge and headline, and the face
// built from it shows exactly that.
TEST(TerminalDigest, FaceFollowsCompletionThenBlockerThenWorking) {
    using enum ThemeColor;
    const QString moon = QStringLiteral("moon.zzz.fill");
    const QString check = QStringLiteral("checkmark");
    const QString triangle = QStringLiteral("exclamationmark.triangle.fill");
    struct Case {
        const char *name;
        bool complete;
        // None and an empty text are different cases. Without a blocker the headline is the
        // progress line, while an empty blocker still turns the face red with "NEEDS YOU" and
        // leaves the headline empty.
        std::optional<QString> blocker;
        int lastPass;
        QString instruction;
        QList<State::TestLine> tests;
        AFKTerminalSummary::Face face;
    };
    const QList<State::TestLine> none;
    const QList<State::TestLine> failing{{QStringLiteral("cart total is right"), false}};
    // Completion outranks a blocker for the colour, symbol and badge, but not for the headline:
    // complete with "waits for review" on pass 1 gives green, "DONE · pass 1" and the blocker's
    // text as headline. The badge names the pass only above zero, so 0 and -1 both leave it off.
    // The instruction is left out only when it is really empty; one of two spaces still shows.
    const Case cases[] = {
        {"working, pass 0", false, {}, 0, "Build the cart", none, {orange, moon, "WORKING", "Writing it", true, false}},
        {"working, pass 1",
         false,
         {},
         1,
         "Build the cart",
         none,
         {orange, moon, "WORKING \u00B7 pass 1", "Writing it", true, false}},
        {"blocked, pass 0",
         false,
         "needs a key",
         0,
         "Build the cart",
         none,
         {red, triangle, "NEEDS YOU", "needs a key", true, false}},
        {"blocked, pass 1",
         false,
         "needs a key",
         1,
         "Build the cart",
         none,
         {red, triangle, "NEEDS YOU \u00B7 pass 1", "needs a key", true, false}},
        {"complete, pass 0", true, {}, 0, "Build the cart", none, {green, check, "DONE", "Writing it", true, false}},
        {"complete with a blocker, pass 1",
         true,
         "waits for review",
         1,
         "Build the cart",
         none,
         {green, check, "DONE \u00B7 pass 1", "waits for review", true, false}},
        {"an empty blocker", false, "", 0, "Build the cart", none, {red, triangle, "NEEDS YOU", "", true, false}},
        {"no pass yet below zero",
         false,
         {},
         -1,
         "Build the cart",
         none,
         {orange, moon, "WORKING", "Writing it", true, false}},
        {"empty instruction", false, {}, 0, "", none, {orange, moon, "WORKING", "Writing it", false, false}},
        {"instruction of spaces", false, {}, 0, "  ", none, {orange, moon, "WORKING", "Writing it", true, false}},
        {"one failing check",
         false,
         {},
         3,
         "Build the cart",
         failing,
         {orange, moon, "WORKING \u00B7 pass 3", "Writing it", true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        State state = stateWith(QStringLiteral("Writing it"));
        state.complete = c.complete;
        state.blocker = c.blocker;
        state.lastPass = c.lastPass;
        state.instruction = c.instruction;
        state.tests = c.tests;
        EXPECT_EQ(AFKTerminalSummary::faceOf(state), c.face);

        AFKTerminalSummary digest(state, Theme(ColorScheme::light));
        const auto *tile = digest.findChild<SymbolTile *>(QStringLiteral("statusTile"));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->symbol(), c.face.symbol);
        // The expected tint comes from fixedColor itself, so this pins which theme colour is
        // chosen, not the value it maps to.
        EXPECT_EQ(tile->tint(), AFKTerminalSummary::fixedColor(c.face.color));
        EXPECT_EQ(labelText(digest, "digestTitle"), QStringLiteral("Terminal 1"));
        EXPECT_EQ(labelText(digest, "digestHeadline"), c.face.headline);
        EXPECT_EQ(labelText(digest, "digestBadge"), c.face.badge);
        const auto *instruction = digest.findChild<LineLimitedText *>(QStringLiteral("digestInstruction"));
        // What the face leaves out must be absent from the widget tree, not merely hidden, because
        // the search by name would find a hidden widget too.
        EXPECT_EQ(instruction != nullptr, c.face.showsInstruction);
        const QWidget *checks = digest.findChild<QWidget *>(QStringLiteral("digestChecks"));
        ASSERT_EQ(checks != nullptr, c.face.showsChecks);
        if (checks != nullptr) {
            const QList<SymbolLabel *> marks = checks->findChildren<SymbolLabel *>(QStringLiteral("checkMark"));
            ASSERT_EQ(marks.size(), 1);
            EXPECT_EQ(marks.first()->symbol(), QStringLiteral("xmark.circle.fill"));
            EXPECT_EQ(labelText(*checks, "checkName"), QStringLiteral("cart total is right"));
        }
        EXPECT_EQ(digest.findChild<QWidget *>(QStringLiteral("loadingFace")), nullptr);
    }
}

TEST(TerminalDigest, NoStateShowsOnlyTheLoadingFaceUntilTheFirstStateReplacesIt) {
    AFKTerminalSummary digest(std::nullopt, Theme(ColorScheme::dark));
    const QWidget *loading = digest.findChild<QWidget *>(QStringLiteral("loadingFace"));
    ASSERT_NE(loading, nullptr);
    const auto *spinner = loading->findChild<BusyIndicator *>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->indicatorSize(), BusyIndicator::Size::large);
    QStringList texts;
    for (const QLabel *label : loading->findChildren<QLabel *>()) {
        texts << label->text();
    }
    EXPECT_EQ(texts, QStringList{QStringLiteral("Reading what this terminal is doing\u2026")});
    EXPECT_EQ(digest.findChild<QWidget *>(QStringLiteral("statusTile")), nullptr);

    digest.setState(stateWith(QStringLiteral("Getting started\u2026")));
    // A widget released with deleteLater can still be found until its deferred delete is
    // delivered. No event loop runs here, so the delivery is forced before the search.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(digest.findChild<QWidget *>(QStringLiteral("loadingFace")), nullptr);
    EXPECT_EQ(labelText(digest, "digestHeadline"), QStringLiteral("Getting started\u2026"));
}

// Stripes of black and white, as a terminal's text lies under a digest.
class Stripes final : public QWidget {
protected:
    // Rows alternate pixel by pixel: 0 white, 1 black, 2 white. Whatever lets them through differs
    // between neighbouring rows. With an odd height the last black row falls outside the widget
    // and is clipped.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        for (int y = 0; y < height(); y += 2) {
            painter.fillRect(0, y, width(), 1, Qt::white);
            painter.fillRect(0, y + 1, width(), 1, Qt::black);
        }
    }
};

// Nothing here blurs what lies beneath a digest: it hides it whole, so the
// terminal's text never reads through the digest's own.
TEST(TerminalDigest, HidesWhatLiesBeneath) {
    Stripes below;
    below.resize(400, 300);
    // The digest has to be a child of the stripes for grab() to draw both into one picture.
    // Declared after its parent, it is destroyed first, so the parent does not delete it a second
    // time.
    AFKTerminalSummary digest(std::nullopt, Theme(ColorScheme::light), &below);
    digest.setGeometry(below.rect());
    below.show();
    const QImage shot = below.grab().toImage();
    // A band along the top, inside the rounded corners and above the face.
    const QColor backdrop = shot.pixelColor(40, 6);
    // Rows 4 to 11 lie over four white and four black stripes. An opaque backdrop gives one colour
    // for the whole band, a translucent one would give two in turn. The first pixel that differs
    // ends the test and names its position.
    for (int y = 4; y < 12; ++y) {
        for (int x = 20; x < 380; ++x) {
            ASSERT_EQ(shot.pixelColor(x, y), backdrop) << x << "," << y;
        }
    }
}

TEST(TerminalDigest, AnInstructionIsCutAfterItsThirdLine) {
    const QString longText = QString(QStringLiteral("word ")).repeated(200).trimmed();
    LineLimitedText text(longText, QFont(), Qt::white, 3, Qt::AlignHCenter);
    // The lines depend on the widget's size, so the height for this width is set before they are
    // read. 999 characters at 200 pixels need far more than three lines.
    text.resize(200, text.heightForWidth(200));
    const QStringList lines = text.shownLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.last().endsWith(u'\u2026'));
    EXPECT_FALSE(lines.first().endsWith(u'\u2026'));
    // Lines of its own count as lines.
    LineLimitedText fourLines(QStringLiteral("one\ntwo\nthree\nfour"), QFont(), Qt::white, 3);
    fourLines.resize(400, fourLines.heightForWidth(400));
    // The third line ends in the ellipsis although "three" itself fits in 400 pixels: the mark
    // stands for the dropped "four".
    EXPECT_EQ(fourLines.shownLines(), (QStringList{"one", "two", "three\u2026"}));
    LineLimitedText shortText(QStringLiteral("Build the cart"), QFont(), Qt::white, 3);
    shortText.resize(400, shortText.heightForWidth(400));
    EXPECT_EQ(shortText.shownLines(), QStringList{QStringLiteral("Build the cart")});
}

// ----- digests on the real cards of a hub -----

class DigestCards : public test::LaunchedHub {
protected:
    // Three cards side by side give three cases: attached with a state, attached without one, and
    // not attached. The run is switched on in the AFK model and its states are written by hand, so
    // each test decides what a digest has to show.
    void SetUp() override {
        LaunchedHub::SetUp();
        sessions = {hub->sessions().first(), hub->newSession(), hub->newSession()};
        stage = std::make_unique<QWidget>();
        auto *row = new QHBoxLayout(stage.get());
        for (TerminalViewModel *session : sessions) {
            auto *card = new TerminalCard(*session, ColorScheme::light, stage.get());
            card->setHub(hub.get());
            row->addWidget(card);
            cards.append(card);
        }
        stage->resize(1200, 500);
        // covered() asks isVisible(), which is false for a widget whose window has not been shown.
        stage->show();
        hub->afk().setRunning(true);
        hub->afk().setAttachedSessionIDs({sessions[0]->id(), sessions[1]->id()});
        hub->afk().setTerminalStates({{sessions[0]->id(), stateWith(QStringLiteral("Writing the cart"))}});
    }

    // The hub shuts down while the cards still exist; the cards then go with the stage, before the
    // hub and the sessions they refer to. After the Escape test, which gives the stage away, the
    // reset does nothing.
    void TearDown() override {
        hub->shutdownAll();
        stage.reset();
    }

    // Which cards show a digest, as 0/1 per card.
    QString covered() const {
        QString marks;
        for (const TerminalCard *card : cards) {
            // Being visible is not enough. A digest's geometry is in its card's coordinates, so
            // equality with the card's rect means it starts at 0,0 and fills the card exactly.
            const bool shown =
                card->digest() != nullptr && card->digest()->isVisible() && card->digest()->geometry() == card->rect();
            marks += shown ? u'1' : u'0';
        }
        return marks;
    }

    // Digests that faded out are gone from the cards.
    bool noDigestLeft() const {
        // Looks among the card's children instead of asking digest(), so a digest that is still
        // fading out counts even if the card no longer reports it as its own.
        for (const TerminalCard *card : cards) {
            if (card->findChild<AFKTerminalSummary *>() != nullptr) {
                return false;
            }
        }
        return true;
    }

    QList<TerminalViewModel *> sessions;
    QList<TerminalCard *> cards;
    std::unique_ptr<QWidget> stage;
};

TEST_F(DigestCards, DigestsCoverExactlyTheAttachedCardsAndOneClickHidesThemAll) {
    EXPECT_EQ(covered(), "000");
    hub->toggleRunSummary();
    ASSERT_TRUE(hub->afk().summaryVisible());
    EXPECT_EQ(covered(), "110");
    EXPECT_EQ(labelText(*cards[0]->digest(), "digestHeadline"), QStringLiteral("Writing the cart"));
    EXPECT_NE(cards[1]->digest()->findChild<QWidget *>(QStringLiteral("loadingFace")), nullptr);

    // A pass judges the second terminal: its digest follows.
    QHash<QUuid, State> states = hub->afk().terminalStates();
    State judged = stateWith(QStringLiteral("Wiring the API"));
    judged.lastPass = 1;
    // setTerminalStates takes the whole table, so the new entry goes into a copy of the present
    // one. Handing over this entry alone would drop the first terminal's state.
    states.insert(sessions[1]->id(), judged);
    hub->afk().setTerminalStates(states);
    EXPECT_EQ(labelText(*cards[1]->digest(), "digestBadge"), QStringLiteral("WORKING \u00B7 pass 1"));

    // A card resized keeps its digest over the whole of it.
    stage->resize(1000, 420);
    QCoreApplication::processEvents();
    EXPECT_EQ(covered(), "110");

    // The digest lies over the live terminal and takes the click itself.
    AFKTerminalSummary *second = cards[1]->digest();
    const QPoint middle = second->rect().center();
    // childAt returns the innermost widget under the point, which may be a part of the digest, so
    // its descendants count as a hit too. Another widget here would mean the terminal beneath gets
    // the click.
    const QWidget *hit = cards[1]->childAt(second->mapTo(cards[1], middle));
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == second || second->isAncestorOf(hit));
    QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_FALSE(hub->afk().summaryVisible());
    // One click clears both cards at once, as they follow a single flag in the hub. The widgets
    // take longer to go, hence the wait after this.
    EXPECT_EQ(covered(), "000");
    EXPECT_TRUE(waitUntil([&] { return noDigestLeft(); }));
}

TEST_F(DigestCards, TheSummariesGoWhenTheRunStopsOrADetachedCardIsAsked) {
    hub->toggleRunSummary();
    EXPECT_EQ(covered(), "110");
    hub->afk().setAttachedSessionIDs({sessions[2]->id()});
    EXPECT_EQ(covered(), "001");
    hub->stopAFK(QStringLiteral("Stopped"));
    EXPECT_EQ(covered(), "000");
    EXPECT_TRUE(waitUntil([&] { return noDigestLeft(); }));
}

TEST_F(DigestCards, EscapeClosesTheSummariesAfterEveryOtherOverlay) {
    RootView root(*hub);
    // Releasing the stage passes its ownership to the root; kept in the unique_ptr as well, it
    // would be deleted twice. The function can therefore hand out the widget only once.
    root.setScreen(RootScreen::workingArea, [this] { return stage.release(); });
    root.setScreen(RootScreen::afkPeek, [this, &root] { return new AFKPeekView(*hub, root.theme()); });
    root.resize(1200, 600);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root, korvane::test::scaledDeadline(5000)));
    hub->toggleRunSummary();
    hub->setBrainConsoleVisible(true);
    hub->afk().setPeekVisible(true);
    ASSERT_EQ(covered(), "110");

    // The key goes to a card, as when the user works in a terminal, not to the overlay that should
    // close. Each press must take away one layer: the peek first, then the brain console, then the
    // summaries.
    const auto pressEscape = [&] { QTest::keyClick(cards[0], Qt::Key_Escape); };
    pressEscape();
    EXPECT_FALSE(hub->afk().peekVisible());
    EXPECT_TRUE(hub->brainConsoleVisible());
    EXPECT_EQ(covered(), "110");
    pressEscape();
    EXPECT_FALSE(hub->brainConsoleVisible());
    EXPECT_EQ(covered(), "110");
    pressEscape();
    EXPECT_FALSE(hub->afk().summaryVisible());
    EXPECT_EQ(covered(), "000");
    EXPECT_FALSE(hub->anyOverlayVisible());
}

// ----- the peek panel over the real hub -----

class PeekPanel : public test::LaunchedHub {
protected:
    void SetUp() override {
        // Times are read in a zone of the test's choosing.
        zone.set("TZ", "America/New_York");
        // The tool is in place before the hub starts: once launched, its
        // background detection runs the tool, and a file being started
        // cannot be opened for writing, so a rewrite then could leave the
        // old tool answering the peek.
        home.rewriteTool("claude", "#!/bin/sh\nexec " + shellQuote(brain.path())->toUtf8() + " \"$@\"\n");
        LaunchedHub::SetUp();
        // The hub reads the time through this member, so moving it moves the clock for later
        // peeks. 19:07 UTC in July is 3:07 PM in New York, four hours behind.
        hub->setClock([this] { return now; });
        panel = std::make_unique<AFKPeekView>(*hub, Theme(ColorScheme::light));
        panel->show();
    }

    // The panel goes before the hub it was built on. Each recorded tool process then gets up to 20
    // seconds to end, so that none is still running when the next test starts.
    void TearDown() override {
        panel.reset();
        hub->shutdownAll();
        for (const test::FakeBrain::Call &call : brain.calls()) {
            EXPECT_TRUE(waitUntil([&] { return test::processGone(pid_t(call.pid)); }, 20000));
        }
    }

    // Keeps two states apart: an empty list is a summary widget without bullets, "<loading>" means
    // the panel has no summary widget at the moment.
    QStringList bullets() const {
        const auto *summary = panel->findChild<BulletSummary *>(QStringLiteral("peekSummary"));
        return summary != nullptr ? summary->bullets() : QStringList{QStringLiteral("<loading>")};
    }
    QString asOf() const { return panel->timeLabel()->isVisible() ? panel->timeLabel()->text() : QString(); }
    // Returns at once when no peek is loading, so it has to follow the request that sets the flag.
    bool waitForPeekEnd() {
        return waitUntil([&] { return !hub->afk().peekLoading(); }, 20000);
    }
    static void reply(test::FakeBrain &brain, const QString &text, double seconds = 0) {
        brain.addReply({test::resultEnvelope(text, 10, 10, 0.001), seconds});
    }

    test::ScopedEnvironment zone;
    test::FakeAgentFolder brainTools;
    test::FakeBrain brain{brainTools};
    // 3:07 PM in New York.
    QDateTime now = QDateTime(QDate(2026, 7, 1), QTime(19, 7), Qt::UTC);
    std::unique_ptr<AFKPeekView> panel;
};

TEST_F(PeekPanel, ShowsLoadingThenBulletsOrTheFailureWithTheirTime) {
    // Before any peek: the placeholder, and no time.
    EXPECT_TRUE(bullets().isEmpty());
    const auto *summary = panel->findChild<BulletSummary *>(QStringLiteral("peekSummary"));
    ASSERT_NE(summary, nullptr);
    const QLabel *placeholder = summary->placeholderLabel();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), QStringLiteral("No summary yet."));
    EXPECT_EQ(asOf(), QString());

    // Answers are used in the order they are queued: the first peek gets the two bullets, the
    // refresh gets the failure.
    reply(brain, QStringLiteral("- Writing the cart\n- Tests pass"));
    // A tool that fails and prints nothing.
    brain.addReply({QByteArray(), 0, 3});
    hub->peekAFK();
    EXPECT_TRUE(hub->afk().peekVisible());
    EXPECT_TRUE(panel->showsLoadingRow());
    EXPECT_FALSE(panel->refreshButton()->isEnabled());
    EXPECT_TRUE(panel->closeButton()->isEnabled());
    ASSERT_TRUE(waitForPeekEnd());
    EXPECT_EQ(bullets(), (QStringList{"Writing the cart", "Tests pass"}));
    EXPECT_EQ(asOf(), QStringLiteral("as of 3:07 PM"));
    EXPECT_TRUE(panel->refreshButton()->isEnabled());

    // Refresh, the tool fails: the earlier time shows while it loads, then
    // the failure text with the time of the failure.
    now = now.addSecs(5 * 60);
    QTest::mouseClick(panel->refreshButton(), Qt::LeftButton);
    EXPECT_TRUE(panel->showsLoadingRow());
    EXPECT_EQ(asOf(), QStringLiteral("as of 3:07 PM"));
    ASSERT_TRUE(waitForPeekEnd());
    EXPECT_EQ(hub->afk().peekSummary(), QStringLiteral("Couldn't read the session right now. Try again in a moment."));
    // The failure text is stored like any summary and split the same way: its two sentences become
    // two bullets and lose their full stops.
    EXPECT_EQ(bullets(), (QStringList{"Couldn't read the session right now", "Try again in a moment"}));
    EXPECT_EQ(asOf(), QStringLiteral("as of 3:12 PM"));
}

TEST_F(PeekPanel, ClosedWhileLoadingItStaysClosedAndTheResultIsStillStored) {
    reply(brain, QStringLiteral("- Still building"), 2);
    hub->peekAFK();
    // Waits until the tool has really started, so that the panel closes in the middle of a call.
    // The two seconds of delay leave time for the second request.
    ASSERT_TRUE(brain.waitForCalls(1));
    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(hub->afk().peekVisible());
    // A second request while the first still loads opens nothing.
    hub->peekAFK();
    EXPECT_FALSE(hub->afk().peekVisible());
    EXPECT_TRUE(hub->afk().peekLoading());
    ASSERT_TRUE(waitForPeekEnd());
    EXPECT_EQ(brain.calls().size(), 1);
    EXPECT_FALSE(hub->afk().peekVisible());
    // The hub keeps the raw text with its dash; the dash is removed only for the panel's bullets,
    // which are filled in although the panel is closed.
    EXPECT_EQ(hub->afk().peekSummary(), QStringLiteral("- Still building"));
    EXPECT_EQ(bullets(), QStringList{QStringLiteral("Still building")});

    // The call asked for a read-only answer: no tools, one turn.
    const QStringList arguments = brain.calls().first().arguments;
    EXPECT_FALSE(arguments.contains(QStringLiteral("--dangerously-skip-permissions")))
        << arguments.join(u' ').toStdString();
    // A missing flag gives -1, and the lookup below would then read the first argument as the
    // number of turns, so the test stops here instead.
    const qsizetype turns = arguments.indexOf(QStringLiteral("--max-turns"));
    ASSERT_GE(turns, 0);
    EXPECT_EQ(arguments.value(turns + 1), QStringLiteral("1"));
}

TEST_F(PeekPanel, DuringARunItReadsTheFirstAttachedTerminalInTheHubsOrder) {
    TerminalViewModel *first = hub->sessions().first();
    TerminalViewModel *second = hub->newSession();
    TerminalViewModel *third = hub->newSession();
    QTemporaryDir secondDir;
    QTemporaryDir thirdDir;
    second->setWorkingDir(secondDir.path());
    third->setWorkingDir(thirdDir.path());
    hub->setActiveID(first->id());
    // The third terminal is named before the second, and the active one is not attached. The hub's
    // order is first, second, third, so the answer must be the second. Each attached terminal has
    // a folder of its own, and the folder recorded with the call tells which one was read.
    hub->afk().setAttachedSessionIDs({third->id(), second->id()});
    reply(brain, QStringLiteral("- Reading"));
    hub->peekAFK();
    ASSERT_TRUE(waitForPeekEnd());
    ASSERT_EQ(brain.calls().size(), 1);
    EXPECT_EQ(brain.calls().first().folder, secondDir.path().toUtf8());
}
