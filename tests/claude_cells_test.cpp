// Notebook cells made of an agent's transcript, found by the directory a
// terminal is in or by the directory of the agent under its shell.
#include "Models/TerminalBridge.h"
#include "Services/ClaudeSessionScanner.h"

#include "support/ProcessWatch.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

using korvane::ClaudeSessionScanner;
using korvane::NotebookCell;
using korvane::TerminalBridge;

namespace {

// Each test gets an empty home folder of its own and HOME points there, so the transcripts found
// are the ones the test wrote. env is declared after home and so destroyed first, while the folder
// still exists.
class ClaudeCellsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("HOME", home.path().toUtf8());
        QDir(home.path()).mkpath("work");
        QDir(home.path()).mkpath("elsewhere");
    }

    QString dir(const QString &name) const { return home.path() + '/' + name; }

    // Asks the scanner itself for the folder that belongs to cwd, so the naming rule isn't
    // repeated here. The file name is a fresh UUID without braces, so two transcripts for one
    // directory don't collide. A failed ASSERT leaves only this helper, not the test that called
    // it.
    void writeTranscript(const QString &cwd, const QByteArray &records) {
        const QString folder = ClaudeSessionScanner::projectFolder(home.path() + "/.claude/projects", cwd);
        QDir().mkpath(folder);
        QFile file(folder + '/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".jsonl");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(records);
    }

    QTemporaryDir home;
    korvane::test::ScopedEnvironment env;
};

// The second user record holds a tool result, not a prompt, so it must not open a third turn. The
// last prompt has no answer after it.
const QByteArray kTwoTurns =
    R"({"type":"user","message":{"role":"user","content":"Fix the login form"}}
{"type":"assistant","message":{"content":[{"type":"text","text":"Looking."},{"type":"tool_use","name":"Read","input":{"file_path":"/tmp/a.txt"}}]}}
{"type":"user","message":{"content":[{"type":"tool_result","content":"ok"}]}}
{"type":"user","message":{"content":"Now run the tests"}}
)";

NotebookCell cell(int id, const QString &command, const QString &output) {
    NotebookCell made;
    made.id = id;
    made.command = command;
    made.output = output;
    made.exitCode = 0;
    made.running = false;
    return made;
}

} // namespace

TEST_F(ClaudeCellsTest, OneFinishedCellPerTurn) {
    writeTranscript(dir("work"), kTwoTurns);
    // The text and the tool use of one answer share a cell, a line each; the tool's result shows
    // in neither cell.
    EXPECT_EQ(TerminalBridge::claudeCells(dir("work"), 0),
              (QList<NotebookCell>{cell(0, "Fix the login form", "Looking.\n\u2022 Read(/tmp/a.txt)"),
                                   cell(1, "Now run the tests", "(no response captured)")}));
}

TEST_F(ClaudeCellsTest, NoTranscriptAndNoShellGivesNothing) {
    EXPECT_TRUE(TerminalBridge::claudeCells(dir("work"), 0).isEmpty());
    EXPECT_TRUE(TerminalBridge::claudeCells("/no/such/dir", -1).isEmpty());
}

TEST_F(ClaudeCellsTest, FallsBackToTheDirectoryOfTheAgentUnderTheShell) {
    writeTranscript(dir("elsewhere"), kTwoTurns);
    QTemporaryDir bin;
    const QString script = bin.path() + "/claude";
    // The script blocks in read until its standard input closes, which keeps the agent alive while
    // it is looked for.
    ASSERT_TRUE(korvane::test::writeExecutable(script, "#!/bin/sh\nread line\n"));
    QProcess agent;
    // Only elsewhere has a transcript and the agent works there, so cells asked for work can come
    // only from the agent's own directory.
    agent.setWorkingDirectory(dir("elsewhere"));
    agent.start(script, {});
    ASSERT_TRUE(agent.waitForStarted(korvane::test::scaledDeadline(10'000)));
    // This test process plays the shell the agent runs under.
    const pid_t shell = pid_t(QCoreApplication::applicationPid());
    QList<NotebookCell> cells;
    EXPECT_TRUE(korvane::test::waitUntil([&] {
        cells = TerminalBridge::claudeCells(dir("work"), shell);
        return !cells.isEmpty();
    }));
    EXPECT_EQ(cells.size(), 2);
    agent.closeWriteChannel();
    EXPECT_TRUE(agent.waitForFinished(korvane::test::scaledDeadline(10'000)));
}

// A transcript is read as it streams: a record too long to show (a huge
// pasted file) is skipped whole, the lines around it are read as usual, and
// a last line without its line end still counts.
TEST_F(ClaudeCellsTest, ARecordOverTheLineCapIsSkippedAndTheRestRead) {
    // The padding alone exceeds the cap, so the record is too long whatever surrounds it.
    const QByteArray huge = R"({"type":"assistant","message":{"content":[{"type":"text","text":")" +
                            QByteArray(ClaudeSessionScanner::kMaxRecordBytes + 70'000, 'z') + "\"}]}}\n";
    // 69 bytes stand before the padding and 5 after it: with the cap less 80 spaces between them,
    // the record is 6 bytes under the cap, its line end not counted.
    const QByteArray atTheCap = R"({"type":"assistant","message":{"content":[{"type":"text","text":"kept)" +
                                QByteArray(ClaudeSessionScanner::kMaxRecordBytes - 80, ' ') + "\"}]}}\n";
    ASSERT_LE(atTheCap.size() - 1, ClaudeSessionScanner::kMaxRecordBytes);
    writeTranscript(dir("work"), R"({"type":"user","message":{"content":"first"}})"
                                 "\n" +
                                     huge + atTheCap + R"({"type":"user","message":{"content":"second"}})");
    const QList<NotebookCell> cells = TerminalBridge::claudeCells(dir("work"), 0);
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells[0].command, "first");
    // The padding spaces are part of the text, so only the trimmed output equals "kept".
    EXPECT_EQ(cells[0].output.trimmed(), "kept");
    EXPECT_EQ(cells[1], cell(1, "second", "(no response captured)"));
}
