/*
 * Answers questions about single tools from a list of detections and picks the one that serves a
 * workstream. detectedPath() and runnerTool() both stop at the first detection with the provider's
 * id, so they agree when an id occurs twice. bestKnown() merges an older list into a newer one and
 * yields a list of the same kind, which the other functions can read. Nothing is kept between
 * calls.
 */
#include "Models/AgentToolChoice.h"

#include "Models/ModelRoutingTable.h"
#include "Services/ClaudeRunner.h"
#include "Services/ProcessRunner.h"

namespace korvane::AgentToolChoice {

namespace {

std::optional<CLIProvider> withID(const QList<CLIProvider> &providers, const QString &id) {
    for (const CLIProvider &provider : providers) {
        if (provider.id == id) {
            return provider;
        }
    }
    return std::nullopt;
}

} // namespace

QList<CLIProvider> installedProviders(const QList<CLIDetection> &detections) {
    QList<CLIProvider> installed;
    for (const CLIDetection &detection : detections) {
        if (detection.path) {
            installed.append(detection.provider);
        }
    }
    return installed;
}

QList<CLIProvider> missingProviders(const QList<CLIDetection> &detections) {
    QList<CLIProvider> missing;
    for (const CLIDetection &detection : detections) {
        if (!detection.path) {
            missing.append(detection.provider);
        }
    }
    return missing;
}

std::optional<QString> detectedPath(const QList<CLIDetection> &detections, const CLIProvider &provider) {
    for (const CLIDetection &detection : detections) {
        if (detection.provider.id == provider.id) {
            return detection.path;
        }
    }
    return std::nullopt;
}

RunnerTool runnerTool(const QList<CLIDetection> &detections, const CLIProvider &provider) {
    for (const CLIDetection &detection : detections) {
        if (detection.provider.id != provider.id) {
            continue;
        }
        if (detection.path) {
            return {detection.path, ClaudeRunner::Identity::Known};
        }
        if (detection.checkingPath) {
            return {detection.checkingPath, ClaudeRunner::Identity::StillChecking};
        }
        // The first detection of this id settles the matter; a later duplicate is not consulted.
        break;
    }
    // The identity here is just the default Known; the absent path is what says there is nothing
    // to run.
    return {};
}

bool isInstalled(const QList<CLIDetection> &detections, const CLIProvider &provider) {
    return detectedPath(detections, provider).has_value();
}

QList<CLIDetection> bestKnown(const QList<CLIDetection> &held, const QList<CLIDetection> &fresh) {
    QList<CLIDetection> known = fresh;
    for (CLIDetection &detection : known) {
        // Decided answers stand, "not found" included, so a tool that has since been removed does
        // not come back from `held`.
        if (!detection.notKnownYet) {
            continue;
        }
        // Only the install being checked may keep its earlier answer: another
        // of the same name found before is not the user's first one.
        const std::optional<QString> found = detectedPath(held, detection.provider);
        // If `held` has /usr/bin/codex while /opt/bin/codex is being checked, the paths differ and
        // the fresh, undecided entry stays. The file is tested again because it may have gone
        // since `held` was made.
        if (found && found == detection.checkingPath && ProcessRunner::isExecutableFile(*found)) {
            detection = CLIDetection{detection.provider, found, false, false, std::nullopt};
        }
    }
    return known;
}

std::optional<CLIProvider> installedProvider(WorkstreamKind kind, const QList<CLIDetection> &detections,
                                             const CLIProvider &selected) {
    const QList<CLIProvider> installed = installedProviders(detections);
    if (installed.isEmpty()) {
        return std::nullopt;
    }
    // General work skips the routing table, which leaves the choice to the user's selection.
    if (kind != WorkstreamKind::General) {
        if (auto preferred = withID(installed, ModelRoutingTable::row(kind).preferredProviderID)) {
            return preferred;
        }
    }
    if (auto chosen = withID(installed, selected.id)) {
        return chosen;
    }
    return installed.first();
}

} // namespace korvane::AgentToolChoice
