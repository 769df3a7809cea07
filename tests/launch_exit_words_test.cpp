// The last words of an agent that ended at once, read off the terminal as a
// real bash left it: the launch line is found whole however the pane's width
// wrapped it, the words under it are the program's, and the app's own notes
// are not.
#include "Services/LaunchExitWords.h"
#include "terminal/DrawnRows.h"
#include "terminal/ProcessTerminal.h"

#include "support/DrawnBytes.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

const QString kPrompt = QStringLiteral("dev@box:~/shop$ ");
const QString kWords = QStringLiteral("Error: Invalid API key \u00B7 Please run /login");

// A program that says why it cannot start, and ends.
QString writeAgentThatEndsAtOnce(const QTemporaryDir &folder) {
    const QString path = folder.filePath(QStringLiteral("agent-that-ends"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) {
        return {};
    }
    script.write("#!/bin/bash\nprintf '%s\\n' '" + kWords.toUtf8() + "' >&2\nexit 1\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Runs `command` in a real bash on a terminal `cols` wide, as the app types a
// launch, and returns the screen once the prompt is back.
DrawnScreen screenAfter(const QString &command, int cols, const QTemporaryDir &home, const QString &note = {}) {
    ProcessTerminal terminal(24, cols);
    QStringList environment = ProcessTerminal::defaultEnvironment(QStringLiteral("xterm-256color"));
    environment << QStringLiteral("HOME=") + home.path() << QStringLiteral("PATH=/usr/bin:/bin")
                << QStringLiteral("PS1=") + kPrompt;
    if (!terminal.startProcess(QStringLiteral("/bin/bash"), {QStringLiteral("--norc"), QStringLiteral("-i")},
                               environment, home.path())) {
        return {};
    }
    const auto prompts = [&] { return drawnScreen(terminal.screen()).text().count(kPrompt.trimmed()); };
    if (!waitUntil([&] { return prompts() == 1; })) {
        return {};
    }
    terminal.sendText(command + u'\r');
    if (!waitUntil([&] { return prompts() == 2 && drawnScreen(terminal.screen()).text().contains(u"Invalid"); })) {
        return {};
    }
    if (!note.isEmpty()) {
        terminal.displayText(note);
        waitUntil([&] { return drawnScreen(terminal.screen()).text().contains(u"[AFK]"); });
    }
    return drawnScreen(terminal.screen());
}

TEST(LaunchExitWords, AreReadUnderTheLaunchLineHoweverItWrapped) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString agent = writeAgentThatEndsAtOnce(home);
    ASSERT_FALSE(agent.isEmpty());
    const QString command = agent + QStringLiteral(" --model opus --permission-mode manual");
    const int line = int(kPrompt.size() + command.size());
    const struct {
        const char *what;
        int cols;
    } layouts[] = {
        {"on one row", line + 8},
        {"a last piece of one character", line - 1},
        {"a last piece of two characters", line - 2},
        {"a last piece of three characters", line - 3},
        {"over three rows, a short last piece", (line - 2) / 2},
        {"filling its row exactly", line},
    };
    for (const auto &layout : layouts) {
        SCOPED_TRACE(layout.what);
        const DrawnScreen screen = screenAfter(command, layout.cols, home);
        ASSERT_FALSE(screen.rows.isEmpty());
        EXPECT_EQ(LaunchExitWords::under(screen, command), kWords) << screen.text().toStdString();
    }
}

// The app's note drawn after the shell's prompt came back is no word of the
// program's; with nothing of the program's under the launch, it said nothing.
TEST(LaunchExitWords, AreNeverTheAppsOwnNote) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString agent = writeAgentThatEndsAtOnce(home);
    const QString command = agent + QStringLiteral(" --model opus");
    const QString note = QStringLiteral("\r\n[AFK] agent not up yet, launching it (1/4)\u2026\r\n");
    const DrawnScreen screen = screenAfter(command, 40, home, note);
    ASSERT_FALSE(screen.rows.isEmpty());
    EXPECT_EQ(LaunchExitWords::under(screen, command, {note}), kWords) << screen.text().toStdString();

    // A launch line that wraps with the program silent: no words at all.
    const QByteArray silent = (kPrompt + command).toUtf8() + "\r\n" + kPrompt.toUtf8();
    EXPECT_EQ(LaunchExitWords::under(drawnFromBytes(silent, 10, 30), command), QString());
    // The launch line is not on screen: nothing is taken for its words.
    EXPECT_EQ(LaunchExitWords::under(drawnFromBytes("something else\r\n" + kPrompt.toUtf8(), 10, 30), command),
              QString());
}

} // namespace
} // namespace korvane::test
