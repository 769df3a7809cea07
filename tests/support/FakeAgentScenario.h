#pragma once

// A scripted stand-in for an agent tool run interactively on a terminal: it
// plays a scenario of screens, questions and an input prompt, logging every
// line typed to it. (The model behind a session's calls is a FakeBrain.)
#include "support/FakeAgentTools.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korvane::test {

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
    // The input prompt with its "? for shortcuts" line; then every typed
    // line is logged until the input ends.
    FakeAgentScenario &prompt();
    // The input prompt as prompt() shows it, for `lines` typed lines; then
    // the scenario goes on.
    FakeAgentScenario &inputBox(int lines);
    // Reads and logs `lines` typed lines without changing the screen.
    FakeAgentScenario &readLines(int lines);
    FakeAgentScenario &stall(double seconds);
    // Waits, reading nothing, until the file `name` exists in the folder
    // (see release()).
    FakeAgentScenario &holdUntilReleased(const QString &name);
    FakeAgentScenario &exitWith(int code);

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
    FakeAgentFolder &folder_;
    QString name_;
    QByteArray steps_;
    int questions_ = 0;
};

} // namespace korvane::test
