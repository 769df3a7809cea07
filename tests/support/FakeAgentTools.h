#pragma once

// Stand-ins for the agent command-line tools: small shell scripts written by
// the test into a folder of its own, answering "--version" and "--help" the
// way the real tools do and a headless run the way the test needs.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace korvane::test {

// What the real tools print when asked who they are.
inline constexpr const char *kClaudeVersionText = "2.0.14 (Claude Code)";
inline constexpr const char *kCodexVersionText = "codex-cli 0.46.0";
inline constexpr const char *kGeminiHelpText = "Usage: gemini [options] [command]\n\nGemini CLI - Launch an "
                                               "interactive CLI, use -p/--prompt for non-interactive mode";

// A shell `case` branch set that answers the identity probes of `toolID`
// ("claude", "codex", "gemini") like the real tool, to put at the top of a
// fake's script.
QByteArray identityAnswers(const QString &toolID);

// The JSON result envelope a headless Claude Code run prints.
QByteArray resultEnvelope(const QString &result, qint64 inputTokens, qint64 outputTokens, double costUSD,
                          qint64 cacheReadTokens = 0, qint64 cacheCreationTokens = 0);

class FakeAgentFolder {
public:
    FakeAgentFolder();

    // The folder, or a folder below it.
    QString path(const QString &relative = {}) const;

    // Writes an executable /bin/sh script at `relative` (folders made as
    // needed) and returns its absolute path.
    QString writeScript(const QString &relative, const QByteArray &body);

    // A fake of the tool that identifies itself and then runs `headless`
    // for any other arguments ("$@" holds them).
    QString writeTool(const QString &relative, const QString &toolID, const QByteArray &headless);

private:
    QTemporaryDir dir_;
};

// Shell text that prints `bytes` exactly (through a here-document).
QByteArray printExactly(const QByteArray &bytes);

// A headless run as a logging fake saw it: the folder it ran in and the
// arguments after the prompt flag and the prompt.
struct LoggedRun {
    QString folder;
    QStringList arguments;
};

// Shell text that appends one line per run to `logPath` (a path without
// single quotes or tabs): the physical folder, then the arguments after the
// first two, tab-separated.
QByteArray logRun(const QString &logPath);
// The runs logged so far, in order; none when nothing ran.
QList<LoggedRun> readRunLog(const QString &logPath);

} // namespace korvane::test
