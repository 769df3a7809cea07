#pragma once

#include "Services/AgentToolError.h"
#include "Services/DrawnScreen.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace korvane {

// One option of a question on an agent's screen, such as
// "❯ 1. Yes, I trust this folder".
struct AgentChoice {
    // "1", "2", … or "a", "b", …, lower-case.
    QString key;
    QString label;
    // A cursor character stands before it. A tool that shows its choice by
    // colour alone marks no option.
    bool marked = false;

    friend bool operator==(const AgentChoice &, const AgentChoice &) = default;
};

// What the bottom of an agent tool's screen shows.
struct AgentScreenReading {
    enum class Kind {
        // Neither: a shell, a screen being drawn, a tool's own output.
        other,
        // The tool's input box is the last thing drawn: nothing above it asks.
        inputBox,
        // The bottom lines offer a choice or ask for an answer.
        question,
    };
    Kind kind = Kind::other;
    // The tool whose input box shows, when one does.
    QString toolID;
    // The open question's options, top to bottom; empty for a question asked
    // by its words or an answer list alone.
    QList<AgentChoice> choices;
    // The open question's lines, lower-case, joined by line feeds.
    QString questionText;
    // Over the input box: the tool's report that its last request to its
    // model failed, when that is the newest thing in its transcript.
    std::optional<AgentToolError> error;
    // What is typed in the input box, its rows joined by line feeds, as the
    // tool drew it; empty for an empty box and for one that shows only the
    // tool's own placeholder (known by its muted look: a screen read from its
    // text alone shows every word as its user's).
    QString boxText;

    bool inputBoxShows() const { return kind == Kind::inputBox; }
    bool boxEmpty() const { return inputBoxShows() && boxText.isEmpty(); }
    bool questionOpen() const { return kind == Kind::question; }
};

// A first-run question of an agent tool: one the app may answer after a
// launch it typed itself, because no option of it starts, allows or pays for
// anything.
struct FirstRunQuestion {
    enum class Kind { folderTrust, theme };
    Kind kind = Kind::folderTrust;
    QString toolID;
    // The option that accepts, when the screen names one; for the theme any
    // option does, and the marked one is taken.
    std::optional<int> acceptIndex;
    // The option the cursor marks, when the screen shows one.
    std::optional<int> markedIndex;

    friend bool operator==(const FirstRunQuestion &, const FirstRunQuestion &) = default;
};

// Reads an agent tool's screen by its structure, with the tools' own
// descriptions (AgentToolScreen): the one reading that the wait before
// typing, the kick-off, the held queue, the session's events and the
// activity strip share. Pure; any letter case.
namespace AgentScreen {

// The phrases, lower-case, by which agent tools ask their user; bottom lines
// holding one ask, unless the tool's input box is drawn under them.
const QList<QString> &promptPhrases();

// Reads `screen`, the terminal's visible rows as drawn. Where a tool's input
// box (its prompt line, the rules or box around it and the hints under it) is
// the last thing drawn, no question is open, whatever the screen shows above
// it, and what is typed inside the box never counts, however many rows it
// takes; unless the line over the box asks for an answer (a line of the
// tool's own, not of its transcript, ending as a prompt does: "Commit
// message:", "What should it say?") or the box is a key or token field: then
// it is the answer's field, a question.
// Otherwise a question is open when the bottom lines offer two or more
// consecutive numbered or lettered options (with or without a cursor), an
// answer list such as "(y/n)", one of promptPhrases(), or a selection the
// user moves and confirms (two of: a cursor on an option, a tick, "↑/↓",
// "enter to …", "esc to …", one of the first three among them), while the
// tool shows no work going on. `ownTexts` are
// texts the app itself drew or typed into the terminal lately (its notes,
// the lines it typed): their rows are never read as the agent's.
// `heldBy`, the id of the tool whose process holds the terminal when known,
// names the box where several tools draw alike; without it, the tool whose
// own hints stand under the box does.
AgentScreenReading read(const DrawnScreen &screen, const QStringList &ownTexts = {}, const QString &heldBy = {});
// The same for a screen known by its text alone, its rows joined by line
// feeds.
AgentScreenReading read(QStringView screen, const QStringList &ownTexts = {}, const QString &heldBy = {});

// The tool's first-run question the reading shows (folder trust, the colour
// theme), or nothing: a sign-in, key or billing choice, a question that
// offers to run, allow, apply, edit, create or delete anything, and every
// question no tool's description names.
std::optional<FirstRunQuestion> firstRunQuestion(const AgentScreenReading &reading);

} // namespace AgentScreen

} // namespace korvane
