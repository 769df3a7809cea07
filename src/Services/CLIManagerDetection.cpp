// Finding the agent tools: candidate paths, identity probes, the user's login
// shell and configuration markers.
#include "Services/CLIManager.h"

#include "Services/BackgroundWork.h"
#include "Services/ProcessRunner.h"
#include "Services/ShellQuote.h"
#include "Services/Text.h"
#include "Services/Utf8.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace korvane {

namespace {

using namespace std::chrono_literals;

bool hasDecimalDigit(const QString &text) {
    const QList<uint> scalars = text.toUcs4();
    return std::any_of(scalars.begin(), scalars.end(), [](uint scalar) { return QChar::isDigit(char32_t(scalar)); });
}

// Whether a probe's output (stdout and stderr together) names the tool.
bool identifiesAs(const QString &output, const CLIProvider &provider) {
    const QString lower = output.toLower();
    if (provider.id == QLatin1String("claude")) {
        return lower.contains(QLatin1String("claude code")) && hasDecimalDigit(lower);
    }
    if (provider.id == QLatin1String("codex")) {
        return lower.contains(QLatin1String("codex cli")) ||
               (lower.contains(QLatin1String("codex")) && hasDecimalDigit(lower));
    }
    if (provider.id == QLatin1String("gemini")) {
        return lower.contains(QLatin1String("gemini cli"));
    }
    return false;
}

// The catalogue's candidate paths, then the tool's name in each absolute
// directory of the application's own search path, in order and without
// repeats: a tool the application can start is a tool it finds, also where
// the login shell's start-up drops that directory from the path.
QStringList searchedPaths(const CLIProvider &provider) {
    QStringList paths = provider.candidatePaths();
    const QStringList directories = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
    for (const QString &directory : directories) {
        if (!QDir::isAbsolutePath(directory)) {
            continue; // "." and other relative entries name no fixed place
        }
        const QString path = QDir::cleanPath(directory + u'/' + provider.binary);
        if (!paths.contains(path)) {
            paths.append(path);
        }
    }
    return paths;
}

} // namespace

std::optional<QString> CLIManager::verifiedPath(const std::optional<QString> &path, const CLIProvider &provider,
                                                const ExecutableTest &isExecutable, const Probe &probe) {
    if (!path || !isExecutable(*path)) {
        return std::nullopt;
    }
    // Gemini CLI's version output does not name it; only its help does.
    const QList<IdentityProbe> probes = provider.id == QLatin1String("gemini")
                                            ? QList<IdentityProbe>{IdentityProbe::Help}
                                            : QList<IdentityProbe>{IdentityProbe::Version, IdentityProbe::Help};
    for (IdentityProbe kind : probes) {
        const std::optional<QString> output = probe(*path, kind);
        if (output && identifiesAs(*output, provider)) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<QString> CLIManager::parseWhichOutput(const QString &output) {
    const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = text::trimmedSpacesAndTabs(*it);
        if (line.startsWith(u'/') && !line.contains(u' ') && !line.contains(u'\t')) {
            return line;
        }
    }
    return std::nullopt;
}

std::optional<QString> CLIManager::probeExecutable(const QString &path, IdentityProbe kind,
                                                   std::chrono::milliseconds timeout) {
    ProcessRequest request;
    request.program = path;
    request.arguments = {kind == IdentityProbe::Version ? QStringLiteral("--version") : QStringLiteral("--help")};
    request.timeout = timeout;
    request.killGrace = 100ms;
    request.outputDrain = 1s;
    request.endLeftoversAfterExit = true;
    const ProcessResult result = ProcessRunner::run(request);
    if (!result.succeeded()) {
        return std::nullopt;
    }
    const auto out = utf8::decodeStrict(result.standardOutput);
    const auto err = utf8::decodeStrict(result.standardError);
    if (!out || !err) {
        return std::nullopt;
    }
    return *out + *err;
}

CLIManager::Probe CLIManager::processProbe(Timing timing) {
    return
        [timing](const QString &path, IdentityProbe kind) { return probeExecutable(path, kind, timing.probeTimeout); };
}

std::optional<QString> CLIManager::firstIdentifiedCandidate(const CLIProvider &provider, Timing timing) {
    for (const QString &candidate : searchedPaths(provider)) {
        if (const auto path =
                verifiedPath(candidate, provider, &ProcessRunner::isExecutableFile, processProbe(timing))) {
            return path;
        }
    }
    return std::nullopt;
}

QString CLIManager::loginShellProgram(const QString &shellVariable, const ExecutableTest &isExecutable) {
    if (!shellVariable.isEmpty() && isExecutable(shellVariable)) {
        return shellVariable;
    }
    if (isExecutable(QStringLiteral("/bin/zsh"))) {
        return QStringLiteral("/bin/zsh");
    }
    return QStringLiteral("/bin/sh");
}

std::optional<CLIManager::ShellCommand> CLIManager::loginShellCommand(const CLIProvider &provider,
                                                                      const QString &shellVariable,
                                                                      const ExecutableTest &isExecutable) {
    ShellCommand command;
    command.program = loginShellProgram(shellVariable, isExecutable);
    // The line is read by that shell, with its own quoting.
    const std::optional<QString> binary = shellQuote(provider.binary, shellDialectOf(command.program));
    if (!binary) {
        return std::nullopt;
    }
    command.arguments = {QStringLiteral("-lic"),
                         QStringLiteral("command -v ") + *binary + QStringLiteral(" 2>/dev/null")};
    return command;
}

std::optional<QString> CLIManager::loginShellWhich(const CLIProvider &provider, Timing timing) {
    const std::optional<ShellCommand> command =
        loginShellCommand(provider, qEnvironmentVariable("SHELL"), &ProcessRunner::isExecutableFile);
    if (!command) {
        return std::nullopt;
    }
    ProcessRequest request;
    request.program = command->program;
    request.arguments = command->arguments;
    request.timeout = timing.loginShellTimeout;
    request.killGrace = 200ms;
    request.outputDrain = 1s;
    request.endLeftoversAfterExit = true;
    const ProcessResult result = ProcessRunner::run(request);
    if (!result.succeeded()) {
        return std::nullopt;
    }
    const QString output = utf8::decodeStrict(result.standardOutput).value_or(QString());
    return verifiedPath(parseWhichOutput(output), provider, &ProcessRunner::isExecutableFile, processProbe(timing));
}

CLIDetection CLIManager::detect(const CLIProvider &provider, bool askLoginShell, Timing timing) {
    CLIDetection detection{provider, firstIdentifiedCandidate(provider, timing), false};
    if (!detection.path && askLoginShell) {
        detection.path = loginShellWhich(provider, timing);
    }
    if (!detection.path) {
        const QDir home = QDir::home();
        const QStringList markers = CLIDetection::partialMarkers(provider);
        detection.partial =
            std::any_of(markers.begin(), markers.end(), [&home](const QString &marker) { return home.exists(marker); });
    }
    return detection;
}

QList<CLIDetection> CLIManager::detectAll() const {
    QList<CLIDetection> detections;
    for (const CLIProvider &provider : CLIProvider::all()) {
        detections.append(detect(provider, false, timing_));
    }
    return detections;
}

void CLIManager::detectAllThorough(std::function<void(QList<CLIDetection>)> completion) const {
    Timing timing = timing_;
    timing.probeTimeout = timing.thoroughProbeTimeout;
    BackgroundWork::start([timing, completion = std::move(completion)] {
        QList<CLIDetection> detections;
        for (const CLIProvider &provider : CLIProvider::all()) {
            detections.append(detect(provider, true, timing));
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [completion, detections = std::move(detections)] { completion(detections); },
            Qt::QueuedConnection);
    });
}

std::optional<QString> CLIManager::resolvePathFast(const CLIProvider &provider) const {
    return firstIdentifiedCandidate(provider, timing_);
}

} // namespace korvane
