#pragma once

// A scripted stand-in for the `claude` tool with two faces. Run with the
// prompt flag it is the model behind a session's calls: it answers with the
// replies queued by the test, in order, each after its delay, and logs every
// call. Run without it, it is an interactive agent on the terminal that
// plays a scenario of screens, questions and an input prompt, logging every
// line typed to it.
#include "support/FakeAgentTools.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace korvane::test {

class FakeAgentScenario {
public:
    // The tool is written as `bin/<name>` in `folder`; its logs and replies
    // live beside it.
    FakeAgentScenario(FakeAgentFolder &folder, const QString &name = QStringLiteral("claude"));

    // --- the interactive face, in the order played ---
    // The folder-trust question, up until `times` Returns were typed; each
    // showing is marked "(question N)", counted from 1.
    FakeAgentScenario &trustQuestion(int times = 1);
    // A screen from tests/data/screens, left up.
    FakeAgentScenario &screen(const QString &name);
    // Any text, left up.
    FakeAgentScenario &show(const QString &text);
    // The input prompt with its "? for shortcuts" line; then every typed
    // line is logged until the input ends.
    FakeAgentScenario &prompt();
    // Reads and logs `lines` typed lines without changing the screen.
    FakeAgentScenario &readLines(int lines);
    FakeAgentScenario &stall(double seconds);
    FakeAgentScenario &exitWith(int code);

    // --- the model face ---
    // The next call answers with a result envelope around `reply`.
    void queueReply(const QString &reply, double delaySeconds = 0);
    // The next call ends with a failure and prints nothing.
    void queueFailure();

    // Writes the tool as played so far; call again after adding steps.
    QString write();
    QString binFolder() const;

    // What the interactive face read, one entry per typed line.
    QStringList typedLines() const;
    // How often the interactive face started.
    int starts() const;
    // The model face's calls, in order: the folder, then the process id and
    // the arguments after the prompt.
    QList<LoggedRun> calls() const;

private:
    FakeAgentFolder &folder_;
    QString name_;
    QByteArray steps_;
    int queued_ = 0;
    int questions_ = 0;
};

} // namespace korvane::test
