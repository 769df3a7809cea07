#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <optional>

namespace korvane {

struct AgentToolScreen;

// One agent command-line tool the application can drive, described in one
// place: its names and command, how it is told apart from other programs when
// it is looked for, how it runs headless, how it reopens a past session, the
// names its running process goes by, and (through screen()) how its screen is
// read. Adding a tool means adding its entry here, its screen description and
// its recordings. Records are identified by `id` alone: two records with the
// same id are equal and hash alike whatever their other fields hold.
struct CLIProvider {
    // How an executable is asked who it is: "--version" or "--help".
    enum class IdentityProbe { Version, Help };

    // Lower-case words whose presence in a probe's answer names the tool;
    // with `needsDigit`, only when the answer also holds a decimal digit.
    struct IdentityWords {
        QString words;
        bool needsDigit = false;
    };

    // How a tool reopens a past session.
    struct ResumeStyle {
        // Whether the token is an option after the executable or a
        // subcommand. Only the kind is recorded; the command text is built
        // the same way for both.
        enum class Form { Flag, Subcommand };

        Form form = Form::Flag;
        QString token;
        // False when the tool resumes only by a position in its own session
        // list, so an id saved earlier cannot be used.
        bool acceptsStableID = false;

        // The shell command that resumes session `id`, or nothing when the
        // tool cannot resume by id, the id is blank, or it holds characters
        // that cannot be typed safely into every shell we type into (a
        // control character, a quote, a backslash). `binary` is the bare
        // executable name, so that the user's shell resolves it.
        std::optional<QString> command(const QString &binary, const QString &id) const;

        friend bool operator==(const ResumeStyle &, const ResumeStyle &) = default;
    };

    QString id;
    QString name;
    QString binary;
    // Placed before the prompt in a headless run (an option, or a subcommand).
    QString promptFlag;
    std::optional<QString> skipPermsFlag;
    std::optional<QString> maxTurnsFlag;
    std::optional<QString> modelFlag;
    // A symbol name; the icon registry maps it to an image.
    QString icon;
    QString installHint;
    QString docsURL;
    QString modelLabel;
    // Arguments that make a headless run print its JSON result envelope.
    std::optional<QStringList> jsonOutputArgs;
    std::optional<ResumeStyle> resume;
    // Arguments that let a headless run use no tool but the one that reads
    // files; absent when the tool cannot be limited so.
    std::optional<QStringList> readOnlyToolArgs;
    // The probes that may identify the tool, in the order they are asked.
    QList<IdentityProbe> identityProbes;
    // A probe's answer names the tool when it holds any of these.
    QList<IdentityWords> identityWords;
    // The npm packages that install the tool's command: a command that is
    // the launcher one of them declares is the tool, without running it.
    QStringList packageNames;
    // Configuration files and folders, relative to the home folder, whose
    // presence shows the tool was set up once, in the order they are tested.
    QStringList configMarkers;
    // The command names a running process of the tool shows.
    QStringList processNames;
    // Arguments that let one headless run work in a folder the tool was
    // never told to trust, for that run alone; empty when the tool runs
    // headless anywhere.
    QStringList headlessTrustArgs;
    // Arguments after the executable of every interactive launch the
    // application types.
    QStringList launchArgs;

    // Whether a probe's answer (standard output and error together) names
    // the tool.
    bool identifiesAs(const QString &probeOutput) const;
    // How the tool's screen is read; nullptr for a tool outside the
    // catalogue.
    const AgentToolScreen *screen() const;

    // The catalogue, in the order tools are detected and offered.
    static const QList<CLIProvider> &all();
    // The first catalogue entry (Claude Code).
    static const CLIProvider &defaultProvider();
    // The catalogue entry whose id equals `id` exactly, else the default.
    static const CLIProvider &byID(QStringView id);
    // The command names of every catalogued tool's running process.
    static const QStringList &agentProcessNames();
    // The program names of every catalogued tool, in catalogue order.
    static const QStringList &binaries();
    // The catalogue entry whose program name equals `binary` exactly.
    static const CLIProvider *byBinary(QStringView binary);
    // The catalogue entry whose running process goes by `processName`.
    static const CLIProvider *byProcessName(QStringView processName);

    // Absolute paths where the executable is looked for, most preferred
    // first; paths under the home folder follow the home directory at the
    // time of the call.
    QStringList candidatePaths() const;

    friend bool operator==(const CLIProvider &a, const CLIProvider &b) { return a.id == b.id; }
};

inline size_t qHash(const CLIProvider &provider, size_t seed = 0) {
    return qHash(provider.id, seed);
}

// The outcome of looking for one tool.
struct CLIDetection {
    CLIProvider provider;
    // An executable that passed the identity check; nothing when none did.
    std::optional<QString> path;
    // True only when no executable was found but the tool's configuration
    // exists in the home folder.
    bool partial = false;
    // True when no executable was identified but one may yet be: its
    // identity probe ran out of time. Not known yet is not "not installed":
    // whoever holds an earlier answer keeps it.
    bool notKnownYet = false;
    // With `notKnownYet`: the first executable of the tool's name, the one
    // that is used once it answers, while it has not said yet whether it is
    // the tool. Another install of the same name is never taken meanwhile.
    std::optional<QString> checkingPath = std::nullopt;

    // Configuration files and folders, relative to the home folder, whose
    // presence shows the tool was set up once; empty for a tool outside the
    // catalogue.
    static QStringList partialMarkers(const CLIProvider &provider);

    friend bool operator==(const CLIDetection &, const CLIDetection &) = default;
};

} // namespace korvane

template <>
struct std::hash<korvane::CLIProvider> {
    size_t operator()(const korvane::CLIProvider &provider) const noexcept { return qHash(provider.id); }
};
