/*
 * Turns the questions and the answers given so far into plain text, walking the question list, so
 * an answer whose question is not listed is left out.
 */
#include "Models/ProjectClarify.h"

#include "Services/Text.h"

#include <QStringList>

#include <algorithm>

namespace korvane {

QString ProjectClarify::answersSummary() const {
    QStringList lines;
    for (const ClarifyingQuestion &question : questions) {
        QStringList parts;
        const QSet<QString> picks = selections.value(question.id);
        if (!picks.isEmpty()) {
            QStringList sorted(picks.begin(), picks.end());
            // A QSet has no stable order; sorting makes equal picks give equal text.
            std::sort(sorted.begin(), sorted.end());
            parts.append(sorted.join(QStringLiteral(", ")));
        }
        const QString typed = text::trimmedWhitespace(freeText.value(question.id));
        if (!typed.isEmpty()) {
            parts.append(typed);
        }
        // Picks B and A with " x " typed for question Q give "• Q → A, B; x".
        if (!parts.isEmpty()) {
            lines.append(QStringLiteral("• ") + question.question + QStringLiteral(" → ") +
                         parts.join(QStringLiteral("; ")));
        }
    }
    return lines.join(u'\n');
}

} // namespace korvane
