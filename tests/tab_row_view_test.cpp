/*
 * Drives one tab row against a real terminal session and checks both directions: session changes
 * showing up in the row's title, tooltip, badge and icon, and clicks, hover and renaming reaching
 * the session or the row's signals. The fixture shows a host window holding the row and a second
 * field that can take the focus. Once the row exists, checks of what it shows after a session
 * change wait with waitUntil, while the effects of hovering and of allowing or forbidding close
 * are checked at once.
 */
#include "Models/TerminalViewModel.h"
#include "Services/HistoryService.h"
#include "Services/Preferences.h"
#include "Views/TabActivityIcon.h"
#include "Views/TabRowView.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using korvane::AppMode;
using korvane::ColorScheme;
using korvane::HistoryService;
using korvane::Preferences;
using korvane::TabActivityIcon;
using korvane::TabRowView;
using korvane::TerminalViewModel;
using korvane::Theme;
using korvane::test::waitUntil;
using ActivityKind = TerminalViewModel::TabActivity::Kind;
using Trailing = TabRowView::Trailing;

namespace {

class TabRowViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = std::make_unique<TerminalViewModel>(*preferences, std::make_unique<HistoryService>(home.path()));
        session->setTitle(QStringLiteral("build box"));
        host.resize(220, 60);
        row = new TabRowView(*session, Theme(ColorScheme::dark), &host);
        row->setGeometry(10, 10, 200, TabRowView::kHeight);
        host.show();
        // Visibility and focus checks need a window that is really on screen; a child of a hidden
        // host never counts as visible.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, korvane::test::scaledDeadline(5000)));
        // Something else on the window to take the focus away from the field.
        other = new QLineEdit(&host);
        other->setGeometry(10, 46, 100, 12);
        other->show();
    }

    // Sends the event straight to the row, so the result does not depend on where the real pointer
    // is. Delivery is synchronous, so a test can check the row on its next line.
    void hover(bool inside) {
        if (inside) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
            QApplication::sendEvent(row, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(row, &leave);
        }
    }

    // The order matters for teardown, which runs backwards: the host goes first and deletes its
    // children, the row and the other field, while the session the row was given still lives. The
    // session then goes before the preferences and the folder it was built with.
    QTemporaryDir home;
    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    std::unique_ptr<TerminalViewModel> session;
    QWidget host;
    TabRowView *row = nullptr;
    QLineEdit *other = nullptr;
};

} // namespace

TEST(TabRowViewNames, RenameTextIsOneTrimmedLineOfAtMostSixtyCharacters) {
    const QString hundred = QString(100, QLatin1Char('x'));
    // Each flag is two code points (four UTF-16 units) but one character.
    QString flags;
    // 70 flags are 280 UTF-16 units, and the limit of 60 characters keeps 240 of them. Counting
    // units would leave 15 flags and counting code points 30, so this case tells the three ways
    // apart.
    for (int i = 0; i < 70; ++i) {
        flags += QStringLiteral("🇳🇴");
    }
    // A line break inside the name becomes a space and the space after it stays, hence two spaces
    // in "api  server". A name with nothing left after trimming gives no name instead of an empty
    // one.
    const struct {
        QString raw;
        std::optional<QString> name;
    } cases[] = {
        {"api server", "api server"}, {"  \tapi\n server\r\n", "api  server"},
        {"", std::nullopt},           {" \t \t", std::nullopt},
        {"\n\r\n", std::nullopt},     {hundred, hundred.left(60)},
        {flags, flags.left(60 * 4)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TabRowView::sanitizedTabName(c.raw), c.name) << c.raw.toStdString();
    }
}

TEST(TabRowViewNames, TooltipCarriesTheGoalState) {
    using Activity = TerminalViewModel::TabActivity;
    // Idle ignores the iteration even when it is 4, and a progress of 0 still reads "goal 0%"
    // rather than counting as no progress.
    const struct {
        Activity activity;
        qint64 iteration;
        QString tooltip;
    } cases[] = {
        {{ActivityKind::idle}, 4, "T"},
        {{ActivityKind::working}, 3, "T, working (iter 3)"},
        {{ActivityKind::complete}, 0, "T, goal complete ✓"},
        {{ActivityKind::stalled}, 0, "T, goal stalled"},
        {{ActivityKind::progress, 0}, 0, "T, goal 0%"},
        {{ActivityKind::progress, 42}, 0, "T, goal 42%"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TabRowView::helpText("T", c.activity, c.iteration), c.tooltip);
    }
}

TEST_F(TabRowViewTest, ShowsTitleBadgeAndIconFromTheSession) {
    EXPECT_EQ(row->shownTitle(), "build box");
    EXPECT_EQ(row->toolTip(), "build box");
    EXPECT_EQ(row->trailing(), Trailing::nothing);
    EXPECT_EQ(row->activityIcon()->symbol(), "terminal");

    session->setGoalActive(true);
    session->setProgress(37.9);
    ASSERT_TRUE(waitUntil([&] { return row->trailing() == Trailing::progressBadge; }));
    // The fraction is cut off, not rounded: 37.9 would round to 38.
    EXPECT_EQ(row->badgeText(), "37%");
    EXPECT_EQ(row->toolTip(), "build box, goal 37%");
    EXPECT_TRUE(row->activityIcon()->showsPulse());

    // The test clears neither the active flag nor the progress, so completion by itself has to
    // replace the percentage and stop the pulse.
    session->setGoalComplete(true);
    session->setMode(AppMode::goal);
    ASSERT_TRUE(waitUntil([&] { return row->trailing() == Trailing::completeBadge; }));
    EXPECT_FALSE(row->activityIcon()->showsPulse());
    EXPECT_EQ(row->activityIcon()->symbol(), "target");

    session->setTitle(QStringLiteral("deploy"));
    ASSERT_TRUE(waitUntil([&] { return row->shownTitle() == "deploy"; }));
    EXPECT_EQ(row->toolTip(), "deploy, goal complete ✓");
}

TEST_F(TabRowViewTest, HoverOffersCloseOnlyWhereClosingIsAllowed) {
    session->setGoalActive(true);
    session->setProgress(50);
    ASSERT_TRUE(waitUntil([&] { return row->trailing() == Trailing::progressBadge; }));

    hover(true);
    EXPECT_EQ(row->trailing(), Trailing::closeButton);
    EXPECT_TRUE(row->closeButton()->isVisible());
    QSignalSpy closes(row, &TabRowView::closeRequested);
    QTest::mouseClick(row->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes.count(), 1);

    // The pointer is still inside, so the badge must come back without a leave event.
    row->setCanClose(false);
    EXPECT_EQ(row->trailing(), Trailing::progressBadge);
    EXPECT_FALSE(row->closeButton()->isVisible());

    // Closing is allowed again before the pointer leaves, so the badge seen afterwards is owed to
    // the leave alone.
    row->setCanClose(true);
    hover(false);
    EXPECT_EQ(row->trailing(), Trailing::progressBadge);
}

TEST_F(TabRowViewTest, ClickSelectsExceptWhileRenaming) {
    QSignalSpy selects(row, &TabRowView::selectRequested);
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(150, 17));
    EXPECT_EQ(selects.count(), 1);

    row->beginRename();
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(5, 17));
    EXPECT_EQ(selects.count(), 1);
}

TEST_F(TabRowViewTest, DoubleClickOnTheTitleRenamesAndReturnThenFocusLossCommitsOnce) {
    const QPoint onTitle = row->titleGeometry().center();
    QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, onTitle);
    ASSERT_TRUE(row->isEditing());
    EXPECT_EQ(row->nameField()->text(), "build box");
    EXPECT_EQ(row->trailing(), Trailing::nothing);

    // The spies start after editing has begun, so they count just what the commit does, first by
    // Return and then by the focus loss.
    QSignalSpy titles(session.get(), &TerminalViewModel::titleChanged);
    QSignalSpy renamed(session.get(), &TerminalViewModel::userRenamedChanged);
    row->nameField()->setText(QStringLiteral("  api\tserver  "));
    QTest::keyClick(row->nameField(), Qt::Key_Return);
    EXPECT_FALSE(row->isEditing());
    EXPECT_EQ(session->title(), "api server");
    EXPECT_TRUE(session->userRenamed());
    // The focus leaving the field afterwards changes nothing more.
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(titles.count(), 1);
    EXPECT_EQ(renamed.count(), 1);
}

TEST_F(TabRowViewTest, FocusLossCommitsTheDraft) {
    row->beginRename();
    // A field that never had the focus cannot lose it, and the later setFocus would then commit
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return row->nameField()->hasFocus(); }));
    row->nameField()->setText(QStringLiteral("logs"));
    QSignalSpy titles(session.get(), &TerminalViewModel::titleChanged);
    other->setFocus();
    ASSERT_TRUE(waitUntil([&] { return !row->isEditing(); }));
    EXPECT_EQ(session->title(), "logs");
    EXPECT_TRUE(session->userRenamed());
    EXPECT_EQ(titles.count(), 1);
}

TEST_F(TabRowViewTest, UnchangedDraftPinsTheDisplayedTitle) {
    session->setTitle(QStringLiteral("Terminal 2"));
    row->beginRename();
    QTest::keyClick(row->nameField(), Qt::Key_Return);
    // The title is the same before and after, so it cannot show that Return committed; the
    // userRenamed flag does.
    EXPECT_EQ(session->title(), "Terminal 2");
    EXPECT_TRUE(session->userRenamed());
}

TEST_F(TabRowViewTest, EscapeAndBlankNamesLeaveTheSessionAlone) {
    // Both drafts run on the same row and session, so the first pass must leave them untouched for
    // the second to start from "build box". The blank draft is confirmed with Return and still has
    // to act like a cancel.
    for (const QString &draft : {QStringLiteral("never stored"), QStringLiteral(" \t ")}) {
        row->beginRename();
        row->nameField()->setText(draft);
        if (draft.trimmed().isEmpty()) {
            QTest::keyClick(row->nameField(), Qt::Key_Return);
        } else {
            QTest::keyClick(row->nameField(), Qt::Key_Escape);
            other->setFocus(); // the focus loss after Escape commits nothing either
            QApplication::processEvents();
        }
        EXPECT_FALSE(row->isEditing());
        EXPECT_EQ(session->title(), "build box");
        EXPECT_FALSE(session->userRenamed());
        EXPECT_EQ(row->shownTitle(), "build box");
    }
}
