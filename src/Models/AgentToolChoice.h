#pragma once

#include "Services/CLIProvider.h"
#include "Services/ClaudeRunner.h"
#include "Services/WorkstreamKind.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// What the latest detection of the agent tools says about the choice of a
// tool: which ones are installed, where the selected one lives, and which
// installed tool serves a planned project's workstream.
namespace AgentToolChoice {

// The tools found on disk, in catalogue order.
QList<CLIProvider> installedProviders(const QList<CLIDetection> &detections);
// The tools not found, in catalogue order (offered for installation).
QList<CLIProvider> missingProviders(const QList<CLIDetection> &detections);
// The executable of the first detection of `provider`; nothing when that
// detection found none or no detection is of that tool.
std::optional<QString> detectedPath(const QList<CLIDetection> &detections, const CLIProvider &provider);
bool isInstalled(const QList<CLIDetection> &detections, const CLIProvider &provider);

// Where a headless runner of a tool finds it: the detected executable, or,
// while the first of its name has not said yet whether it is the tool, that
// one, for the runner to wait on; nothing when neither is known.
struct RunnerTool {
    std::optional<QString> path;
    ClaudeRunner::Identity identity = ClaudeRunner::Identity::Known;
};
RunnerTool runnerTool(const QList<CLIDetection> &detections, const CLIProvider &provider);

// The best answer known after a new detection: `fresh`, except that a tool
// it could not decide on (its probe ran out of time) keeps the executable
// `held` found for it when that is the very file being checked and still an
// executable.
QList<CLIDetection> bestKnown(const QList<CLIDetection> &held, const QList<CLIDetection> &fresh);

// The installed tool for a workstream of `kind`: the routing table's
// preferred tool when it is installed (not for general work), else the
// selected tool when it is installed, else the first installed tool;
// nothing when no tool is installed.
std::optional<CLIProvider> installedProvider(WorkstreamKind kind, const QList<CLIDetection> &detections,
                                             const CLIProvider &selected);

} // namespace AgentToolChoice

} // namespace korvane
