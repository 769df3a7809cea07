// The fake agent replays the screens recorded from the real tools (under
// tests/data/agents) so that this terminal holds each one exactly as it held
// the real tool's: end-to-end tests then read what the real tools draw.
#include "terminal/ProcessTerminal.h"

#include "support/FakeAgentScenario.h"
#include "support/TestData.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The screen as the recorder wrote it: rows without trailing blanks, no
// blank rows at the end.
QString recordedFormOf(const ProcessTerminal &terminal) {
    QStringList rows;
    for (int row = 0; row < terminal.rows(); ++row) {
        QString text = terminal.rowText(row);
        while (text.endsWith(u' ')) {
            text.chop(1);
        }
        rows << text;
    }
    while (!rows.isEmpty() && rows.constLast().isEmpty()) {
        rows.removeLast();
    }
    return rows.join(u'\n') + u'\n';
}

class AgentRecordingReplay : public ::testing::Test {
protected:
    void start(FakeAgentScenario &tool) {
        const QString script = tool.write();
        QStringList environment = ProcessTerminal::defaultEnvironment(QStringLiteral("xterm-256color"));
        environment << QStringLiteral("HOME=") + folder.path() << QStringLiteral("PATH=/usr/bin:/bin");
        ASSERT_TRUE(terminal.startProcess(script, {}, environment, folder.path()));
    }

    // Waits until the screen reads as the recorded step's text.
    void expectScreen(const QString &recordedText) {
        ASSERT_FALSE(recordedText.isEmpty());
        waitUntil([&] { return recordedFormOf(terminal) == recordedText; });
        EXPECT_EQ(recordedFormOf(terminal), recordedText);
    }

    FakeAgentFolder folder;
    ProcessTerminal terminal{24, 80};
};

// Every step of every recording, played in order, leaves the screen it left
// when the real tool ran: nothing the tools printed depends on more than the
// bytes themselves and this terminal's answers to their queries.
TEST_F(AgentRecordingReplay, EveryRecordedStepReadsAsRecorded) {
    const QDir agents(QStringLiteral(KORVANE_TEST_DATA_DIR "/agents"));
    QStringList recordings;
    for (const QString &tool : agents.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        for (const QString &scene :
             QDir(agents.filePath(tool)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            recordings << tool + u'/' + scene;
        }
    }
    ASSERT_GE(recordings.size(), 3);
    for (const QString &recording : recordings) {
        SCOPED_TRACE(recording.toStdString());
        FakeAgentFolder stepFolder;
        FakeAgentScenario tool(stepFolder);
        const QStringList files =
            QDir(agents.filePath(recording)).entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
        ASSERT_FALSE(files.isEmpty());
        for (const QString &file : files) {
            tool.replay(recording, {file.mid(3).chopped(4)}).holdUntilReleased(file);
        }
        ProcessTerminal stepTerminal(24, 80);
        QStringList environment = ProcessTerminal::defaultEnvironment(QStringLiteral("xterm-256color"));
        environment << QStringLiteral("HOME=") + stepFolder.path() << QStringLiteral("PATH=/usr/bin:/bin");
        ASSERT_TRUE(stepTerminal.startProcess(tool.write(), {}, environment, stepFolder.path()));
        for (const QString &file : files) {
            SCOPED_TRACE(file.toStdString());
            const QString recorded =
                readTestData(QStringLiteral("agents/") + recording + u'/' + file.chopped(4) + QStringLiteral(".txt"));
            ASSERT_FALSE(recorded.isEmpty());
            waitUntil([&] { return recordedFormOf(stepTerminal) == recorded; });
            EXPECT_EQ(recordedFormOf(stepTerminal), recorded);
            tool.release(file);
        }
    }
}

TEST_F(AgentRecordingReplay, ClaudeInAnUntrustedFolderReadsAsRecordedUpToItsError) {
    const QString recording = QStringLiteral("claude/untrusted");
    FakeAgentScenario claude(folder);
    claude.replay(recording, {QStringLiteral("trust-question")})
        .replayAnswers(recording,
                       {{"\x1b[B", {QStringLiteral("trust-yes-selected"), QStringLiteral("api-key-question")}}})
        .replayAnswers(recording, {{"\x1b[A", {QStringLiteral("api-key-yes-selected"), QStringLiteral("input-idle")}}})
        .replayPrompt(recording, {QStringLiteral("input-typed"), QStringLiteral("working"), QStringLiteral("error")});
    start(claude);

    expectScreen(readTestData(QStringLiteral("agents/claude/untrusted/01-trust-question.txt")));
    // The answers the terminal gave to the tool's queries are not typed lines.
    terminal.send("\x1b[B\r");
    expectScreen(readTestData(QStringLiteral("agents/claude/untrusted/03-api-key-question.txt")));
    terminal.send("\x1b[A\r");
    expectScreen(readTestData(QStringLiteral("agents/claude/untrusted/05-input-idle.txt")));
    // Typed text shows on the prompt line (after a no-break space, as the
    // tool draws it); its Return, alone, sends it.
    terminal.send("say hello");
    ASSERT_TRUE(waitUntil([&] { return recordedFormOf(terminal).contains(QStringLiteral("\u276F\u00A0say hello\n")); }))
        << recordedFormOf(terminal).toStdString();
    terminal.send("\r");
    expectScreen(readTestData(QStringLiteral("agents/claude/untrusted/08-error.txt")));
    EXPECT_EQ(claude.typedLines(), (QStringList{QStringLiteral("\x1b[B"), QStringLiteral("\x1b[A"), "say hello"}));
}

TEST_F(AgentRecordingReplay, ClaudeRefusedTheFolderShowsItsExitMessageAndEnds) {
    const QString recording = QStringLiteral("claude/no-exit");
    FakeAgentScenario claude(folder);
    claude.replay(recording, {QStringLiteral("trust-question")})
        .replayAnswers(recording, {{"", {QStringLiteral("exit-message")}, 1}, {"\x1b[B", {}}})
        .exitWith(0);
    QSignalSpy exited(&terminal, &ProcessTerminal::processExited);
    start(claude);

    expectScreen(readTestData(QStringLiteral("agents/claude/no-exit/01-trust-question.txt")));
    // A key no answer names leaves the question up.
    terminal.send("x\r");
    terminal.send("\r");
    ASSERT_TRUE(exited.wait(scaledDeadline(10000)));
    EXPECT_EQ(exited.constFirst().constFirst().toInt(), 1);
    expectScreen(readTestData(QStringLiteral("agents/claude/no-exit/02-exit-message.txt")));
    EXPECT_EQ(claude.typedLines(), (QStringList{QStringLiteral("x"), QString()}));
}

} // namespace
} // namespace korvane::test
