#pragma once
// A supervision decision about one terminal as the model writes it, for the
// replies of fake brains.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace korvane::test {

struct DecisionFields {
    bool complete = false;
    double progress = 40;
    QString summary = QStringLiteral("Working");
    // Initialised, so a designated initializer may leave them out.
    QString intervention{};
    QJsonArray tests{};
    QString spawn{};
};

inline QString supervisionDecisionJSON(const DecisionFields &fields) {
    const QJsonObject reply{{"complete", fields.complete},
                            {"progress", fields.progress},
                            {"summary", fields.summary},
                            {"intervention", fields.intervention},
                            {"tests", fields.tests},
                            {"spawn", fields.spawn},
                            {"handoffTo", 0},
                            {"handoffMessage", ""}};
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

} // namespace korvane::test
