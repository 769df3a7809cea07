#pragma once

#include "Models/CapturedOutput.h"
#include "Services/DrawnScreen.h"
#include "Services/IncrementalUTF8.h"
#include "Services/KeystrokePromptTracker.h"
#include "Services/NotebookCell.h"
#include "Services/NotebookParser.h"
#include "Services/ShellIntegration.h"
#include "terminal/TerminalKeyboard.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace korvane {

class ProcessTerminal;
class Pty;
class TerminalViewCoordinator;

// One terminal session's connection to its shell. It owns the session's
// terminal (the shell process on its pseudo-terminal and the screen it draws
// into), with or without a view on screen; starts the shell once with shell
// integration, the first time it is shown or written to; delivers every
// write and display-only note at once and in order; and taps what the shell
// prints (title, notebook cells, an escape-free copy of recent output) and
// what is written to it (the time of the last keystroke, typed lines).
class TerminalBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString programTitle READ programTitle NOTIFY programTitleChanged)
    Q_PROPERTY(QString currentDirectory READ currentDirectory WRITE setCurrentDirectory NOTIFY currentDirectoryChanged)
public:
    using Environment = std::vector<std::pair<QString, QString>>;

    // The recent output kept for `capturedText`, in bytes.
    static constexpr qsizetype kCaptureLimit = 262144;
    static constexpr int kScrollbackLines = 10000;

    // On a real pseudo-terminal unless given `pty` to run on.
    explicit TerminalBridge(QObject *parent = nullptr);
    explicit TerminalBridge(std::unique_ptr<Pty> pty, QObject *parent = nullptr);
    ~TerminalBridge() override;

    // --- the terminal ---
    // What a view draws and sends keys to. A view keeps it alive while it
    // draws it, so a view outliving the session draws its last screen.
    ProcessTerminal &terminal() const { return *terminal_; }
    const std::shared_ptr<ProcessTerminal> &sharedTerminal() const { return terminal_; }

    // --- observable state ---
    bool isRunning() const { return isRunning_; }
    void setIsRunning(bool running);
    QString programTitle() const { return programTitle_; }
    // The folder last reported to the terminal (OSC 7), which any program
    // running in it can print: for display only. A folder that is served,
    // judged, recorded or handed on is `shellWorkingDirectory()`.
    QString currentDirectory() const { return currentDirectory_; }
    void setCurrentDirectory(const QString &directory);

    std::function<void()> onExit;
    std::function<void(const QString &line)> onKeystrokeLineSubmitted;
    QDateTime lastUserKeystrokeAt() const { return lastUserKeystrokeAt_; }
    // The clock that stamps keystrokes; the session passes its own.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    QString shellPath;
    QString startDirectory;
    bool didStartProcess = false;

    // The notebook's cells as the output so far made them. Safe from any
    // thread.
    QList<NotebookCell> notebookCells() const;

    // --- operations (main thread) ---
    // Starts the shell at the terminal's size, once; nothing after
    // `shutdown`.
    void startShellIfNeeded();
    // Drawn into the terminal as if the shell had printed it; line ends
    // become CR LF. Never reaches the shell.
    void display(const QString &text);

    // What the app itself drew into the terminal or typed for its agent
    // lately, oldest first: the readers of the agent's screen never take its
    // rows for the agent's own.
    const QStringList &ownTexts() const { return ownTexts_; }
    void noteOwnText(const QString &text);

    // The taps on the terminal: every chunk read from the shell (on the
    // terminal's tap thread, or on this one) and every chunk written to it.
    // What the output changes here (the title, `cellsChanged`) happens on
    // this bridge's thread.
    void captureOutput(QByteArrayView bytes);
    void captureKeystrokes(QByteArrayView bytes);
    // The user typed or pasted into the terminal: what `lastUserKeystrokeAt`
    // tells. Text the application sends and the terminal's own answers to
    // the program pass the write tap but are no user's keys.
    void noteUserInput();

    // The last `maxLines` lines of the captured output, trimmed of blanks,
    // without trailing empty lines. Safe from any thread.
    QString capturedText(int maxLines) const;
    // The last `maxLines` non-empty-ended lines on screen; the captured text
    // when the shell has not started or the screen is blank.
    QString visibleText(int maxLines) const;
    // The same rows as the program drew them, only trailing blanks cut: the
    // readers of an agent's screen see its columns (a menu's options line
    // up under the one its cursor marks).
    QString screenRows(int maxLines) const;
    // The same rows with how they were drawn (muted, reversed, continuing
    // the row above), for reading what of a tool's box is its user's.
    DrawnScreen drawnRows(int maxLines) const;
    // Moves on whenever `visibleText` may read otherwise: equal values mean
    // the same text.
    quint64 screenRevision() const;
    // Ends the shell (without running `onExit`); nothing is written after.
    void shutdown();
    // The shell's process id; 0 without a running shell.
    pid_t shellProcessID() const;
    // The folder the shell process itself works in, as the system reports
    // it; none while no shell runs or the child has not yet become the
    // shell. Nothing a program prints changes it.
    std::optional<QString> shellWorkingDirectory() const;
    // Whether what is typed now reaches the shell itself: the terminal's
    // foreground group is the shell's own, the terminal cannot say, the
    // shell has yet to start, or no shell runs (a write starts the shell,
    // which then reads it).
    bool shellInForeground() const;
    // The terminal's foreground process group; 0 without a running shell.
    pid_t terminalForegroundGroup() const;
    // Ends the job that holds the terminal in place of the shell (SIGTERM,
    // then SIGKILL after `grace`); false when the shell holds it or no
    // shell runs.
    bool endForegroundJob(std::chrono::milliseconds grace);

    // --- class-level ---
    // Never passed from our environment to the shell.
    static const QStringList &strippedParentEnvKeys();
    // The parent variables passed to the shell: no empty names, no TERM, none
    // of `strippedParentEnvKeys`, sorted by name.
    static Environment passthroughEnvironment(const Environment &environment);
    // This process's own environment, entry by entry.
    static Environment processEnvironment();
    // The last non-empty window title (OSC 0, 1 or 2) completed within the
    // chunk, trimmed; none when the chunk sets none. A title cut by a chunk
    // boundary, or longer than 511 scalars, is not found.
    static std::optional<QString> parseOSCTitle(QStringView text);
    // Removes every complete control sequence (ESC "[" ... final byte), not
    // only colours. An unfinished sequence at the end stays as text.
    static QString stripSGR(const QString &text);
    // Notebook cells made of the agent transcript of `cwd` (the newest one
    // under ".claude/projects" in the home folder), one per turn; when that
    // directory has none, the transcript of the directory the Claude Code
    // process under `shellPID` works in. Empty when there is none. Reads
    // files and /proc: call it off the main thread.
    static QList<NotebookCell> claudeCells(const QString &cwd, pid_t shellPID);

signals:
    void isRunningChanged(bool running);
    void programTitleChanged(const QString &title);
    void currentDirectoryChanged(const QString &directory);
    // The notebook's cells changed (a cell was added, grew or ended).
    void cellsChanged();

private:
    // --- writing into the terminal ---
    // Only through a door: text for an agent through AgentConversation and
    // its AgentInput, the app's own command lines through ShellInput, each
    // checking at the moment of writing that what it writes for holds the
    // terminal. The user's own keys reach the terminal through its view.
    friend class AgentInput;
    friend class ShellInput;
    // The tests' stand-in for the user's keys.
    friend struct TypedKeys;

    // What is written starts the shell first when it has not started, and
    // goes nowhere once the session has shut down.
    // A command line: a line feed is added unless the text ends with one.
    void send(const QString &text);
    void sendControl(uint8_t byte);
    void sendRaw(const QString &text);
    // A key as the terminal's keyboard would send it in the program's
    // current modes (an arrow in application cursor mode, say).
    void sendKey(TerminalKey key);
    void writeBytes(QByteArrayView bytes);
    // The screen's last rows, trimmed at both ends or only at their ends.
    QString shownRows(int maxLines, bool keepIndent) const;
    void setProgramTitle(const QString &title);
    // On this bridge's thread: what a chunk of output changed.
    void outputChanged(const std::optional<QString> &title, bool cellsChanged);
    void removeIntegration();

    std::shared_ptr<ProcessTerminal> terminal_;
    // Hands the terminal's process reports to this bridge.
    std::unique_ptr<TerminalViewCoordinator> coordinator_;
    bool shutDown_ = false;
    bool isRunning_ = false;
    QString programTitle_;
    QString currentDirectory_;
    QStringList ownTexts_;
    KeystrokePromptTracker keystrokeTracker_;
    QDateTime lastUserKeystrokeAt_;
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTimeUtc(); };
    // What the output tap keeps, under `captureLock_`: the tap feeds it on
    // the terminal's tap thread while this one reads it.
    mutable QMutex captureLock_;
    // Cut at a character boundary, so the oldest kept line starts whole.
    mutable CapturedOutput capturedOutput_{kCaptureLimit};
    IncrementalUTF8 utf8Decoder_;
    NotebookParser notebook_;
    std::atomic<quint64> capturedRevision_ = 0; // appends to the captured text
    // A `cellsChanged` is on its way to this thread; more changes join it.
    std::atomic<bool> cellsChangePending_ = false;
    // The integration folder of the shell now running, removed when it ends.
    std::optional<ShellIntegration::Installed> integration_;
};

} // namespace korvane
