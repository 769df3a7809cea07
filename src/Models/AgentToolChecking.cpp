/*
 * Tells which detected tools are still undecided and words that for a screen; the lookup by
 * provider and the list both rest on the isChecking() of a single detection.
 */
#include "Models/AgentToolChecking.h"

#include <QStringList>

namespace korvane::AgentToolChecking {

bool isChecking(const CLIDetection &detection) {
    // A known executable outweighs an undecided check: there is nothing left to wait for.
    return !detection.path && detection.notKnownYet;
}

bool isChecking(const QList<CLIDetection> &detections, const CLIProvider &provider) {
    for (const CLIDetection &detection : detections) {
        if (detection.provider.id == provider.id) {
            return isChecking(detection);
        }
    }
    // A tool without a detection is not being checked, so nobody waits for an answer.
    return false;
}

QList<CLIProvider> checkingProviders(const QList<CLIDetection> &detections) {
    QList<CLIProvider> checking;
    for (const CLIDetection &detection : detections) {
        if (isChecking(detection)) {
            checking.append(detection.provider);
        }
    }
    return checking;
}

QString checkingText(const QList<CLIProvider> &providers) {
    QStringList commands;
    for (const CLIProvider &provider : providers) {
        commands.append(provider.binary);
    }
    return QStringLiteral("checking ") + commands.join(QStringLiteral(", ")) + QStringLiteral("\u2026");
}

} // namespace korvane::AgentToolChecking
