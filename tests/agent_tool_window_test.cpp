// What a user sees of the agent tool in a terminal, in a real window: the
// card and the sidebar row of a session whose tool reports an error, and
// the row's name for each tool. A real bash runs stand-ins named like the
// tools, which draw what the tools draw.
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/ShellQuote.h"
#include "Views/CardHeader.h"
#include "Views/TabRowView.h"
#include "Views/TerminalActivityHUD.h"
#include "Views/TerminalArea.h"
#include "Views/TerminalCard.h"
#include "Views/Theme.h"
#include "support/FakeAgentScenario.h"
#include "support/FakeAgentTools.h"
#include "support/LaunchedHub.h"
#include "support/SessionTestAccess.h"
#include "support/TestData.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"
#include "terminal/ProcessTerminal.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

using namespace korvane;
using korvane::test::waitUntil;
using SessionAccess = korvane::TerminalViewModelTestAccess;

namespace {

class AgentToolWindow : public test::LaunchedHub {
protected:
    void TearDown() override {
        row.reset();
        card.reset();
        hub->shutdownAll();
    }

    TerminalViewModel &session() const { return *hub->active(); }

    void showCardAndRow() {
        card = std::make_unique<TerminalCard>(session(), ColorScheme::dark);
        card->setHub(hub.get());
        card->resize(820, 560);
        card->show();
        row = std::make_unique<TabRowView>(session(), Theme(ColorScheme::dark));
        row->resize(240, TabRowView::kHeight);
        // Under the pointer a closable row shows its close button instead.
        row->setCanClose(false);
        row->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get(), test::scaledDeadline(5000)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(row.get(), test::scaledDeadline(5000)));
        ASSERT_TRUE(waitUntil([&] { return session().bridge().shellProcessID() > 0; }));
    }

    // Runs `tool` from the shell and waits until it holds the terminal,
    // shows `drawn` and a look found it; then the activity is read.
    void runUntilShown(const QString &tool, const QString &drawn) {
        test::typed(session().bridge()).send(*shellQuote(tool));
        ASSERT_TRUE(waitUntil([&] {
            return !session().bridge().shellInForeground() && session().bridge().visibleText(40).contains(drawn);
        }));
        ASSERT_TRUE(waitUntil([&] { return !SessionAccess::probeInFlight(session()); }));
        session().probeClaudeNow();
        ASSERT_TRUE(waitUntil([&] {
            return !SessionAccess::probeInFlight(session()) && session().isAgentProcessRunning() &&
                   !session().agentToolID().isEmpty();
        }));
        SessionAccess::tick(session());
    }

    // Ends the program in front and waits for the shell's prompt.
    void endProgram() {
        session().bridge().terminal().sendText("\x03");
        ASSERT_TRUE(waitUntil([&] { return session().bridge().shellInForeground(); }));
        ASSERT_TRUE(waitUntil([&] { return !SessionAccess::probeInFlight(session()); }));
        session().probeClaudeNow();
        ASSERT_TRUE(
            waitUntil([&] { return !SessionAccess::probeInFlight(session()) && !session().isAgentProcessRunning(); }));
    }

    std::unique_ptr<TerminalCard> card;
    std::unique_ptr<TabRowView> row;
};

} // namespace

// Claude retrying a request it cannot send still shows its working marker:
// the card shows its words and a warning, not that it thinks; the row warns
// with the words in its tooltip.
TEST_F(AgentToolWindow, TheCardAndTheRowShowTheToolsErrorNotWork) {
    test::FakeAgentFolder folder;
    test::FakeAgentScenario claude(folder, QStringLiteral("claude"));
    const QString retrying = test::readTestData(QStringLiteral("agents/claude/untrusted/07-working.txt"));
    ASSERT_FALSE(retrying.isEmpty());
    claude.show(retrying).stall(600);
    const QString tool = claude.write();
    showCardAndRow();
    ASSERT_NO_FATAL_FAILURE(runUntilShown(tool, QStringLiteral("attempt 2/10")));

    const QString words = QStringLiteral("Claude: Can't reach the API server \u2014 check your internet or DNS "
                                         "(ENOTFOUND) \u00B7 retrying in 1s \u00B7 attempt 2/10");
    CardHeader &header = *card->terminalArea()->header();
    // The header's line is cut at 80 characters.
    ASSERT_TRUE(waitUntil([&] { return header.statusText().startsWith(words.left(60)); }))
        << header.statusText().toStdString();
    EXPECT_TRUE(words.startsWith(header.statusText().chopped(1))) << header.statusText().toStdString();
    EXPECT_EQ(header.shownDotColor(), Theme(ColorScheme::dark).color(ThemeColor::yellow));
    TerminalActivityHUD *strip = card->terminalArea()->activityStrip();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(waitUntil([&] { return strip->isVisible(); }));
    EXPECT_EQ(strip->activity().headline, words);
    EXPECT_EQ(TerminalActivityHUD::subtitle(strip->activity()), QStringLiteral("error \u00B7 the tool retries"));
    EXPECT_FALSE(strip->activity().isThinking);

    ASSERT_TRUE(waitUntil([&] { return row->trailing() == TabRowView::Trailing::toolErrorBadge; }));
    EXPECT_TRUE(row->toolTip().contains(QStringLiteral("Can't reach the API server"))) << row->toolTip().toStdString();

    ASSERT_NO_FATAL_FAILURE(endProgram());
    EXPECT_TRUE(waitUntil([&] { return row->trailing() == TabRowView::Trailing::nothing; }));
    EXPECT_NE(header.shownDotColor(), Theme(ColorScheme::dark).color(ThemeColor::yellow));
}

// The row names the tool that holds the terminal whatever its own title
// says; a program that is no agent keeps its title as it is.
TEST_F(AgentToolWindow, TheRowNamesEachTool) {
    const struct {
        const char *program;
        const char *title;
        const char *shown;
    } table[] = {
        {"gemini", "\u25C7  Ready (home)", "Gemini \u00B7 Ready (home)"},
        // A title that names the tool in its own letter case names it already.
        {"gemini", "gemini \u2014 shop", "gemini \u2014 shop"},
        {"codex", "home", "Codex \u00B7 home"},
        {"claude", "\u2733 Claude Code", "Claude Code"},
        {"printer", "\u25C7  Ready (home)", "Ready (home)"},
    };
    std::vector<std::unique_ptr<test::FakeAgentFolder>> folders;
    QStringList tools;
    for (const auto &entry : table) {
        folders.push_back(std::make_unique<test::FakeAgentFolder>());
        test::FakeAgentScenario program(*folders.back(), QString::fromUtf8(entry.program));
        program
            .show(QStringLiteral("\x1b]0;") + QString::fromUtf8(entry.title) + QStringLiteral("\a") +
                  QStringLiteral("drawn by ") + QString::fromUtf8(entry.program) + u'\n')
            .stall(600);
        tools.append(program.write());
    }
    showCardAndRow();
    for (qsizetype i = 0; i < tools.size(); ++i) {
        const auto &entry = table[i];
        SCOPED_TRACE(entry.program);
        const QString drawn = QStringLiteral("drawn by ") + QString::fromUtf8(entry.program);
        if (QByteArray(entry.program) == "printer") {
            test::typed(session().bridge()).send(*shellQuote(tools[i]));
            ASSERT_TRUE(waitUntil([&] {
                return !session().bridge().shellInForeground() && session().bridge().visibleText(40).contains(drawn);
            }));
            ASSERT_TRUE(waitUntil([&] { return !SessionAccess::probeInFlight(session()); }));
            session().probeClaudeNow();
            ASSERT_TRUE(waitUntil([&] { return !SessionAccess::probeInFlight(session()); }));
            EXPECT_FALSE(session().isAgentProcessRunning());
        } else {
            ASSERT_NO_FATAL_FAILURE(runUntilShown(tools[i], drawn));
            EXPECT_EQ(session().agentToolID(), QString::fromUtf8(entry.program));
        }
        EXPECT_TRUE(waitUntil([&] { return row->shownTitle() == QString::fromUtf8(entry.shown); }))
            << row->shownTitle().toStdString();
        ASSERT_NO_FATAL_FAILURE(endProgram());
    }
}
