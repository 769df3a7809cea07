#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace korvane {

// The user's shell history behind the command bar's suggestions and its
// recall. Every service of one home folder shares one read of its history
// files: a new terminal session reads them again, off the main thread, only
// when one of them changed since the last read, and every session of that
// home then sees the new read. Until a service's first check has finished
// its list and table are empty.
class HistoryService {
public:
    struct Snapshot {
        QStringList history;           // distinct commands, most recent first
        QHash<QString, int> frequency; // occurrences of each command in all files
    };

    // Starts checking the history files of the user's home folder at once, on
    // a background thread.
    HistoryService();
    // The same, for the history files of another home folder.
    explicit HistoryService(const QString &homeFolder);
    ~HistoryService();

    HistoryService(const HistoryService &) = delete;
    HistoryService &operator=(const HistoryService &) = delete;

    QStringList history() const;
    // The list and the table of one load, taken under one lock.
    Snapshot snapshot() const;
    bool isLoaded() const;

    // Reads the history files again when one of them changed since the
    // home's last read (or was never read), and publishes the result to every
    // service of the home; the constructor has already scheduled this once.
    void load();

    // The commands of one history file's text, oldest first. In zsh's own
    // file a line that ends with a backslash goes on in the next one, as zsh
    // writes a command of several lines; other files continue lines only in
    // zsh's extended format. The time stamps bash writes before its entries
    // ("#1700000000") are no commands.
    static QStringList parseHistory(const QString &text, bool zshFile = false);
    static QString sanitizeCommand(const QString &command);
    // Suggestions for what the user typed: prefix matches before substring
    // matches, each by frequency and then recency; at most `limit`.
    static QStringList rank(const QString &prefix, const QStringList &history, const QHash<QString, int> &frequency,
                            int limit);

    // Text of one history file's bytes. zsh writes its file in its own
    // escaped byte form (0x83, then the byte XOR 0x20), which is undone first.
    static QString decodeHistoryFile(const QByteArray &bytes, bool zshEscaped);

private:
    struct State;

    std::shared_ptr<State> state_;
};

} // namespace korvane
