/*
 * Turns transcript files on disk into session records in two stages. It first lists the project
 * folders by file name and modification date alone, holding on to the newest candidates. It then
 * reads the beginning of each of those and takes the working directory, a summary, a message count
 * and search text from its JSON lines. A line that does not parse is skipped, while a file that
 * cannot be read or names no working directory yields no session.
 */
#include "Services/ClaudeSessionScanner.h"

#include "Services/JsonSupport.h"
#include "Services/Text.h"
#include "Services/WholeFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <vector>

namespace korvane {

QString ClaudeSessionScanner::transcriptRoot() {
    return QDir::homePath() + QStringLiteral("/.claude/projects");
}

// "/srv/my.app" becomes "-srv-my-app". The mapping cannot be reversed, since "/srv/my/app" gives
// the same key, which is why a session's directory is taken from its records and not from the
// folder name.
QString ClaudeSessionScanner::projectKey(QStringView workingDirectory) {
    QString key = workingDirectory.toString();
    key.replace(u'/', u'-');
    key.replace(u'.', u'-');
    return key;
}

QString ClaudeSessionScanner::projectFolder(const QString &root, QStringView workingDirectory) {
    return QDir(root).filePath(projectKey(workingDirectory));
}

bool ClaudeSessionScanner::isSessionID(QStringView text) {
    return json::parseUuid(text).has_value();
}

namespace {

// A scan opens only the newest transcripts and reads only their beginning.
constexpr qsizetype kMaxSessions = 200;
constexpr qint64 kHeadChunkBytes = 65'536;
constexpr qint64 kHeadCapBytes = 4'194'304;
constexpr int kSessionSummaryMaxCharacters = 100;
constexpr int kSearchTextMaxCharacters = 4000;

// completeBaseName() reaches up to the last dot, so a name with anything between the UUID and
// ".jsonl" is refused.
bool isTranscriptName(const QFileInfo &file) {
    return file.suffix() == QLatin1String("jsonl") && ClaudeSessionScanner::isSessionID(file.completeBaseName());
}

// A file can vanish between listing and this query. It then counts as dating from 1970 and sorts
// behind the recent ones.
QDateTime modifiedOrEpoch(const QFileInfo &file) {
    const QDateTime modified = file.lastModified().toUTC();
    return modified.isValid() ? modified : QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
}

QString trimmedQuotes(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char('"')) {
        ++begin;
    }
    while (end > begin && text[end - 1] == QLatin1Char('"')) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

} // namespace

QList<ClaudeSession> ClaudeSessionScanner::scan(const QString &root) {
    // Only the newest files seen so far are held while the folders are
    // listed, never a listing of them all: a root of 100,000 transcripts
    // costs as little memory as one of 400.
    struct Candidate {
        QString path;
        qint64 modified; // ms since the epoch
        quint64 listed;  // equal dates keep the listing order
    };
    // The listing number differs for every candidate, so no two compare equal and the outcome does
    // not depend on how often the list was pruned.
    const auto newer = [](const Candidate &a, const Candidate &b) {
        return a.modified != b.modified ? a.modified > b.modified : a.listed < b.listed;
    };
    std::vector<Candidate> newest;
    // Needs at least kMaxSessions entries, as it partitions at that position. The entries kept are
    // in no particular order until the final sort.
    const auto keepNewest = [&] {
        std::nth_element(newest.begin(), newest.begin() + kMaxSessions, newest.end(), newer);
        newest.resize(kMaxSessions);
    };
    quint64 listed = 0;
    QDirIterator projects(root, QDir::Dirs | QDir::NoDotAndDotDot);
    while (projects.hasNext()) {
        projects.next();
        forEachTranscriptFile(projects.filePath(), [&](const QFileInfo &file) {
            newest.push_back({file.filePath(), modifiedOrEpoch(file).toMSecsSinceEpoch(), listed++});
            // Pruning waits until the list has doubled to 400, so each partition is spread over
            // 200 new files. What it drops cannot belong to the result, because 200 newer files
            // are already held.
            if (newest.size() >= 2 * static_cast<size_t>(kMaxSessions)) {
                keepNewest();
            }
        });
    }
    std::sort(newest.begin(), newest.end(), newer);
    // Files past the newest 200 are never opened, even when some of those
    // 200 turn out not to be usable.
    if (newest.size() > static_cast<size_t>(kMaxSessions)) {
        newest.resize(kMaxSessions);
    }
    QList<ClaudeSession> sessions;
    for (const Candidate &candidate : newest) {
        if (std::optional<ClaudeSession> session = parseFile(candidate.path)) {
            sessions.append(std::move(*session));
        }
    }
    return sessions;
}

QFileInfoList ClaudeSessionScanner::transcriptFiles(const QString &projectFolder) {
    QFileInfoList files;
    forEachTranscriptFile(projectFolder, [&files](const QFileInfo &file) { files.append(file); });
    return files;
}

void ClaudeSessionScanner::forEachTranscriptFile(const QString &projectFolder,
                                                 const std::function<void(const QFileInfo &)> &visit) {
    QDirIterator files(projectFolder, QDir::Files);
    while (files.hasNext()) {
        files.next();
        const QFileInfo file = files.fileInfo();
        if (isTranscriptName(file)) {
            visit(file);
        }
    }
}

// The name is tested here as well, because the file's base name becomes the session's id.
std::optional<ClaudeSession> ClaudeSessionScanner::parseFile(const QString &path) {
    const QFileInfo file(path);
    if (!isTranscriptName(file)) {
        return std::nullopt;
    }
    const std::optional<QString> head = readHead(path, kHeadChunkBytes, kHeadCapBytes);
    if (!head) {
        return std::nullopt;
    }
    Head parsed = parseHead(*head);
    if (!parsed.cwd) {
        return std::nullopt;
    }
    return ClaudeSession{file.completeBaseName(), std::move(*parsed.cwd), std::move(parsed.summary),
                         modifiedOrEpoch(file),   parsed.messageCount,    std::move(parsed.searchText)};
}

// Reads one chunk, and more only while no line feed has turned up, so that the first record is
// whole unless it exceeds `hardCap`. With 65,536-byte chunks, a first line of 150,000 bytes takes
// three reads, 196,608 bytes in all.
std::optional<QString> ClaudeSessionScanner::readHead(const QString &path, qint64 maxBytes, qint64 hardCap) {
    // A transcript that is a pipe or a device would never end.
    QFile file;
    if (maxBytes <= 0 || !openRegularFile(file, path)) {
        return std::nullopt;
    }
    QByteArray bytes = file.read(std::min(maxBytes, hardCap));
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    bool sawLineFeed = bytes.contains('\n');
    while (!sawLineFeed && bytes.size() < hardCap) {
        const QByteArray more = file.read(std::min(maxBytes, hardCap - bytes.size()));
        if (more.isEmpty()) {
            break;
        }
        sawLineFeed = more.contains('\n');
        bytes += more;
    }
    // The cut may fall inside a record or even inside a UTF-8 sequence. Such a fragment is not a
    // complete JSON object, so parseHead() skips it.
    return QString::fromUtf8(bytes);
}

QString ClaudeSessionScanner::goalPreamble() {
    return QStringLiteral("Work toward this goal in the current directory:");
}

// Valid JSON that is not an object, such as an array, gives nothing too.
std::optional<QJsonObject> ClaudeSessionScanner::parseRecord(QByteArrayView line) {
    // fromRawData avoids copying the line; the document keeps its own data.
    const QByteArray raw = QByteArray::fromRawData(line.data(), line.size());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

ClaudeSessionScanner::Head ClaudeSessionScanner::parseHead(const QString &headText) {
    Head head;
    int searchCharacters = 0;
    for (QStringView line : QStringView(headText).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QByteArray utf8 = line.toUtf8();
        if (utf8.size() > kMaxRecordBytes) {
            continue;
        }
        const std::optional<QJsonObject> parsed = parseRecord(utf8);
        if (!parsed) {
            continue;
        }
        const QJsonObject &record = *parsed;
        // The first non-empty directory of any record wins, whatever the record's type; later ones
        // are ignored.
        if (!head.cwd) {
            const QString cwd = record.value(QLatin1String("cwd")).toString();
            if (!cwd.isEmpty()) {
                head.cwd = cwd;
            }
        }
        const QJsonValue type = record.value(QLatin1String("type"));
        // Counted before the text is looked for, so a user record without any text is still a
        // message.
        if (type == QLatin1String("user") || type == QLatin1String("assistant")) {
            ++head.messageCount;
        }
        if (type != QLatin1String("user")) {
            continue;
        }
        const std::optional<QString> text = firstUserText(record);
        if (!text) {
            continue;
        }
        // Cleaning can leave nothing, for instance of a prompt made of quotes and spaces. The
        // summary then stays empty and the next user text is tried.
        if (head.summary.isEmpty()) {
            head.summary = cleanSummary(*text, kSessionSummaryMaxCharacters);
        }
        // The last piece may overshoot: at 3,990 characters, a text of 500 adds 501 with its space
        // and makes 4,491. The cut after the loop brings that back to 4,000.
        if (searchCharacters < kSearchTextMaxCharacters) {
            // Only the first 4,000 characters are kept, so a longer text is cut first.
            const QString piece = QLatin1Char(' ') + text::prefixCharacters(*text, kSearchTextMaxCharacters).toLower();
            head.searchText += piece;
            searchCharacters += text::characterCount(piece);
        }
    }
    // Filled in only after the loop, as a placeholder set earlier would keep a later prompt from
    // becoming the summary.
    if (head.summary.isEmpty()) {
        head.summary = QStringLiteral("(no prompt captured)");
    }
    head.searchText = text::prefixCharacters(head.searchText, kSearchTextMaxCharacters);
    return head;
}

// The text sits either in a "message" object or directly in the record's "content". Once "message"
// is an object, the outer "content" is not consulted.
std::optional<QString> ClaudeSessionScanner::firstUserText(const QJsonObject &record) {
    const QJsonValue messageValue = record.value(QLatin1String("message"));
    if (!messageValue.isObject()) {
        const QJsonValue content = record.value(QLatin1String("content"));
        return content.isString() ? std::optional(content.toString()) : std::nullopt;
    }
    const QJsonValue content = messageValue.toObject().value(QLatin1String("content"));
    if (content.isString()) {
        return content.toString();
    }
    // toArray() gives an empty array for any other kind of value, so missing or odd content falls
    // through to nothing. Blocks of other types are passed over until the first text block.
    for (const QJsonValue &blockValue : content.toArray()) {
        const QJsonObject block = blockValue.toObject();
        const QJsonValue text = block.value(QLatin1String("text"));
        if (block.value(QLatin1String("type")) == QLatin1String("text") && text.isString()) {
            return text.toString();
        }
    }
    return std::nullopt;
}

QString ClaudeSessionScanner::cleanSummary(const QString &text, int maxChars) {
    // Bounds the work on a huge prompt: for 100 characters wanted, 800 are kept, which leaves room
    // for the preamble and the spaces removed below.
    QString summary = text::prefixCharacters(text, maxChars * 8);
    // Replaced before the lone line feed, so that a CRLF becomes one space and leaves no carriage
    // return behind.
    summary.replace(QLatin1String("\r\n"), QLatin1String(" "));
    summary.replace(QLatin1Char('\n'), QLatin1Char(' '));
    summary.replace(QLatin1Char('\t'), QLatin1Char(' '));
    const QString preamble = goalPreamble();
    const qsizetype preambleAt = summary.indexOf(preamble);
    // Whatever stands before the preamble goes with it, leaving the goal itself as the summary.
    if (preambleAt >= 0) {
        summary = summary.mid(preambleAt + preamble.size());
    }
    // The outer trim exposes the quotes and the second one removes the spaces they enclosed: ` "
    // fix it " ` becomes `fix it`.
    summary = text::trimmedSpacesAndTabs(trimmedQuotes(text::trimmedSpacesAndTabs(summary)));
    summary = collapseSpaces(std::move(summary));
    if (text::characterCount(summary) > maxChars) {
        // The ellipsis comes on top of the limit, so a shortened summary has 101 characters for a
        // limit of 100.
        return text::prefixCharacters(summary, maxChars) + QChar(0x2026);
    }
    return summary;
}

// Compacts in place: `out` never gets ahead of `in`, so no unread character is overwritten. Runs
// shrink to one space, also at the start, so "  a   b" becomes " a b".
QString ClaudeSessionScanner::collapseSpaces(QString text) {
    qsizetype out = 0;
    for (qsizetype in = 0; in < text.size(); ++in) {
        if (text[in] == QLatin1Char(' ') && out > 0 && text[out - 1] == QLatin1Char(' ')) {
            continue;
        }
        text[out++] = text[in];
    }
    text.truncate(out);
    return text;
}

} // namespace korvane
