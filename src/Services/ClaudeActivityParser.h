#pragma once

#include "Services/WorkerActivity.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace korvane {

// Reads what an agent's full-screen interface leaves on a terminal screen:
// the tool steps it takes, its token counter, the elapsed time of the turn,
// sub-agents, whether it is thinking, how full its context window is, and
// whether its input box shows (read with AgentScreen, as the wait before
// typing reads it). Steps, sub-agents and the token count are
// read only while a working marker of one of the catalogued tools shows: a
// finished turn's steps are history. The step vocabulary is Claude Code's;
// other tools' screens and a plain shell yield little more than that marker.
//
// Pure functions that never fail: what cannot be read gives the neutral value.
// Every length and position counts user-perceived characters. `parse` runs
// every 1.2 s for every open session, so its work is bounded: it reads at most
// the last 131,072 characters and 400 lines.
namespace ClaudeActivityParser {

// `ownTexts`: what the app itself drew or typed into the terminal lately,
// never read as the agent's (see AgentScreen::read). A question open on the
// screen is no work, whatever its footer says; nor is a tool's report that a
// request to its model failed, while it retries or after. `heldBy`: the id of
// the tool whose process holds the terminal, when known.
WorkerActivity parse(QStringView screen, const QStringList &ownTexts = {}, const QString &heldBy = {});

// The headline of a tool's error: the tool's name and its words.
QString errorHeadline(const AgentToolError &error);

// The building blocks of `parse`.
std::optional<ActivityAction> parseAction(QStringView line);
bool isToolName(QStringView text);
QString cleanDetail(QStringView text, qsizetype maxChars);
bool isThinking(QStringView text);
// The agent's status line, with its token count: a line of the agent's own
// shape near the bottom of the screen, with nothing under it but what the
// agent draws there. Text of that shape shown by any other program (a file
// printed, a log) is followed by the shell's prompt and is no status line.
std::optional<QStringView> statusLine(QStringView screen);
qint64 extractTokens(QStringView text);
qint64 trailingNumberWithUnit(QStringView text);
qint64 numberWithUnit(QStringView text);
std::optional<qint64> extractElapsed(QStringView text);
QString headline(const QList<ActivityAction> &actions, bool thinking, QStringView buffer);
QString phrase(const ActivityAction &action);
std::optional<QString> spinnerVerb(QStringView text);
std::optional<int> extractContextPercent(QStringView text);
std::optional<int> firstPercent(QStringView text);

} // namespace ClaudeActivityParser

} // namespace korvane
