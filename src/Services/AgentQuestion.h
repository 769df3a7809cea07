#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace korvane {

// A question an agent tool asks its user: whether to run a command, make an
// edit or create a file, trust a folder, or any yes/no. What is typed while
// one shows answers it, so only the user does.
namespace AgentQuestion {

// The phrases, lower-case, by which agent tools ask: a session's
// "waiting for input" event looks for these alone.
const QList<QString> &promptPhrases();

// Whether the last 12 non-empty lines of `screen` ask the user something:
// one of promptPhrases(), a numbered choice menu with its
// cursor, or an answer list such as "(y/N)" or "[y/n/a]". Any letter case.
bool isOpenOn(QStringView screen);

// Whether those lines ask leave to act ("Do you want to proceed?", "Do you
// want to make this edit…?", a y/n answer): the user's to answer, never the
// app's, whatever launch brought the agent up.
bool asksPermission(QStringView screen);

// The screen tests of the loops that wait on an agent CLI. Each searches
// exactly the text it is given, which its callers lower-case.
// The folder-trust question.
bool showsTrustPrompt(const QString &screen);
// The trust question or a first-run confirmation or choice, which a launch
// of the agent's own brings up.
bool showsFirstRunQuestion(const QString &screen);
// A first-run question, or any question isOpenOn() sees.
bool showsQuestion(const QString &screen);
// The agent's ready input prompt (or anything drawn like it, a question's
// box among them: callers also ask showsQuestion).
bool showsInputBox(const QString &screen);

} // namespace AgentQuestion

} // namespace korvane
