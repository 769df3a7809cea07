// The hub's agent launch for a workstream kind: which installed tool starts,
// with which model argument, and the model name shown for it.
#include "Models/ModelRoutingTable.h"
#include "Models/SessionStore.h"
#include "Services/ShellQuote.h"

namespace korvane {

std::optional<QString> SessionStore::launchCommand(WorkstreamKind kind) const {
    const std::optional<CLIProvider> tool = installedProvider(kind);
    if (!tool) {
        return std::nullopt;
    }
    const std::optional<QString> path = detectedPath(detections_, *tool);
    if (!path) {
        return std::nullopt;
    }
    return launchCommand(*tool, *path, kind);
}

std::optional<QString> SessionStore::launchCommand(const CLIProvider &provider, const QString &resolvedPath,
                                                   WorkstreamKind kind) {
    // The path may hold anything a folder name can; plain single quotes
    // keep it one word, and a name that needs more is not typed at all.
    const std::optional<QString> executable = shellQuote(resolvedPath, ShellDialect::Posix);
    if (!executable) {
        return std::nullopt;
    }
    QString command = *executable;
    if (provider.skipPermsFlag) {
        command += u' ' + *provider.skipPermsFlag;
    }
    return command + modelArg(kind, provider);
}

QString SessionStore::modelArg(WorkstreamKind kind, const CLIProvider &provider) {
    const ModelRoutingTable::Row &row = ModelRoutingTable::row(kind);
    if (provider.id != row.preferredProviderID || !provider.modelFlag || !row.profile ||
        row.profile->modelID.isEmpty()) {
        return {};
    }
    return u' ' + *provider.modelFlag + u' ' + row.profile->modelID;
}

QString SessionStore::modelLabel(WorkstreamKind kind) const {
    const std::optional<CLIProvider> tool = installedProvider(kind);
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
