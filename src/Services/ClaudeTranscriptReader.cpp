/*
 * Turns agent transcripts into prompt-and-answer turns, and works out which transcript a running
 * agent is writing. For turns, the bytes are split into lines, each line is decoded as one JSON
 * record, and a collector that lives for one read groups the records: a user prompt opens a turn
 * and assistant output is added to it until the next prompt. For running agents, the process table
 * is walked from a shell's pid to the agent; its arguments may name the session, and otherwise its
 * working directory gives the folder whose file dates decide. Nothing is kept between calls, so
 * each answer reflects the files and processes at that moment.
 */
#include "Services/ClaudeTranscriptReader.h"

#include "Services/CLIProvider.h"
#include "Services/ClaudeSessionScanner.h"
#include "Services/ProcFS.h"
#include "Services/Text.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace korvane {

namespace {

// The opening of the goal engine's fix prompts; like the worker prompt's
// preamble it is cut, so a turn shows the goal the user gave.
const QString kFixPreamble = QStringLiteral("Continue working toward this goal in the current directory:");

// Counted in characters; unlike a cut prompt, a cut tool summary gets no "…".
constexpr int kToolSummaryMaxCharacters = 60;

// A missing message and one that is not an object look the same to callers: userText then tries
// the record's own content, and assistantText gives an empty answer.
std::optional<QJsonObject> messageOf(const QJsonObject &record) {
    const QJsonValue message = record.value(QLatin1String("message"));
    if (!message.isObject()) {
        return std::nullopt;
    }
    return message.toObject();
}

// Tool results arrive in user records, but they belong to the turn in progress. A mix of tool
// results and other blocks does not count, since the other blocks may hold a prompt.
bool isToolResultOnly(const std::optional<QJsonObject> &message) {
    if (!message) {
        return false;
    }
    const QJsonValue content = message->value(QLatin1String("content"));
    if (!content.isArray()) {
        return false;
    }
    const QJsonArray blocks = content.toArray();
    // Without this test an empty array would pass the loop below and count as tool results.
    if (blocks.isEmpty()) {
        return false;
    }
    for (const QJsonValue &block : blocks) {
        if (block.toObject().value(QLatin1String("type")).toString() != QLatin1String("tool_result")) {
            return false;
        }
    }
    return true;
}

// Cuts at the first occurrence wherever it stands, so text before the marker goes too: with marker
// "b:", "a b: c" gives " c". Text without the marker comes back unchanged.
QString afterFirst(const QString &text, const QString &marker) {
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? text : text.mid(at + marker.size());
}

} // namespace

// The prompt being answered, the answers so far and the finished turns.
class ClaudeTranscriptReader::TurnCollector {
public:
    // The turn in progress must be stored before its prompt is overwritten, otherwise its answers
    // would be credited to the new prompt.
    void openTurn(QString prompt) {
        finishTurn();
        prompt_ = std::move(prompt);
    }

    // An empty text is left out because it would put a blank line into the joined answer; the tool
    // count is added either way.
    void addAnswer(const ClaudeTranscriptReader::AssistantText &answer) {
        if (!answer.text.isEmpty()) {
            pendingTexts_.append(answer.text);
        }
        pendingTools_ += answer.toolCount;
    }

    // Output before the first prompt stays pending and joins the first turn.
    void finishTurn() {
        // Returns without clearing the pending output. A second call in a row therefore adds
        // nothing, and output of a transcript that has no prompt at all never becomes a turn.
        if (!prompt_) {
            return;
        }
        // A prompt that got no answer still makes a turn, with empty text and a tool count of 0.
        turns_.append({*prompt_, text::trimmedWhitespace(pendingTexts_.join(QLatin1Char('\n'))), pendingTools_});
        prompt_.reset();
        pendingTexts_.clear();
        pendingTools_ = 0;
    }

    // No further prompt comes to close the last turn, so it is closed here. The list is moved out,
    // which makes this the last call on a collector.
    QList<ClaudeTranscriptReader::Turn> takeTurns() {
        finishTurn();
        return std::move(turns_);
    }

private:
    QList<ClaudeTranscriptReader::Turn> turns_;
    std::optional<QString> prompt_;
    QStringList pendingTexts_;
    int pendingTools_ = 0;
};

// Takes one line without its line feed. Blank lines, undecodable lines and records of other types
// leave the collector as it was, so a damaged line costs only itself.
void ClaudeTranscriptReader::takeLine(TurnCollector &collector, QByteArrayView line) {
    if (line.isEmpty()) {
        return;
    }
    const std::optional<QJsonObject> record = ClaudeSessionScanner::parseRecord(line);
    if (!record) {
        return;
    }
    const QJsonValue type = record->value(QLatin1String("type"));
    const std::optional<QJsonObject> message = messageOf(*record);
    if (type == QLatin1String("user")) {
        const std::optional<QString> text = userText(message, *record);
        // Skipping tool results keeps one exchange together: prompt, tool use, tool result,
        // closing text is a single turn with a tool count of 1. The separate check matters when a
        // record holds only tool result blocks and also has a string `content` of its own, which
        // userText would return.
        if (!text || text->isEmpty() || isToolResultOnly(message)) {
            return;
        }
        collector.openTurn(cleanPrompt(*text, kPromptMaxCharacters));
    } else if (type == QLatin1String("assistant")) {
        collector.addAnswer(assistantText(message));
    }
}

// For a transcript already in memory; the lines are views into it and are not copied before
// decoding.
QList<ClaudeTranscriptReader::Turn> ClaudeTranscriptReader::parseTurns(QByteArrayView transcriptUtf8) {
    TurnCollector collector;
    qsizetype start = 0;
    while (start < transcriptUtf8.size()) {
        qsizetype end = transcriptUtf8.indexOf('\n', start);
        // The last line may lack its line feed. For "a\nb" the steps are "a" from 0 to 1, then "b"
        // from 2 to 3, and start 4 ends the loop; "a\n" ends at start 2 without an extra empty
        // line.
        if (end < 0) {
            end = transcriptUtf8.size();
        }
        takeLine(collector, transcriptUtf8.sliced(start, end - start));
        start = end + 1;
    }
    return collector.takeTurns();
}

// Reads from the device's current position in blocks of 64 KiB and carries an unfinished line over
// from block to block. Only the current line is kept, and never more of it than the record limit,
// so memory for raw text does not grow with the file or with a huge line.
QList<ClaudeTranscriptReader::Turn> ClaudeTranscriptReader::readTurns(QIODevice &transcript) {
    TurnCollector collector;
    QByteArray line;
    bool overLong = false; // the line so far is past the cap: dropped to its end
    QByteArray buffer(65'536, Qt::Uninitialized);
    for (;;) {
        const qint64 got = transcript.read(buffer.data(), buffer.size());
        // The end of the data (0) and a read error (-1) are treated alike: the turns gathered so
        // far are returned.
        if (got <= 0) {
            break;
        }
        QByteArrayView chunk(buffer.constData(), got);
        while (!chunk.isEmpty()) {
            const qsizetype lineEnd = chunk.indexOf('\n');
            const QByteArrayView piece = lineEnd < 0 ? chunk : chunk.first(lineEnd);
            // Tested before appending, so `line` never exceeds the limit. A line of exactly
            // 262,144 bytes is kept; one byte more drops all of it, since a cut record could not
            // be decoded.
            if (!overLong && line.size() + piece.size() > ClaudeSessionScanner::kMaxRecordBytes) {
                overLong = true;
                line = QByteArray();
            }
            if (!overLong) {
                line.append(piece);
            }
            // The rest of the block belongs to a line that goes on in the next block, so `line`
            // and `overLong` keep their values.
            if (lineEnd < 0) {
                break;
            }
            if (!overLong) {
                takeLine(collector, line);
            }
            // Also ends the dropping of an overlong line, so the line after it is read normally.
            line.clear();
            overLong = false;
            chunk = chunk.sliced(lineEnd + 1);
        }
    }
    // Handles a last line without a line feed. When the data ended with one, `line` is empty here
    // and takeLine ignores it.
    if (!overLong) {
        takeLine(collector, line);
    }
    return collector.takeTurns();
}

// Joins all text blocks of the message, where the scanner's firstUserText takes only the first.
// The record's own content is also tried when a message exists but holds no text. An empty string
// can be returned, so callers must test for it as well as for nothing.
std::optional<QString> ClaudeTranscriptReader::userText(const std::optional<QJsonObject> &message,
                                                        const QJsonObject &record) {
    if (message) {
        const QJsonValue content = message->value(QLatin1String("content"));
        if (content.isString()) {
            return content.toString();
        }
        if (content.isArray()) {
            QStringList texts;
            for (const QJsonValue &blockValue : content.toArray()) {
                const QJsonObject block = blockValue.toObject();
                const QJsonValue blockText = block.value(QLatin1String("text"));
                if (block.value(QLatin1String("type")) == QLatin1String("text") && blockText.isString()) {
                    texts.append(blockText.toString());
                }
            }
            if (!texts.isEmpty()) {
                return texts.join(QLatin1Char('\n'));
            }
        }
    }
    const QJsonValue topContent = record.value(QLatin1String("content"));
    if (topContent.isString()) {
        return topContent.toString();
    }
    return std::nullopt;
}

// The first cut to twice the limit bounds the work on a huge prompt, and a preamble is found only
// if it lies whole within that part. Trimming comes after the preambles are cut, because the goal
// behind them may start with white space.
QString ClaudeTranscriptReader::cleanPrompt(const QString &text, int maxChars) {
    QString prompt = text::prefixCharacters(text, maxChars * 2);
    prompt = afterFirst(prompt, ClaudeSessionScanner::goalPreamble());
    prompt = afterFirst(prompt, kFixPreamble);
    prompt = text::trimmedWhitespace(prompt);
    // The "…" comes on top of the limit: with maxChars 5, "abcdefgh" gives "abcde…", six
    // characters.
    if (text::characterCount(prompt) > maxChars) {
        return text::prefixCharacters(prompt, maxChars) + QChar(0x2026);
    }
    return prompt;
}

// Text and tool uses keep their block order, one entry after the other. A text block "Look"
// followed by a use of "Read" with file_path "a.cpp" gives "Look", a line feed and "•
// Read(a.cpp)", with a tool count of 1. Blocks of other types are passed over.
ClaudeTranscriptReader::AssistantText ClaudeTranscriptReader::assistantText(const std::optional<QJsonObject> &message) {
    if (!message) {
        return {};
    }
    const QJsonValue content = message->value(QLatin1String("content"));
    if (content.isString()) {
        return {content.toString(), 0};
    }
    if (!content.isArray()) {
        return {};
    }
    QStringList lines;
    int toolCount = 0;
    for (const QJsonValue &blockValue : content.toArray()) {
        const QJsonObject block = blockValue.toObject();
        const QJsonValue type = block.value(QLatin1String("type"));
        if (type == QLatin1String("text")) {
            const QString blockText = block.value(QLatin1String("text")).toString();
            if (!blockText.isEmpty()) {
                lines.append(blockText);
            }
        } else if (type == QLatin1String("tool_use")) {
            ++toolCount;
            const QJsonValue name = block.value(QLatin1String("name"));
            lines.append(QStringLiteral("\u2022 ") + (name.isString() ? name.toString() : QStringLiteral("tool")) +
                         QLatin1Char('(') + toolSummary(block.value(QLatin1String("input"))) + QLatin1Char(')'));
        }
    }
    return {lines.join(QLatin1Char('\n')), toolCount};
}

// Shows the one argument that best tells what a tool call was about. The order of the key list
// decides, not the order in the input: with both a description and a command, the command is
// shown. Values that are empty or not strings are passed over, and with none left the parentheses
// stay empty.
QString ClaudeTranscriptReader::toolSummary(const QJsonValue &input) {
    if (!input.isObject()) {
        return {};
    }
    static const QLatin1String kKeys[] = {QLatin1String("file_path"),  QLatin1String("path"),  QLatin1String("command"),
                                          QLatin1String("pattern"),    QLatin1String("query"), QLatin1String("url"),
                                          QLatin1String("description")};
    const QJsonObject arguments = input.toObject();
    for (const QLatin1String key : kKeys) {
        QString value = arguments.value(key).toString();
        if (!value.isEmpty()) {
            // A command of several lines must not break the one-line form of a tool entry:
            // "ls\npwd" becomes "ls pwd".
            return text::prefixCharacters(value.replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                          kToolSummaryMaxCharacters);
        }
    }
    return {};
}

namespace {

// Earlier than every real date: what an unreadable date counts as.
QDateTime distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

// Lets files with unreadable dates take part in comparisons: they lose to real dates but can still
// be chosen when nothing better is there.
QDateTime orDistantPast(const QDateTime &date) {
    return date.isValid() ? date : distantPast();
}

// Interpreters that run an agent tool's script; the tool is then named by the
// script, the first argument that is not an option.
const QStringList kScriptRunners = {QStringLiteral("node"), QStringLiteral("nodejs")};

// A name without "/" is returned whole.
QString baseName(const QString &path) {
    return path.section(QLatin1Char('/'), -1);
}

// The command line is read only for processes whose short name does not
// already decide.
bool commandMatches(const procfs::ProcessEntry &process, const QStringList &names) {
    if (names.contains(process.commandName)) {
        return true;
    }
    const QStringList arguments = procfs::commandLine(process.pid).value_or(QStringList());
    if (arguments.isEmpty()) {
        return false;
    }
    const QString program = baseName(arguments.first());
    if (names.contains(program)) {
        return true;
    }
    // Either name may reveal the runner, as the short name and the first argument can differ.
    if (!kScriptRunners.contains(program) && !kScriptRunners.contains(process.commandName)) {
        return false;
    }
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].startsWith(QLatin1Char('-'))) {
            // Only the first argument that is not an option is tested; later ones belong to the
            // script. For "node --x /opt/bin/claude help" the name compared is "claude".
            return names.contains(baseName(arguments[i]));
        }
    }
    return false;
}

// The walk down the process tree does not remember which pids it has visited, so this bound is
// what ends it should the parent links ever form a loop.
constexpr int kMaxGenerations = 40;

} // namespace

const QStringList ClaudeTranscriptReader::agentBinaryNames = CLIProvider::agentProcessNames();

// Returns a file path. An id that is not a UUID gives nothing, while a valid id whose file does
// not exist falls through to the newest transcript of the folder. Because the id has been checked
// to be a UUID, it cannot contain a "/" that would lead out of the folder.
std::optional<QString> ClaudeTranscriptReader::transcriptURL(const QString &cwd,
                                                             const std::optional<QString> &sessionId,
                                                             const QString &root) {
    const QDir folder(ClaudeSessionScanner::projectFolder(root, cwd));
    if (sessionId) {
        if (!ClaudeSessionScanner::isSessionID(*sessionId)) {
            return std::nullopt;
        }
        const QFileInfo named(folder.filePath(*sessionId + QLatin1String(".jsonl")));
        if (named.isFile()) {
            return named.filePath();
        }
    }
    // Listed as it goes: the folder may hold 100,000 transcripts.
    std::optional<QString> newest;
    QDateTime newestDate;
    QDirIterator files(folder.path(), QDir::Files);
    while (files.hasNext()) {
        files.next();
        const QFileInfo file = files.fileInfo();
        // Accepts every ".jsonl" file, whether or not its name is a UUID, which is wider than what
        // forEachTranscriptFile hands out.
        if (file.suffix() != QLatin1String("jsonl")) {
            continue;
        }
        const QDateTime modified = orDistantPast(file.lastModified().toUTC());
        // Testing `newest` lets the first file in even when its date is unreadable; on equal dates
        // the file listed first stays.
        if (!newest || modified > newestDate) {
            newest = file.filePath();
            newestDate = modified;
        }
    }
    return newest;
}

// Returns the given process itself when it matches, else its nearest matching descendant. With
// `group` set, only processes of that process group can be returned.
std::optional<pid_t> ClaudeTranscriptReader::descendantPID(pid_t pid, const QStringList &names,
                                                           std::optional<pid_t> group) {
    // One reading of the process table; then breadth first from the shell, so
    // the agent nearest to it (the one the user started) is found first.
    QHash<pid_t, QList<const procfs::ProcessEntry *>> children;
    const QList<procfs::ProcessEntry> table = procfs::processTable();
    for (const procfs::ProcessEntry &entry : table) {
        // The lists point into `table`, which must stay alive and unchanged until the search is
        // over.
        children[entry.parent].append(&entry);
    }
    // A shell that replaced itself with the agent (`exec claude`) is the
    // agent.
    for (const procfs::ProcessEntry &entry : table) {
        // The cheap tests come first, since commandMatches may have to read the process's command
        // line.
        if (entry.pid == pid && !entry.hasEnded() && (!group || entry.group == *group) &&
            commandMatches(entry, names)) {
            return entry.pid;
        }
    }
    QList<const procfs::ProcessEntry *> generation = children.value(pid);
    for (int depth = 0; depth < kMaxGenerations && !generation.isEmpty(); ++depth) {
        QList<const procfs::ProcessEntry *> next;
        for (const procfs::ProcessEntry *child : generation) {
            if (!child->hasEnded() && (!group || child->group == *group) && commandMatches(*child, names)) {
                return child->pid;
            }
            // Children are followed even when their parent has ended or is in another group; those
            // tests only decide what may be returned. With shell 100, script 110 and agent 120 in
            // a chain, the first round tests 110 and the second finds 120.
            next += children.value(child->pid);
        }
        generation = std::move(next);
    }
    return std::nullopt;
}

// Tests the names one at a time to learn which one matched; if several would, the earliest in
// `names` wins.
std::optional<QString> ClaudeTranscriptReader::commandNameOf(pid_t pid, const QStringList &names) {
    const std::optional<procfs::ProcessEntry> entry = procfs::processEntry(pid);
    if (!entry) {
        return std::nullopt;
    }
    for (const QString &name : names) {
        if (commandMatches(*entry, {name})) {
            return name;
        }
    }
    return std::nullopt;
}

std::optional<QString> ClaudeTranscriptReader::claudeCwd(pid_t shellPID) {
    const std::optional<pid_t> claude = descendantPID(shellPID, {QStringLiteral("claude")});
    return claude ? procfs::workingDirectory(*claude) : std::nullopt;
}

// A flag counts only when a session id follows it directly, so a bare resume flag or one followed
// by other text is passed over and the search goes on. The loop stops one short of the end because
// a flag in last place has no value.
std::optional<QString> ClaudeTranscriptReader::resumeIDInArgs(const QStringList &arguments) {
    static const QStringList kResumeFlags = {QStringLiteral("--resume"), QStringLiteral("-r"),
                                             QStringLiteral("resume")};
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (kResumeFlags.contains(arguments[i]) && ClaudeSessionScanner::isSessionID(arguments[i + 1])) {
            return arguments[i + 1];
        }
    }
    return std::nullopt;
}

// Nothing means that no agent was found; an agent whose session is unclear gives a RunningSession
// without an id.
std::optional<ClaudeTranscriptReader::RunningSession>
ClaudeTranscriptReader::runningClaudeSession(pid_t shellPID, const QString &root, std::optional<pid_t> group) {
    const std::optional<pid_t> claude = descendantPID(shellPID, {QStringLiteral("claude")}, group);
    if (!claude) {
        return std::nullopt;
    }
    return sessionOfClaude(*claude, root);
}

// An id in the agent's arguments is taken first, as it names the session outright, and it is used
// even if the working directory cannot be read. Only without one are the dates of the transcripts
// compared.
ClaudeTranscriptReader::RunningSession ClaudeTranscriptReader::sessionOfClaude(pid_t claude, const QString &root) {
    const std::optional<QString> cwd = procfs::workingDirectory(claude);
    if (std::optional<QString> resumed = resumeIDInArgs(procfs::commandLine(claude).value_or(QStringList()))) {
        return RunningSession{std::move(resumed), cwd};
    }
    // Without the directory there is no project folder to look in.
    if (!cwd) {
        return RunningSession{};
    }
    QList<TranscriptDates> files;
    ClaudeSessionScanner::forEachTranscriptFile(
        ClaudeSessionScanner::projectFolder(root, *cwd), [&files](const QFileInfo &file) {
            // The creation date stays invalid where the file system does not supply one;
            // pickRunningTranscript relies on that to choose its rule.
            files.append({file.completeBaseName(), file.birthTime().toUTC(), file.lastModified().toUTC()});
        });
    std::optional<QDateTime> started;
    if (const std::optional<double> seconds = procfs::startEpochSeconds(claude)) {
        // Multiplied before the cast to keep the milliseconds: 1.5 seconds becomes 1500.
        started = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*seconds * 1000), Qt::UTC);
    }
    return RunningSession{pickRunningTranscript(files, started), cwd};
}

// Prefers the file created closest to the agent's start, and falls back to the one modified last
// when the start or all creation dates are unknown. An empty list gives nothing.
std::optional<QString> ClaudeTranscriptReader::pickRunningTranscript(const QList<TranscriptDates> &files,
                                                                     const std::optional<QDateTime> &agentStart) {
    const bool creationKnown =
        std::any_of(files.begin(), files.end(), [](const TranscriptDates &file) { return file.created.isValid(); });
    const TranscriptDates *chosen = nullptr;
    if (agentStart && creationKnown) {
        // A file without a creation date is infinitely far from the start.
        qint64 nearest = std::numeric_limits<qint64>::max();
        for (const TranscriptDates &file : files) {
            if (!file.created.isValid()) {
                continue;
            }
            // Distance counts in both directions. For a start at 10:00:00, files created at
            // 09:58:00 and 10:00:05 are 120,000 and 5,000 ms away, so the second is chosen even if
            // the first was modified later.
            const qint64 distance = std::abs(file.created.msecsTo(*agentStart));
            if (!chosen || distance < nearest) {
                chosen = &file;
                nearest = distance;
            }
        }
    } else {
        for (const TranscriptDates &file : files) {
            if (!chosen || orDistantPast(file.modified) > orDistantPast(chosen->modified)) {
                chosen = &file;
            }
        }
    }
    return chosen ? std::optional(chosen->id) : std::nullopt;
}

// Unreadable dates are replaced here, so attributeSessionID can compare the dates directly.
QList<ClaudeTranscriptReader::TranscriptCandidate> ClaudeTranscriptReader::transcripts(const QString &cwd,
                                                                                       const QString &root) {
    QList<TranscriptCandidate> candidates;
    ClaudeSessionScanner::forEachTranscriptFile(
        ClaudeSessionScanner::projectFolder(root, cwd), [&candidates](const QFileInfo &file) {
            candidates.append({file.completeBaseName(), orDistantPast(file.lastModified().toUTC())});
        });
    return candidates;
}

// Picks the most recently modified transcript that is not in `claimed` and was not last written
// before the start, less the slack. When none qualifies the result is nothing rather than an older
// guess.
std::optional<QString> ClaudeTranscriptReader::attributeSessionID(const QList<TranscriptCandidate> &candidates,
                                                                  const QDateTime &startedAt,
                                                                  const QSet<QString> &claimed, double slackSeconds) {
    // With a start at 12:00:00 and a slack of 2.5 seconds the threshold is 11:59:57.5; a file
    // modified exactly then still qualifies.
    const QDateTime threshold = startedAt.addMSecs(-static_cast<qint64>(slackSeconds * 1000));
    const TranscriptCandidate *chosen = nullptr;
    for (const TranscriptCandidate &candidate : candidates) {
        if (candidate.modified < threshold || claimed.contains(candidate.id)) {
            continue;
        }
        if (!chosen || candidate.modified > chosen->modified) {
            chosen = &candidate;
        }
    }
    return chosen ? std::optional(chosen->id) : std::nullopt;
}

} // namespace korvane
