// The run's agent launch for a workstream kind: which installed tool starts,
// with which model argument, and the model name shown for it.
#include "Models/AgentToolChoice.h"
#include "Models/AutonomousRun.h"
#include "Models/ModelRoutingTable.h"

#include "Models/TerminalBridge.h"
#include "Services/ShellQuote.h"

namespace korvane {

namespace {

// The installed tool for a kind with the path it was found at.
struct LaunchableTool {
    CLIProvider provider;
    QString path;
};

// The quoted executable, then the tool's own launch arguments (codex's
// "--no-daemon"), its skip flag and the model argument.
QString agentCommandLine(const QString &executable, const CLIProvider &provider, WorkstreamKind kind) {
    QString command = executable;
    for (const QString &argument : provider.launchArgs) {
        command += u' ' + argument;
    }
    if (provider.skipPermsFlag) {
        command += u' ' + *provider.skipPermsFlag;
    }
    return command + AutonomousRun::modelArg(kind, provider);
}

std::optional<LaunchableTool> launchableTool(const std::optional<CLIProvider> &tool,
                                             const QList<CLIDetection> &detections) {
    if (!tool) {
        return std::nullopt;
    }
    const std::optional<QString> path = AgentToolChoice::detectedPath(detections, *tool);
    if (!path) {
        return std::nullopt;
    }
    return LaunchableTool{*tool, *path};
}

} // namespace

std::optional<QString> AutonomousRun::launchCommand(WorkstreamKind kind, ShellDialect dialect) const {
    const std::optional<LaunchableTool> tool = launchableTool(host_->installedProvider(kind), host_->detections());
    if (!tool) {
        return std::nullopt;
    }
    return launchCommand(tool->provider, tool->path, kind, dialect);
}

std::optional<QString> AutonomousRun::launchCommand(const CLIProvider &provider, const QString &resolvedPath,
                                                    WorkstreamKind kind, ShellDialect dialect) {
    // The path may hold anything a folder name can; it is quoted the way the
    // shell that reads the line reads quotes, and a name that cannot be
    // given to that shell safely is not typed at all.
    const std::optional<QString> executable = shellQuote(resolvedPath, dialect);
    if (!executable) {
        return std::nullopt;
    }
    return agentCommandLine(*executable, provider, kind);
}

std::optional<QString> AutonomousRun::launchCommandIn(TerminalViewModel &terminal, WorkstreamKind kind,
                                                      const char *noAgentNote) const {
    const std::optional<LaunchableTool> tool = launchableTool(host_->installedProvider(kind), host_->detections());
    if (!tool) {
        terminal.bridge().display(QString::fromUtf8(noAgentNote));
        return std::nullopt;
    }
    const std::optional<QString> executable = terminal.quotedForShell(tool->path);
    if (!executable) {
        return std::nullopt;
    }
    return agentCommandLine(*executable, tool->provider, kind);
}

QString AutonomousRun::modelArg(WorkstreamKind kind, const CLIProvider &provider) {
    const ModelRoutingTable::Row &row = ModelRoutingTable::row(kind);
    if (provider.id != row.preferredProviderID || !provider.modelFlag || !row.profile ||
        row.profile->modelID.isEmpty()) {
        return {};
    }
    return u' ' + *provider.modelFlag + u' ' + row.profile->modelID;
}

QString AutonomousRun::modelLabel(WorkstreamKind kind) const {
    const std::optional<CLIProvider> tool = host_->installedProvider(kind);
    if (!tool) {
        return {};
    }
    const ModelRoutingTable::Row &row = ModelRoutingTable::row(kind);
    if (tool->id == row.preferredProviderID) {
        return row.preferredModelLabel;
    }
    return tool->modelLabel.isEmpty() ? tool->name : tool->modelLabel;
}

} // namespace korvane
