#pragma once

#include "Services/ClarifyingQuestion.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

namespace korvane {

// The clarifying-questions step of a planned project: the questions the
// model asked and what the user answered so far.
struct ProjectClarify {
    QString brief;
    QList<ClarifyingQuestion> questions;
    // The options picked, by question id.
    QHash<QUuid, QSet<QString>> selections;
    // What the user typed, by question id.
    QHash<QUuid, QString> freeText;
    // The model is still writing the questions.
    bool thinking = false;

    bool operator==(const ProjectClarify &) const = default;

    // One line per answered question, in question order, joined by line
    // feeds: "• question → picks; typed text", the picks sorted and joined by
    // ", ", the typed text trimmed. Empty when nothing is answered.
    QString answersSummary() const;
};

} // namespace korvane
