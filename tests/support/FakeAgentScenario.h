#pragma once

// A scripted stand-in for an agent tool run interactively on a terminal: it
// plays a scenario of screens, questions and an input prompt, logging every
// line typed to it. (The model behind a session's calls is a FakeBrain.)
#include "support/FakeAgentTools.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane::test {

// A way on from a question replayed from a recording: the keys of one typed
// line (without its Return, e.g. "\x1b[B" for Down; empty for a plain
// Return), the recorded steps they lead to, and the exit status when the
// tool ends after them.
struct ReplayAnswer {
    ReplayAnswer(QByteArray keys, QStringList steps, std::optional<int> exitCode = std::nullopt)
        : keys(std::move(keys)), steps(std::move(steps)), exitCode(exitCode) {}

    QByteArray keys;
    QStringList steps;
    std::optional<int> exitCode;
};

// How the tool's input box behaves, where the real tools differ.
struct FakeAgentBox {
    // The user's own words, in the box from the start.
    QByteArray usersWords = {};
    // Seconds the tool reads nothing after drawing its box, as claude does
    // while it starts: what arrives meanwhile is read at once, as one paste.
    double deafSeconds = 0;
    // A Return that follows text within this many seconds is a line break
    // of a paste, as gemini takes it.
    double returnGap = 0;
    // Seconds a sent prompt stays in the box, unchanged, before the tool
    // takes it (logs it) and clears the box; it reads nothing meanwhile.
    double slowToClearSeconds = 0;
    // Seconds the tool keeps a prompt it took (logged at once) drawn in its
    // box, under its transcript line for it, before clearing the box; it
    // reads nothing meanwhile.
    double keepsTakenSeconds = 0;
    // When set (a file's path): after the first prompt sent, the tool hands
    // the terminal to a child in a process group of its own, which draws
    // "(child running)" and waits until that file exists; then the tool
    // takes the terminal back and draws its box again.
    QString childUntil = {};
};

class FakeAgentScenario {
public:
    // The tool is written as `bin/<name>` in `folder`; its logs live
    // beside it.
    FakeAgentScenario(FakeAgentFolder &folder, const QString &name = QStringLiteral("claude"));

    // --- the scenario, in the order played ---
    // The folder-trust question, up until `times` Returns were typed; each
    // showing is marked "(question N)", counted from 1.
    FakeAgentScenario &trustQuestion(int times = 1);
    // The agent's question before it runs a command ("Do you want to
    // proceed?"), marked and answered as the trust question is.
    FakeAgentScenario &permissionQuestion(int times = 1);
    // Any question screen from tests/data/screens, marked and answered as
    // the trust question is.
    FakeAgentScenario &question(const QString &screenName, int times = 1);
    // A screen from tests/data/screens, left up.
    FakeAgentScenario &screen(const QString &name);
    // Any text, left up.
    FakeAgentScenario &show(const QString &text);
    // The input prompt with its "? for shortcuts" line, drawing what is
    // typed into it as the real tools do; then every prompt sent (a Return
    // alone after the text) is logged until the input ends. A read that
    // holds text and its Return together is a paste: its Return stays in the
    // box as a line break, shown and logged as " ⏎ ".
    FakeAgentScenario &prompt(const FakeAgentBox &box = {});
    // The input prompt as prompt() shows it, under `above` (a screen the tool
    // keeps drawn over its box, as an error's), which stays after each send.
    FakeAgentScenario &promptUnder(const QString &above, const FakeAgentBox &box = {});
    // The input prompt as prompt() shows it, for `lines` prompts sent; then
    // the scenario goes on.
    FakeAgentScenario &inputBox(int lines, const FakeAgentBox &box = {});
    // Reads and logs `lines` typed lines without changing the screen.
    FakeAgentScenario &readLines(int lines);
    // Waits `seconds`, reading nothing; a Control-C ends the tool at once.
    FakeAgentScenario &stall(double seconds);
    // Waits, reading nothing, until the file `name` exists in the folder
    // (see release()).
    FakeAgentScenario &holdUntilReleased(const QString &name);
    // Reads and throws away every key typed until the file `name` exists
    // in the folder, logging "(dropped)" for each read that held a key, as a
    // tool does with what arrives while it starts.
    FakeAgentScenario &dropKeysUntilReleased(const QString &name);
    FakeAgentScenario &exitWith(int code);

    // --- replaying a real tool's recording from tests/data/agents ---
    // `recording` is "<tool>/<scene>", a step is named as its files are
    // without the number ("trust-question" for 01-trust-question.bin).
    // Each step's bytes are printed exactly as the tool printed them, so the
    // screen reads as the step's .txt. Keys arrive as cooked, unechoed lines;
    // the terminal's answers to the queries the recording sends arrive as
    // input too and are dropped before a line is logged or matched.
    FakeAgentScenario &replay(const QString &recording, const QStringList &steps);
    // Reads typed lines, logging each, until one's keys are an answer's:
    // plays its steps, then ends the tool with its exit status or goes on
    // with the scenario. Other lines leave the screen as it is.
    FakeAgentScenario &replayAnswers(const QString &recording, const QList<ReplayAnswer> &answers);
    // The same for a tool that reads single keys as the real ones do: each
    // key is acted on as it arrives, without waiting for a Return. An
    // answer's keys name one key: "down", "up" or "return"; each key
    // pressed is logged by that name, and the terminal's answers to the
    // recording's queries are passed over.
    FakeAgentScenario &replayKeys(const QString &recording, const QList<ReplayAnswer> &answers);
    // The input box as prompt() reads it, on the last recorded screen: what
    // is typed is drawn where the tool left its cursor (its prompt line),
    // every prompt sent is logged and answered with `steps`, until the input
    // ends.
    FakeAgentScenario &replayPrompt(const QString &recording, const QStringList &steps, const FakeAgentBox &box = {});

    // Writes the tool as played so far; call again after adding steps.
    QString write();
    QString binFolder() const;

    // Lets the tool go on past holdUntilReleased(name).
    void release(const QString &name);

    // What the tool read, one entry per typed line.
    QStringList typedLines() const;
    // How often the tool started.
    int starts() const;

private:
    QByteArray replayed(const QString &recording, const QStringList &steps);
    QByteArray readTypedKeys();

    FakeAgentFolder &folder_;
    QString name_;
    QByteArray steps_;
    int questions_ = 0;
    bool echoOff_ = false;
    bool readsKeys_ = false;
};

} // namespace korvane::test
