/*
 * Keeps a fixed catalogue of three agent command-line tools and answers questions from it: which
 * record fits an id, program name or process name, where its executable may lie, whether a probe's
 * answer names it, and what command reopens a session. The catalogue is built once, when all() is
 * first called, and the lookups walk that one list from the front, so the first match wins.
 * Catalogue, default record and name lists are function-local statics, so the references and
 * pointers handed out stay valid and belong to no caller.
 */
#include "Services/CLIProvider.h"

#include "Services/AgentToolScreen.h"
#include "Services/ShellQuote.h"
#include "Services/Text.h"

#include <QDir>

#include <algorithm>

namespace korvane {

namespace {

// Session ids are UUIDs; anything else that reaches the shell line is quoted
// so that it stays one argument and runs nothing.
bool isPlainWord(QStringView text) {
    // An empty text passes this loop, so command() turns away a blank id before it asks.
    for (QChar c : text) {
        // The ranges are ASCII on purpose: an accented letter is not plain and goes on to be
        // quoted.
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                           c == u'-' || c == u'_' || c == u'.';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// Works on whole code points, because a digit beyond U+FFFF takes two UTF-16 units and neither
// half is a digit by itself. Decimal digits of every script count, not just 0 to 9.
bool hasDecimalDigit(const QString &text) {
    const QList<uint> scalars = text.toUcs4();
    return std::any_of(scalars.begin(), scalars.end(), [](uint scalar) { return QChar::isDigit(char32_t(scalar)); });
}

QList<CLIProvider> makeCatalogue() {
    using Form = CLIProvider::ResumeStyle::Form;
    using Probe = CLIProvider::IdentityProbe;
    // The only entry with a turn limit, JSON output and read-only arguments; the other two leave
    // these fields empty, so code using them must test for a value first. Its identity words need
    // a digit beside them: "Claude Code 7" is accepted, "Claude Code" alone is not.
    CLIProvider claude{
        .id = QStringLiteral("claude"),
        .name = QStringLiteral("Claude Code"),
        .binary = QStringLiteral("claude"),
        .promptFlag = QStringLiteral("-p"),
        .skipPermsFlag = QStringLiteral("--dangerously-skip-permissions"),
        .maxTurnsFlag = QStringLiteral("--max-turns"),
        .modelFlag = QStringLiteral("--model"),
        .icon = QStringLiteral("sparkles"),
        .installHint = QStringLiteral("Follow Anthropic's official installation guide."),
        .docsURL = QStringLiteral("https://docs.anthropic.com/en/docs/claude-code/getting-started"),
        .modelLabel = QStringLiteral("Opus 4.8"),
        .jsonOutputArgs = QStringList{QStringLiteral("--output-format"), QStringLiteral("json")},
        .resume = CLIProvider::ResumeStyle{Form::Flag, QStringLiteral("--resume"), true},
        .readOnlyToolArgs = QStringList{QStringLiteral("--allowedTools"), QStringLiteral("Read")},
        .identityProbes = {Probe::Version, Probe::Help},
        .identityWords = {{QStringLiteral("claude code"), true}},
        .packageNames = {QStringLiteral("@anthropic-ai/claude-code")},
        .configMarkers = {QStringLiteral(".claude"), QStringLiteral(".config/claude"), QStringLiteral(".claude.json")},
        .processNames = {QStringLiteral("claude")},
        // "-p" runs in any folder; only its interactive start asks for trust.
        .headlessTrustArgs = {},
        .launchArgs = {},
    };
    // Two identity rules, either of which is enough. "Codex CLI" passes by the first without a
    // digit; "codex-cli 5" has a hyphen, so it misses the first and passes by the second, thanks
    // to the 5.
    CLIProvider codex{
        .id = QStringLiteral("codex"),
        .name = QStringLiteral("Codex CLI"),
        .binary = QStringLiteral("codex"),
        .promptFlag = QStringLiteral("exec"),
        .skipPermsFlag = QStringLiteral("--dangerously-bypass-approvals-and-sandbox"),
        .maxTurnsFlag = std::nullopt,
        .modelFlag = QStringLiteral("-m"),
        .icon = QStringLiteral("chevron.left.forwardslash.chevron.right"),
        .installHint = QStringLiteral("Follow OpenAI's official installation guide."),
        .docsURL = QStringLiteral("https://developers.openai.com/codex/cli"),
        .modelLabel = QStringLiteral("GPT-5 Codex"),
        .jsonOutputArgs = std::nullopt,
        .resume = CLIProvider::ResumeStyle{Form::Subcommand, QStringLiteral("resume"), true},
        .readOnlyToolArgs = std::nullopt,
        .identityProbes = {Probe::Version, Probe::Help},
        .identityWords = {{QStringLiteral("codex cli"), false}, {QStringLiteral("codex"), true}},
        .packageNames = {QStringLiteral("@openai/codex")},
        .configMarkers = {QStringLiteral(".codex"), QStringLiteral(".config/codex")},
        .processNames = {QStringLiteral("codex")},
        // Outside a Git repository it refuses a headless run: "Not inside a
        // trusted directory and --skip-git-repo-check was not specified."
        .headlessTrustArgs = {QStringLiteral("--skip-git-repo-check")},
        // Without it codex first starts a shared background server and waits
        // for its connection; where that connection fails, it never reaches
        // its input box.
        .launchArgs = {QStringLiteral("--no-daemon")},
    };
    // The resume style is filled in but takes no stable id, so command() returns nothing for this
    // tool whatever id it is given.
    CLIProvider gemini{
        .id = QStringLiteral("gemini"),
        .name = QStringLiteral("Gemini CLI"),
        .binary = QStringLiteral("gemini"),
        .promptFlag = QStringLiteral("-p"),
        .skipPermsFlag = QStringLiteral("--yolo"),
        .maxTurnsFlag = std::nullopt,
        .modelFlag = QStringLiteral("-m"),
        .icon = QStringLiteral("diamond"),
        .installHint = QStringLiteral("Follow Google's official installation guide."),
        .docsURL = QStringLiteral("https://github.com/google-gemini/gemini-cli#installation"),
        .modelLabel = QStringLiteral("Gemini 2.5 Pro"),
        .jsonOutputArgs = std::nullopt,
        .resume = CLIProvider::ResumeStyle{Form::Flag, QStringLiteral("--resume"), false},
        .readOnlyToolArgs = std::nullopt,
        // Its version output does not name it; only its help does.
        .identityProbes = {Probe::Help},
        .identityWords = {{QStringLiteral("gemini cli"), false}},
        .packageNames = {QStringLiteral("@google/gemini-cli")},
        .configMarkers = {QStringLiteral(".gemini"), QStringLiteral(".config/gemini")},
        .processNames = {QStringLiteral("gemini")},
        // In a folder not trusted it refuses a headless run and exits 55.
        .headlessTrustArgs = {QStringLiteral("--skip-trust")},
        .launchArgs = {},
    };
    // The first entry is the one defaultProvider() copies and byID() falls back to, so a new order
    // here changes the fallback too.
    return {claude, codex, gemini};
}

} // namespace

// Only the id is checked. `binary` and the token enter the line as they stand, so both must
// already be plain words.
std::optional<QString> CLIProvider::ResumeStyle::command(const QString &binary, const QString &id) const {
    const QString trimmed = text::trimmedWhitespace(id);
    if (!acceptsStableID || trimmed.isEmpty()) {
        return std::nullopt;
    }
    if (isPlainWord(trimmed)) {
        // The usual case: binary "codex", token "resume" and id "abc-1" give "codex resume abc-1".
        return binary + u' ' + token + u' ' + trimmed;
    }
    // The line is typed later into whichever shell the terminal runs, so an
    // id is quoted only when every shell reads its quotes alike: without a
    // quote or a backslash (fish reads those inside single quotes). An id
    // that cannot be typed safely gives no command at all.
    if (trimmed.contains(u'\'') || trimmed.contains(u'\\')) {
        return std::nullopt;
    }
    // An id such as "my run" arrives here, since a space is not plain. Quoting can still fail, and
    // then there is no command rather than an unquoted one.
    const std::optional<QString> quoted = shellQuote(trimmed);
    if (!quoted) {
        return std::nullopt;
    }
    return binary + u' ' + token + u' ' + *quoted;
}

// The answer is lower-cased but the rules are not, so a rule written with a capital letter would
// never match.
bool CLIProvider::identifiesAs(const QString &probeOutput) const {
    const QString lower = probeOutput.toLower();
    return std::any_of(identityWords.cbegin(), identityWords.cend(), [&lower](const IdentityWords &rule) {
        // The digit may stand anywhere in the answer, not just next to the words.
        return lower.contains(rule.words) && (!rule.needsDigit || hasDecimalDigit(lower));
    });
}

const AgentToolScreen *CLIProvider::screen() const {
    return AgentToolScreen::find(id);
}

const QStringList &CLIProvider::agentProcessNames() {
    static const QStringList names = [] {
        QStringList collected;
        for (const CLIProvider &provider : all()) {
            collected.append(provider.processNames);
        }
        // Keeps the first of equal names, so tools sharing a process name would list it once.
        collected.removeDuplicates();
        return collected;
    }();
    return names;
}

// Nothing is removed here, so the name at index i belongs to the entry at index i of all().
const QStringList &CLIProvider::binaries() {
    static const QStringList names = [] {
        QStringList collected;
        for (const CLIProvider &provider : all()) {
            collected.append(provider.binary);
        }
        return collected;
    }();
    return names;
}

// Compares the whole name, case included: "codex" is found, "/usr/bin/codex" is not. A miss gives
// nullptr, unlike byID().
const CLIProvider *CLIProvider::byBinary(QStringView binary) {
    for (const CLIProvider &provider : all()) {
        if (provider.binary == binary) {
            return &provider;
        }
    }
    return nullptr;
}

const CLIProvider *CLIProvider::byProcessName(QStringView processName) {
    for (const CLIProvider &provider : all()) {
        if (provider.processNames.contains(processName)) {
            return &provider;
        }
    }
    return nullptr;
}

const QList<CLIProvider> &CLIProvider::all() {
    static const QList<CLIProvider> catalogue = makeCatalogue();
    return catalogue;
}

// A copy of the first entry, not the entry itself: byID("claude") and the fallback are equal but
// have different addresses, so compare with == and not by pointer. The catalogue must not be
// empty.
const CLIProvider &CLIProvider::defaultProvider() {
    static const CLIProvider first = all().first();
    return first;
}

// A miss is not reported; a caller that must notice one compares the returned id with the one it
// asked for.
const CLIProvider &CLIProvider::byID(QStringView id) {
    for (const CLIProvider &provider : all()) {
        if (provider.id == id) {
            return provider;
        }
    }
    return defaultProvider();
}

// Only builds the strings and tests nothing on disk. The order reads left to right, then down, so
// an install under the home folder's .toolbox comes first and /usr/bin last.
QStringList CLIProvider::candidatePaths() const {
    const QString home = QDir::homePath();
    return {
        home + QStringLiteral("/.toolbox/bin/") + binary,    QStringLiteral("/opt/homebrew/bin/") + binary,
        QStringLiteral("/usr/local/bin/") + binary,          home + QStringLiteral("/.local/bin/") + binary,
        home + QStringLiteral("/.npm-global/bin/") + binary, QStringLiteral("/usr/bin/") + binary,
    };
}

QStringList CLIDetection::partialMarkers(const CLIProvider &provider) {
    const QList<CLIProvider> &catalogue = CLIProvider::all();
    // Equality looks at ids alone, so the markers come from the catalogue entry even when the
    // record passed in carries others.
    const auto entry = std::find(catalogue.cbegin(), catalogue.cend(), provider);
    return entry == catalogue.cend() ? QStringList() : entry->configMarkers;
}

} // namespace korvane
