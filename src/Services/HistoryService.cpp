#include "Services/HistoryService.h"

#include "Services/BackgroundWork.h"
#include "Services/Text.h"
#include "Services/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace korvane {

// What a history file was when it was read: a file written since, replaced
// or removed reads differently.
struct HistoryFileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const HistoryFileStamp &) const = default;
};

namespace {

constexpr int kFormatDetectionLines = 50;
// Of a longer history file only its newest part is read: years of commands
// fit in far less.
constexpr qint64 kHistoryReadBytes = qint64(8) << 20;
constexpr char kZshMeta = char(0x83);

struct HistoryFile {
    QString path;
    bool zsh;
};

// zsh first, then bash, then the plain file: later files count as more recent.
std::vector<HistoryFile> historyFiles(const QString &homeFolder) {
    return {
        {homeFolder + QStringLiteral("/.zsh_history"), true},
        {homeFolder + QStringLiteral("/.bash_history"), false},
        {homeFolder + QStringLiteral("/.history"), false},
    };
}

HistoryFileStamp stampOf(const QString &path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return {};
    }
    const auto nanoseconds = [](const timespec &time) {
        return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return {
        true, status.st_dev, status.st_ino, status.st_size, nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

std::vector<HistoryFileStamp> stampsOf(const QString &homeFolder) {
    std::vector<HistoryFileStamp> stamps;
    for (const HistoryFile &file : historyFiles(homeFolder)) {
        stamps.push_back(stampOf(file.path));
    }
    return stamps;
}

// Of a file's end, cut at an arbitrary byte, the part from the first whole
// entry on. `bytes` begins `before` bytes (one or two) ahead of the cut, so
// whether the cut fell at a line's start shows, and whether the line before
// went on. In zsh's file a line that ends with a backslash goes on in the
// next one: the lines of an entry cut after its first line go with it.
QByteArray fromFirstWholeEntry(const QByteArray &bytes, qsizetype before, bool zsh) {
    qsizetype lineEnd = before - 1;
    for (;;) {
        lineEnd = bytes.indexOf('\n', lineEnd);
        if (lineEnd < 0) {
            return {};
        }
        if (!zsh || lineEnd == 0 || bytes[lineEnd - 1] != '\\') {
            return bytes.mid(lineEnd + 1);
        }
        ++lineEnd;
    }
}

// The file's bytes, or of a longer one its newest part from a whole entry
// on; nothing when it is missing or not a regular file.
std::optional<QByteArray> readHistoryFile(const HistoryFile &historyFile) {
    QFile file;
    if (!openRegularFile(file, historyFile.path)) {
        return std::nullopt;
    }
    const qint64 size = file.size();
    if (size <= kHistoryReadBytes) {
        // A file that grows meanwhile is read no further than the bound.
        return file.read(kHistoryReadBytes);
    }
    const qint64 before = std::min<qint64>(2, size - kHistoryReadBytes);
    if (!file.seek(size - kHistoryReadBytes - before)) {
        return std::nullopt;
    }
    return fromFirstWholeEntry(file.read(kHistoryReadBytes + before), qsizetype(before), historyFile.zsh);
}

// Length of a leading zsh extended-history stamp ": <start>:<duration>;",
// or nothing when the line does not begin with one.
std::optional<qsizetype> extendedStampLength(QStringView line) {
    if (!line.startsWith(u": ")) {
        return std::nullopt;
    }
    qsizetype i = 2;
    const auto digitsFrom = [&line](qsizetype from) {
        qsizetype end = from;
        while (end < line.size() && line[end].isDigit()) {
            ++end;
        }
        return end;
    };
    qsizetype end = digitsFrom(i);
    if (end == i || end >= line.size() || line[end] != u':') {
        return std::nullopt;
    }
    i = end + 1;
    end = digitsFrom(i);
    if (end == i || end >= line.size() || line[end] != u';') {
        return std::nullopt;
    }
    return end + 1;
}

// Whether a line is the time stamp bash writes before an entry when
// HISTTIMEFORMAT is set ("#" and the seconds since the epoch): bash reads it
// back as the entry's time, never as a command.
bool isBashTimeStamp(QStringView line) {
    return line.size() > 1 && line.front() == u'#' &&
           std::all_of(line.begin() + 1, line.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The distinct commands of one read of the history files, most recent first,
// and how often each occurs.
HistoryService::Snapshot readHistory(const QString &homeFolder) {
    QStringList combined;
    for (const HistoryFile &file : historyFiles(homeFolder)) {
        const std::optional<QByteArray> bytes = readHistoryFile(file);
        if (!bytes) {
            continue;
        }
        for (QString &command :
             HistoryService::parseHistory(HistoryService::decodeHistoryFile(*bytes, file.zsh), file.zsh)) {
            if (!command.isEmpty()) {
                combined.append(std::move(command));
            }
        }
    }

    // Walk from the most recent end: the first sighting of a command fixes
    // its position, every sighting counts.
    HistoryService::Snapshot read;
    read.frequency.reserve(combined.size());
    for (auto it = combined.crbegin(); it != combined.crend(); ++it) {
        int &count = read.frequency[*it];
        if (count == 0) {
            read.history.append(*it);
        }
        ++count;
    }
    return read;
}

} // namespace

// One home folder's history as last read, which every service of that home
// shows: with many terminals the app holds one copy of it, not one each.
class HomeHistory {
public:
    explicit HomeHistory(QString homeFolder) : homeFolder_(std::move(homeFolder)) {}

    HistoryService::Snapshot snapshot() const {
        QMutexLocker locker(&published_);
        return {history_, frequency_};
    }

    // Reads the files again when one of them changed since the last read.
    // One read at a time: services that ask together wait for the first
    // one's read and then find nothing changed.
    void refresh() {
        QMutexLocker reading(&reading_);
        // Taken before the read: a file written while it is read differs
        // next time and is read again.
        std::vector<HistoryFileStamp> stamps = stampsOf(homeFolder_);
        if (readAt_ && *readAt_ == stamps) {
            return;
        }
        HistoryService::Snapshot read = readHistory(homeFolder_);
        {
            QMutexLocker locker(&published_);
            history_ = std::move(read.history);
            frequency_ = std::move(read.frequency);
        }
        readAt_ = std::move(stamps);
    }

    // The history of `homeFolder` that the services alive now share, or a
    // new one, not yet read, when there is none: the last service of a home
    // to go frees it.
    static std::shared_ptr<HomeHistory> of(const QString &homeFolder) {
        static QMutex lock;
        static QHash<QString, std::weak_ptr<HomeHistory>> homes;
        const QString key = QDir::cleanPath(QDir(homeFolder).absolutePath());
        QMutexLocker locker(&lock);
        for (auto it = homes.begin(); it != homes.end();) {
            it = it->expired() ? homes.erase(it) : std::next(it);
        }
        std::weak_ptr<HomeHistory> &slot = homes[key];
        std::shared_ptr<HomeHistory> shared = slot.lock();
        if (!shared) {
            shared = std::make_shared<HomeHistory>(key);
            slot = shared;
        }
        return shared;
    }

private:
    const QString homeFolder_;
    QMutex reading_;
    std::optional<std::vector<HistoryFileStamp>> readAt_; // guarded by reading_
    mutable QMutex published_;
    QStringList history_;
    QHash<QString, int> frequency_;
};

struct HistoryService::State {
    explicit State(std::shared_ptr<HomeHistory> shared) : home(std::move(shared)) {}

    const std::shared_ptr<HomeHistory> home;
    std::atomic<bool> isLoaded = false;
};

HistoryService::HistoryService() : HistoryService(QDir::homePath()) {}

HistoryService::HistoryService(const QString &homeFolder)
    : state_(std::make_shared<State>(HomeHistory::of(homeFolder))) {
    // The worker holds the state only weakly until it starts, so a session
    // closed before the pool gets to it reads nothing.
    std::weak_ptr<State> weakState = state_;
    BackgroundWork::start([weakState] {
        if (auto state = weakState.lock()) {
            state->home->refresh();
            state->isLoaded = true;
        }
    });
}

HistoryService::~HistoryService() = default;

QStringList HistoryService::history() const {
    return snapshot().history;
}

HistoryService::Snapshot HistoryService::snapshot() const {
    if (!state_->isLoaded) {
        return {};
    }
    return state_->home->snapshot();
}

bool HistoryService::isLoaded() const {
    return state_->isLoaded;
}

void HistoryService::load() {
    state_->home->refresh();
    state_->isLoaded = true;
}

QString HistoryService::decodeHistoryFile(const QByteArray &bytes, bool zshEscaped) {
    if (!zshEscaped || !bytes.contains(kZshMeta)) {
        // Invalid UTF-8 becomes replacement characters, never a failure.
        return QString::fromUtf8(bytes);
    }
    QByteArray plain;
    plain.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (byte == kZshMeta && i + 1 < bytes.size()) {
            plain.append(char(bytes[++i] ^ 0x20));
        } else {
            plain.append(byte);
        }
    }
    return QString::fromUtf8(plain);
}

QStringList HistoryService::parseHistory(const QString &text, bool zshFile) {
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    const QList<QStringView> lines = QStringView(normalized).split(u'\n');

    const qsizetype inspected = std::min<qsizetype>(lines.size(), kFormatDetectionLines);
    const bool extended = std::any_of(lines.cbegin(), lines.cbegin() + inspected,
                                      [](QStringView line) { return extendedStampLength(line).has_value(); });

    QStringList commands;
    const auto keep = [&commands](const QString &command) {
        QString cleaned = sanitizeCommand(command);
        if (!cleaned.isEmpty()) {
            commands.append(std::move(cleaned));
        }
    };

    if (!extended && !zshFile) {
        for (QStringView line : lines) {
            if (!isBashTimeStamp(text::trimmedSpacesAndTabs(line))) {
                keep(line.toString());
            }
        }
        return commands;
    }

    // A command whose line ends with a backslash continues on the next line;
    // continuation lines carry no stamp of their own.
    std::optional<QString> pending;
    for (QStringView line : lines) {
        if (!pending) {
            const std::optional<qsizetype> stamp = extended ? extendedStampLength(line) : std::nullopt;
            const QStringView command = stamp ? line.mid(*stamp) : line;
            if (command.endsWith(u'\\')) {
                pending = command.chopped(1).toString();
            } else {
                keep(command.toString());
            }
            continue;
        }
        QString joined = *pending;
        joined += u'\n';
        joined += line;
        if (line.endsWith(u'\\')) {
            joined.chop(1);
            pending = std::move(joined);
        } else {
            keep(joined);
            pending.reset();
        }
    }
    if (pending) {
        keep(*pending);
    }
    return commands;
}

QString HistoryService::sanitizeCommand(const QString &command) {
    QString cleaned = command;
    cleaned.remove(QChar(u'\0'));
    return text::trimmedWhitespace(cleaned);
}

QStringList HistoryService::rank(const QString &prefix, const QStringList &history,
                                 const QHash<QString, int> &frequency, int limit) {
    const QString typed = text::trimmedSpacesAndTabs(prefix);
    if (typed.isEmpty() || limit <= 0) {
        return {};
    }

    struct Candidate {
        const QString *entry;
        int frequency;
    };
    // Entries arrive most recent first, so a stable sort by frequency keeps
    // recency as the tie-break.
    std::vector<Candidate> prefixMatches;
    std::vector<Candidate> substringMatches;
    for (const QString &entry : history) {
        if (entry == typed) {
            continue;
        }
        if (entry.startsWith(typed, Qt::CaseInsensitive)) {
            prefixMatches.push_back({&entry, frequency.value(entry, 0)});
        } else if (entry.contains(typed, Qt::CaseInsensitive)) {
            substringMatches.push_back({&entry, frequency.value(entry, 0)});
        }
    }
    const auto moreFrequent = [](const Candidate &a, const Candidate &b) { return a.frequency > b.frequency; };
    std::stable_sort(prefixMatches.begin(), prefixMatches.end(), moreFrequent);
    std::stable_sort(substringMatches.begin(), substringMatches.end(), moreFrequent);

    QStringList suggestions;
    const auto take = [&suggestions, limit](const std::vector<Candidate> &group) {
        for (const Candidate &candidate : group) {
            if (suggestions.size() >= limit) {
                return;
            }
            suggestions.append(*candidate.entry);
        }
    };
    take(prefixMatches);
    if (qsizetype(prefixMatches.size()) < limit) {
        take(substringMatches);
    }
    return suggestions;
}

} // namespace korvane
