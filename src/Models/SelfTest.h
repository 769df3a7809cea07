#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace korvane {

// Where the self-test of a finished web site stands; the self-test screen
// shows it while the hub's selfTestVisible flag is set.
struct SelfTest {
    enum class Phase {
        loading,
        testing,
        passed,
        failed,
        // A fix went to the agents and the test will run again.
        reiterating,
        // No verdict: the site could not be served or loaded, or the judge
        // gave no usable answer. Never counted as passed.
        unverified,
    };

    // One feature judged in a round.
    struct FeatureCheck {
        QString name;
        bool passed = false;
        QString note;

        bool operator==(const FeatureCheck &) const = default;
    };

    Phase phase = Phase::loading;
    int round = 0;
    QString url;
    QList<FeatureCheck> checks;
    QString headline = QStringLiteral("Loading the finished site…");
    // What happened on the page that nobody saw: the dialogs it asked for
    // and how the self-test answered them, one line each, in order.
    QStringList notes;

    bool operator==(const SelfTest &) const = default;
};

} // namespace korvane
