#pragma once

#include "terminal/TerminalColorTable.h"
#include "terminal/TerminalEngine.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <sys/types.h>

namespace korvane {

class Pty;
class TapThread;

// The headless terminal component: a child process on a pseudo-terminal, the
// escape engine and screen it draws into, and the two taps sessions need.
// Everything runs on the main thread but the read tap, which sees the output
// on a thread of its own; the signals are its delegate reports.
// It needs no widget: a session owns it, and the views that show it draw its
// screen and send it keys.
class ProcessTerminal : public QObject {
    Q_OBJECT
public:
    using Tap = std::function<void(QByteArrayView bytes)>;

    // On a real pseudo-terminal unless given `pty` to run on.
    explicit ProcessTerminal(int rows = 24, int cols = 80, QObject *parent = nullptr);
    ProcessTerminal(std::unique_ptr<Pty> pty, int rows, int cols, QObject *parent = nullptr);
    ~ProcessTerminal() override;

    // --- the process ---
    // `arguments` follow the executable (no separate program name);
    // `environment` is the complete list of "NAME=value" entries.
    bool startProcess(const QString &executable, const QStringList &arguments, const QStringList &environment,
                      const QString &workingDirectory);
    // Hang-up to the process and its group, kill after a grace period.
    void terminate();
    // Terminates the process and lets go of its pseudo-terminal, which is
    // closed on the next turn of the event loop; the screen stays to be
    // drawn. Nothing is read, written or started after.
    void closePty();
    bool isProcessRunning() const;
    pid_t processId() const; // 0 when no process runs
    // The process group whose keys the terminal delivers: the process's own
    // at its prompt, a job's while that job runs; 0 when none is known.
    pid_t foregroundProcessGroup() const;
    // Ends the job holding the terminal in place of the process: SIGTERM,
    // then SIGKILL after `grace`; false when there is none.
    bool endForegroundJob(std::chrono::milliseconds grace);

    // The environment every terminal program expects: TERM, COLORTERM when
    // `trueColor`, LANG, then LOGNAME, USER, DISPLAY, LC_TYPE and HOME when
    // this application has them.
    static QStringList defaultEnvironment(const QString &terminalName, bool trueColor = true);

    // --- bytes in and out ---
    // Sees every chunk read from the process, in order, on a thread of its
    // own: the engine draws the chunk meanwhile, never waiting for the tap.
    // Replacing or clearing it waits for the chunk the old tap is seeing and
    // drops what it had not yet seen; from then on the old one is not called.
    void setReadTap(Tap tap);
    // Sees every write to the process the user made: typed keys, pastes,
    // mouse reports and sent text; never the terminal's own replies to the
    // program's queries.
    void setWriteTap(Tap tap) { writeTap_ = std::move(tap); }
    const Tap &writeTap() const { return writeTap_; }
    void send(QByteArrayView bytes);
    void sendText(const QString &text) { send(QByteArrayView(text.toUtf8())); }
    // Draws text as if the process had printed it: no read tap, and nothing
    // it provokes reaches the process.
    void display(QByteArrayView bytes);
    void displayText(const QString &text) { display(QByteArrayView(text.toUtf8())); }

    // --- size and screen ---
    void resize(int rows, int cols);
    int rows() const { return engine_->screen().rows(); }
    int cols() const { return engine_->screen().cols(); }
    // Untrimmed text of the row shown at `row`: the live screen, or the part
    // of the scrollback the view is scrolled to.
    QString rowText(int row) const;
    TerminalCursor cursor() const { return engine_->screen().cursor(); }
    QString title() const { return title_; }
    // Moves on whenever what the screen shows may have changed (output,
    // notes, size, scrolling, colours); equal counts mean the same rows.
    quint64 changeCount() const { return changeCount_; }
    void setScrollbackLimit(int lines) { engine_->screen().setScrollbackLimit(lines); }
    int scrollbackLines() const { return engine_->screen().scrollback().size(); }
    int scrollOffset() const { return engine_->screen().scrollOffset(); }
    void setScrollOffset(int lines);

    // For the view: cells, damage, modes, colours and input encoding.
    TerminalEngine &engine() { return *engine_; }
    const TerminalEngine &engine() const { return *engine_; }
    TerminalScreen &screen() { return engine_->screen(); }
    const TerminalScreen &screen() const { return engine_->screen(); }
    TerminalColorTable &colors() { return engine_->colors(); }
    const TerminalColorTable &colors() const { return engine_->colors(); }
    // Both repaint the whole screen.
    void setAnsiColors(const std::array<QRgb, 16> &colors);
    void setDefaultColors(QRgb foreground, QRgb background);

signals:
    // OSC 7 as the program sent it (normally a file:// URL).
    void currentDirectoryReported(const QString &directory);
    // Once per process, after its last output was drawn.
    void processExited(int exitCode);
    void titleChanged(const QString &title);
    void bell();
    // The screen changed (a view repaints the damaged rows).
    void contentsChanged();

private:
    void received(const QByteArray &chunk);
    void changed();
    void writeToProcess(const char *bytes, size_t size);

    std::unique_ptr<TerminalEngine> engine_;
    Pty *pty_ = nullptr;
    std::unique_ptr<TapThread> readTap_;
    Tap writeTap_;
    QString title_;
    quint64 changeCount_ = 0;
};

} // namespace korvane
