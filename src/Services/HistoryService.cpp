#include "Services/HistoryService.h"

#include "Services/BackgroundWork.h"
#include "Services/Text.h"
#include "Services/WholeFile.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <optional>
#include <vector>

namespace korvane {

struct HistoryService::State {
    explicit State(QString home) : homeFolder(std::move(home)) {}

    const QString homeFolder;
    mutable QMutex lock;
    QStringList history;
    QHash<QString, int> frequency;
    bool isLoaded = false;
};

namespace {

constexpr int kFormatDetectionLines = 50;
// Of a longer history file only its newest part is read: years of commands
// fit in far less, and the file is read again for every new session.
constexpr qint64 kHistoryReadBytes = qint64(8) << 20;
constexpr char kZshMeta = char(0x83);

struct HistoryFile {
    QString path;
    bool zshEscaped;
};

// zsh first, then bash, then the plain file: later files count as more recent.
std::vector<HistoryFile> historyFiles(const QString &homeFolder) {
    return {
        {homeFolder + QStringLiteral("/.zsh_history"), true},
        {homeFolder + QStringLiteral("/.bash_history"), false},
        {homeFolder + QStringLiteral("/.history"), false},
    };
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

} // namespace

HistoryService::HistoryService() : HistoryService(QDir::homePath()) {}

HistoryService::HistoryService(const QString &homeFolder) : state_(std::make_shared<State>(homeFolder)) {
    // The worker holds the state only weakly until it starts, so a session
    // closed before the pool gets to it reads nothing.
    std::weak_ptr<State> weakState = state_;
    BackgroundWork::start([weakState] {
        if (auto state = weakState.lock()) {
            loadInto(*state);
        }
    });
}

HistoryService::~HistoryService() = default;

QStringList HistoryService::history() const {
    QMutexLocker locker(&state_->lock);
    return state_->history;
}

HistoryService::Snapshot HistoryService::snapshot() const {
    QMutexLocker locker(&state_->lock);
    return {state_->history, state_->frequency};
}

bool HistoryService::isLoaded() const {
    QMutexLocker locker(&state_->lock);
    return state_->isLoaded;
}

void HistoryService::load() {
    loadInto(*state_);
}

void HistoryService::loadInto(State &state) {
    QStringList combined;
    for (const HistoryFile &file : historyFiles(state.homeFolder)) {
        const std::optional<QByteArray> bytes = readRegularFile(file.path, kHistoryReadBytes, OverLimit::keepEnd);
        if (!bytes) {
            continue;
        }
        for (QString &command : parseHistory(decodeHistoryFile(*bytes, file.zshEscaped))) {
            if (!command.isEmpty()) {
                combined.append(std::move(command));
            }
        }
    }

    // Walk from the most recent end: the first sighting of a command fixes
    // its position, every sighting counts.
    QHash<QString, int> frequency;
    frequency.reserve(combined.size());
    QStringList history;
    for (auto it = combined.crbegin(); it != combined.crend(); ++it) {
        int &count = frequency[*it];
        if (count == 0) {
            history.append(*it);
        }
        ++count;
    }

    QMutexLocker locker(&state.lock);
    state.history = std::move(history);
    state.frequency = std::move(frequency);
    state.isLoaded = true;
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

QStringList HistoryService::parseHistory(const QString &text) {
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

    if (!extended) {
        for (QStringView line : lines) {
            keep(line.toString());
        }
        return commands;
    }

    // A command whose line ends with a backslash continues on the next line;
    // continuation lines carry no stamp of their own.
    std::optional<QString> pending;
    for (QStringView line : lines) {
        if (!pending) {
            const std::optional<qsizetype> stamp = extendedStampLength(line);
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
