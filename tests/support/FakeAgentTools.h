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

// What the real tools print (on standard error) when they refuse a headless
// run in a folder they were never told to trust, and how they exit; recorded
// from gemini 0.72.0 and codex 0.177.3 in a fresh folder under a private
// home. claude 2.1.351 runs "-p" in such a folder without asking.
inline constexpr const char *kGeminiUntrustedRefusal =
    "\x1b[31mGemini CLI is not running in a trusted directory. To proceed, either use `--skip-trust`, set the "
    "`GEMINI_CLI_TRUST_WORKSPACE=true` environment variable, or trust this directory in interactive mode. For more "
    "details, see https://geminicli.com/docs/cli/trusted-folders/#headless-and-automated-environments\x1b[0m";
inline constexpr int kGeminiUntrustedExitCode = 55;
inline constexpr const char *kCodexUntrustedRefusal =
    "Not inside a trusted directory and --skip-git-repo-check was not specified.";
inline constexpr int kCodexUntrustedExitCode = 1;

// Shell text that refuses a headless run of `toolID` in a folder it does not
// trust, as the real tool does (nothing for a tool that never refuses).
QByteArray untrustedFolderRefusal(const QString &toolID);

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

// `bytes` as one single-quoted word of a script, line feeds and all.
QByteArray singleQuoted(QByteArray bytes);

// Shell text that prints `bytes` exactly, ending with a line feed.
QByteArray printExactly(const QByteArray &bytes);

// The fake brain: a stand-in for an agent tool, named like it, that records
// every call and answers from replies the test recorded beforehand.
//
// The script answers "--version" and "--help" like the real tool, unlogged
// (tool detection asks them). Every other call, headless or interactive, is
// call number n (1, 2, … in the order the calls start, also when they run at
// once): it is logged with its arguments, the folder it runs in and its pid,
// and answered with reply n, or the default reply when none was added for n.
// A reply prints its output, then sleeps (in a child process, as a real tool
// has children), then exits with its code. A headless call in a folder the
// tool does not trust is refused as the real tool refuses it, unlogged.
//
//   FakeBrain brain(folder);                 // writes <folder>/bin/claude
//   brain.addReply({resultEnvelope("- ok", 1, 1, 0)});
//   ... run the code under test with brain.path() or brain.binFolder() on PATH
//   ASSERT_TRUE(brain.waitForCalls(1));
//   brain.calls()[0].arguments ...
class FakeBrain {
public:
    struct Reply {
        QByteArray output;
        double sleepSeconds = 0;
        int exitCode = 0;
    };

    struct Call {
        QStringList arguments;
        // The folder's bytes as the process saw them (they need not be UTF-8).
        QByteArray folder;
        qint64 pid = 0;
    };

    // `toolID` is "claude", "codex" or "gemini".
    explicit FakeBrain(FakeAgentFolder &folder, const QString &toolID = QStringLiteral("claude"));

    // The script, and the folder holding it (to put on PATH).
    const QString &path() const { return path_; }
    QString binFolder() const;

    // Reply for the next call number that has none yet.
    void addReply(const Reply &reply);
    // Reply for every call without one of its own (at first: no output,
    // exit code 0).
    void setDefaultReply(const Reply &reply);

    // The calls logged so far, in call-number order.
    QList<Call> calls() const;
    // Runs the event loop until at least `count` calls are logged.
    bool waitForCalls(int count, int timeoutMs = 10000) const;

private:
    void writeReply(const QString &name, const Reply &reply);

    QString state_; // the folder with its log, replies and call numbers
    QString path_;
    int repliesAdded_ = 0;
};

} // namespace korvane::test
