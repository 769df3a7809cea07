// Finding the agent tools: candidate paths, installed packages, kept answers,
// identity probes, the user's login shell and configuration markers, all read
// through the places of AgentToolPlaces.
#include "Services/CLIManager.h"

#include "Services/AgentToolAnswers.h"
#include "Services/BackgroundWork.h"
#include "Services/InstalledPackage.h"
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

// The tool's name in each directory of the application's own search path,
// then the catalogue's candidate paths, in order and without repeats, each
// where the places read it: the user's tool is the one their shell would
// start, the first of its name on the path (a wrapper before the package's
// own command, say); the candidate paths find a tool installed where the
// path does not reach.
QStringList searchedPaths(const CLIProvider &provider, const AgentToolPlaces &places) {
    QStringList paths;
    // Repeats are looked for after placeOf, so two spellings that lead to the same place are
    // examined once, at the position of the first.
    const auto add = [&](const QString &path) {
        const QString placed = places.placeOf(path);
        if (!paths.contains(placed)) {
            paths.append(placed);
        }
    };
    for (const QString &directory : places.searchPath) {
        // cleanPath removes doubled slashes, so a search path entry written as /usr/bin/ gives the
        // same text as /usr/bin and is recognised as a repeat.
        add(QDir::cleanPath(directory + u'/' + provider.binary));
    }
    for (const QString &candidate : provider.candidatePaths()) {
        add(candidate);
    }
    return paths;
}

} // namespace

// The first probe whose output identifies the tool decides, and later probes are not run.
// Otherwise one timeout is enough to leave the question open: when the first probe times out and
// the second answers with something else, the result is NotKnownYet, not Other.
CLIManager::Identity CLIManager::askedIdentity(const CLIProvider &provider,
                                               const std::function<ProbeAnswer(IdentityProbe kind)> &ask) {
    bool timedOut = false;
    for (IdentityProbe kind : provider.identityProbes) {
        const ProbeAnswer answer = ask(kind);
        if (answer.output && provider.identifiesAs(*answer.output)) {
            return Identity::Tool;
        }
        timedOut = timedOut || answer.timedOut;
    }
    return timedOut ? Identity::NotKnownYet : Identity::Other;
}

std::optional<QString> CLIManager::verifiedPath(const std::optional<QString> &path, const CLIProvider &provider,
                                                const ExecutableTest &isExecutable, const Probe &probe) {
    if (!path || !isExecutable(*path)) {
        return std::nullopt;
    }
    const Identity identity = askedIdentity(provider, [&](IdentityProbe kind) {
        // A caller's probe has no way to report a timeout, so missing output counts as a failed
        // identification and NotKnownYet cannot occur here.
        return ProbeAnswer{probe(*path, kind), false};
    });
    return identity == Identity::Tool ? path : std::nullopt;
}

std::optional<QString> CLIManager::parseWhichOutput(const QString &output) {
    const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    // Read from the end because the shell's startup files may print lines before the answer. A
    // greeting followed by /usr/bin/tool gives the path, while an alias definition is skipped
    // because it does not start with a slash.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = text::trimmedSpacesAndTabs(*it);
        if (line.startsWith(u'/') && !line.contains(u' ') && !line.contains(u'\t')) {
            return line;
        }
    }
    return std::nullopt;
}

CLIManager::ProbeAnswer CLIManager::probeExecutable(const QString &path, IdentityProbe kind,
                                                    std::chrono::milliseconds timeout) {
    // With no time left no process is started, and the probe is reported as timed out. The
    // executable thus stays NotKnownYet instead of being ruled out without having been asked.
    if (timeout <= 0ms) {
        return {std::nullopt, true};
    }
    ProcessRequest request;
    request.program = path;
    request.arguments = {kind == IdentityProbe::Version ? QStringLiteral("--version") : QStringLiteral("--help")};
    request.timeout = timeout;
    request.killGrace = 100ms;
    request.outputDrain = 1s;
    request.endLeftoversAfterExit = true;
    const ProcessResult result = ProcessRunner::run(request);
    // Only a timeout leaves the identity open; a run that fails in another way counts as an answer
    // that does not identify the tool.
    if (!result.succeeded()) {
        return {std::nullopt, result.outcome == ProcessResult::Outcome::TimedOut};
    }
    const auto out = utf8::decodeStrict(result.standardOutput);
    const auto err = utf8::decodeStrict(result.standardError);
    // If either stream is not valid UTF-8, both are discarded, and this too counts as not
    // identifying the tool.
    if (!out || !err) {
        return {};
    }
    // Both streams are joined, so the identifying text is found whichever one the tool prints it
    // to.
    return {*out + *err, false};
}

// Goes from the cheap checks to the costly one: executable file, installed package, kept answer in
// the quick pass, and only then the probes, which start processes.
CLIManager::Identity CLIManager::identityAt(const QString &path, const CLIProvider &provider, Pass &pass) {
    if (!ProcessRunner::isExecutableFile(path)) {
        return Identity::Other;
    }
    if (isInstalledPackageCommand(path, provider)) {
        return Identity::Tool;
    }
    const AgentToolAnswers answers(pass.places.answersFile);
    // An empty result means that nothing is kept, which differs from a kept "no". The lookup is
    // used at two moments: before asking in the quick pass, and after a timeout in both passes.
    const auto kept = [&]() -> std::optional<Identity> {
        if (const std::optional<bool> answer = answers.answer(path, provider)) {
            return *answer ? Identity::Tool : Identity::Other;
        }
        return std::nullopt;
    };
    // The quick pass takes what the file answered before; the thorough one
    // asks again, and keeps what it hears.
    if (!pass.thorough) {
        if (const std::optional<Identity> before = kept()) {
            return *before;
        }
    }
    // Taken before the first probe, so the stamp stored with the answer describes the file as it
    // was before it was asked, even if an update replaces it meanwhile.
    const QString asked = AgentToolAnswers::stampOf(path);
    const Identity identity = askedIdentity(provider, [&](IdentityProbe kind) {
        // The quick pass reads its shared budget again for each probe: if the first takes 700 of
        // 1000 ms, 300 remain for everything after it. The thorough pass gives each probe its full
        // timeout and must not use the budget, because a Forever timer reports -1 remaining, which
        // would be clamped to 0 and end every probe at once.
        const std::chrono::milliseconds timeout =
            pass.thorough ? pass.timing.thoroughProbeTimeout
                          : std::chrono::milliseconds(std::max<qint64>(0, pass.budget.remainingTime()));
        return probeExecutable(path, kind, timeout);
    });
    // Only a definite answer is kept, yes or no. Storing a timeout as "no" would make later quick
    // passes reject a tool that was merely slow.
    if (identity != Identity::NotKnownYet) {
        answers.remember(path, provider, identity == Identity::Tool, asked);
        return identity;
    }
    // A probe that ran out of time tells nothing: an answer heard before
    // stands.
    return kept().value_or(Identity::NotKnownYet);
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
    // There is no fallback to another shell: without known quoting the binary's name cannot be put
    // into the command line.
    if (!binary) {
        return std::nullopt;
    }
    // The shell runs as a login and interactive one so that it reads the startup files where users
    // extend their search path. Error output of the lookup itself is dropped.
    command.arguments = {QStringLiteral("-lic"),
                         QStringLiteral("command -v ") + *binary + QStringLiteral(" 2>/dev/null")};
    return command;
}

std::optional<QString> CLIManager::loginShellWhich(const CLIProvider &provider, const Pass &pass) {
    const std::optional<ShellCommand> command =
        loginShellCommand(provider, pass.places.shellVariable, &ProcessRunner::isExecutableFile);
    if (!command) {
        return std::nullopt;
    }
    ProcessRequest request;
    request.program = command->program;
    request.arguments = command->arguments;
    request.timeout = pass.timing.loginShellTimeout;
    request.killGrace = 200ms;
    request.outputDrain = 1s;
    request.endLeftoversAfterExit = true;
    const ProcessResult result = ProcessRunner::run(request);
    if (!result.succeeded()) {
        return std::nullopt;
    }
    const QString output = utf8::decodeStrict(result.standardOutput).value_or(QString());
    const std::optional<QString> answer = parseWhichOutput(output);
    if (!answer) {
        return std::nullopt;
    }
    // Mapped in the same way as the paths of searchedPaths, so the identity check reads the file
    // where the places put it.
    return pass.places.placeOf(*answer);
}

// Tries the searched paths, then in the thorough pass the login shell, and last the configuration
// markers. At most one of `path` and `checkingPath` is set, and `partial` is worked out only when
// no executable decided the search.
CLIDetection CLIManager::detect(const CLIProvider &provider, Pass &pass) {
    CLIDetection detection{provider, std::nullopt, false, false, std::nullopt};
    // The search ends at the first file that is the tool or may yet be: a
    // slow first install is waited for, never passed over for the next.
    const auto decided = [&](const QString &path) {
        switch (identityAt(path, provider, pass)) {
        case Identity::Tool:
            detection.path = path;
            return true;
        case Identity::NotKnownYet:
            detection.notKnownYet = true;
            detection.checkingPath = path;
            return true;
        case Identity::Other:
            return false;
        }
        return false;
    };
    const QStringList paths = searchedPaths(provider, pass.places);
    // The predicate also fills in `detection`, so this relies on any_of going in order and
    // stopping at the first true; a later path could otherwise overwrite the result.
    if (std::any_of(paths.cbegin(), paths.cend(), decided)) {
        return detection;
    }
    if (pass.thorough) {
        // The shell's answer only names a file, which still has to pass the same identity check as
        // the others.
        if (const std::optional<QString> answer = loginShellWhich(provider, pass); answer && decided(*answer)) {
            return detection;
        }
    }
    const QDir home(pass.places.home);
    const QStringList markers = CLIDetection::partialMarkers(provider);
    // The markers are resolved against the home directory, and one that exists is enough.
    detection.partial =
        std::any_of(markers.begin(), markers.end(), [&home](const QString &marker) { return home.exists(marker); });
    return detection;
}

// The budget starts running here, so a pass has to be made right before it is used and not kept
// for a later detection.
CLIManager::Pass CLIManager::quickPass() const {
    return Pass{timing_, AgentToolPlaces::current(), false, QDeadlineTimer(timing_.probeTimeout)};
}

QList<CLIDetection> CLIManager::detectAll() const {
    // One pass serves all tools, so they share a single budget. If the first tool uses it up,
    // later ones can still be found by package or kept answer, but those that need a probe come
    // back as not known yet.
    Pass pass = quickPass();
    QList<CLIDetection> detections;
    for (const CLIProvider &provider : CLIProvider::all()) {
        detections.append(detect(provider, pass));
    }
    return detections;
}

void CLIManager::detectAllThorough(std::function<void(QList<CLIDetection>)> completion) const {
    // The places are this thread's environment, read before the work moves.
    Pass pass{timing_, AgentToolPlaces::current(), true, QDeadlineTimer(QDeadlineTimer::Forever)};
    // Captures copies of the pass and the callback but not `this`, so the manager may be gone
    // before the work ends. It is mutable because detect takes the pass by reference.
    BackgroundWork::start([pass, completion = std::move(completion)]() mutable {
        QList<CLIDetection> detections;
        for (const CLIProvider &provider : CLIProvider::all()) {
            detections.append(detect(provider, pass));
        }
        // The application object lives on the main thread, so the queued call runs `completion`
        // there, once its event loop gets to it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [completion, detections = std::move(detections)] { completion(detections); },
            Qt::QueuedConnection);
    });
}

bool CLIManager::confirmsIdentity(const QString &path, const CLIProvider &provider,
                                  std::chrono::milliseconds longest) const {
    // Follows the quick rules, so a kept answer is returned without starting a process. `longest`
    // covers all probes together, and running out of time gives false just as a definite "no"
    // does.
    Pass pass{timing_, AgentToolPlaces::current(), false, QDeadlineTimer(longest)};
    return identityAt(path, provider, pass) == Identity::Tool;
}

std::optional<QString> CLIManager::resolvePathFast(const CLIProvider &provider) const {
    Pass pass = quickPass();
    for (const QString &path : searchedPaths(provider, pass.places)) {
        // Unlike detect, this passes over a file that is not known yet and goes on to the next
        // path, so the result can be a later file than the one detect is waiting for.
        if (identityAt(path, provider, pass) == Identity::Tool) {
            return path;
        }
    }
    return std::nullopt;
}

} // namespace korvane
