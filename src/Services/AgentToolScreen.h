#pragma once

#include <QList>
#include <QString>

namespace korvane {

// How one agent tool draws the parts of its full-screen interface that the
// app reads: the input box where its user types, the hints it prints under
// that box, the first-run questions a launch of the app's own may answer, and
// how it reports a failed request to its model.
// Adding an agent tool means adding its description to all().
struct AgentToolScreen {
    // The catalogue id of the tool ("claude", "codex", "gemini").
    QString toolID;
    // How the app names the tool to its user ("Claude").
    QString shortName;
    // The characters that open its input line, after any box edge.
    QString promptGlyphs;
    // Lower-case texts of the hint lines it draws under its input box. A
    // bare prompt line, with no rule or box around it, is its input box only
    // with one of these under it.
    QList<QString> footerHints;
    // Lower-case words of its folder-trust question (any of them, spaces
    // ignored), and the labels of the options that accept it, lower-case.
    QList<QString> trustQuestionWords;
    QList<QString> trustAcceptLabels;
    // Lower-case words of its first-run look question (the colour theme),
    // where any option is an answer that starts nothing.
    QList<QString> themeQuestionWords;
    // Lower-case texts that open a line on which it reports a failed request
    // to its model, after the line's glyph and any bracket ("api error").
    QList<QString> errorOpenings;
    // Lower-case texts of the line it shows while it retries such a request
    // on its own ("retrying in").
    QList<QString> retryMarks;
    // The glyphs that open its replies: one drawn after an error is newer
    // work.
    QString replyGlyphs;

    // Every catalogued tool's description.
    static const QList<AgentToolScreen> &all();
    // The description of `toolID`, or nullptr.
    static const AgentToolScreen *find(const QString &toolID);
};

} // namespace korvane
