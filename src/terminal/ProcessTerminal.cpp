/*
 * Joins a terminal engine to the pseudo-terminal its program runs on. Chunks read from the program
 * go to the read tap, then through the engine, and then listeners hear of the change. Input from
 * `send` and the engine's output handler meet in `writeToProcess`, which shows them to the write
 * tap before writing them. Whatever alters the picture ends in `changed`, which counts the change
 * and emits the signal.
 */
#include "terminal/ProcessTerminal.h"

#include "Services/FreedHeap.h"
#include "terminal/LatencyTrace.h"
#include "terminal/PtyProcess.h"
#include "terminal/TapThread.h"

namespace korvane {

namespace {

// What a terminal runs on once its pseudo-terminal is closed: nothing.
class ClosedPty : public Pty {
public:
    using Pty::Pty;
    bool start(const QString &, const QStringList &, const QStringList &, const QString &, int, int) override {
        // A terminal whose pty was closed can't be started again.
        return false;
    }
    bool isRunning() const override { return false; }
    pid_t pid() const override { return 0; }
    pid_t foregroundProcessGroup() const override { return 0; }
    void write(QByteArrayView) override {}
    void setWindowSize(int, int) override {}
    void terminate(std::chrono::milliseconds) override {}
    bool endForegroundJob(std::chrono::milliseconds) override { return false; }
};

} // namespace

ProcessTerminal::ProcessTerminal(int rows, int cols, QObject *parent)
    : ProcessTerminal(std::make_unique<PtyProcess>(), rows, cols, parent) {}

ProcessTerminal::ProcessTerminal(std::unique_ptr<Pty> pty, int rows, int cols, QObject *parent)
    : QObject(parent), engine_(std::make_unique<TerminalEngine>(rows, cols)), pty_(pty.release()) {
    // The unique_ptr has given the object up, so from here on the Qt parent owns it.
    pty_->setParent(this);
    TerminalEngine::Handlers handlers;
    handlers.output = [this](const char *bytes, size_t size) { writeToProcess(bytes, size); };
    // The terminal's own answers go to the program past the write tap: they
    // were never typed.
    handlers.reply = [this](const char *bytes, size_t size) {
        pty_->write(QByteArrayView(bytes, static_cast<qsizetype>(size)));
    };
    handlers.title = [this](const std::string &title) {
        const QString text = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
        // A program may set the same title again and again; only a different one is signalled.
        if (text != title_) {
            title_ = text;
            emit titleChanged(title_);
        }
    };
    handlers.directory = [this](const std::string &directory) {
        emit currentDirectoryReported(QString::fromUtf8(directory.data(), static_cast<qsizetype>(directory.size())));
    };
    handlers.bell = [this] { emit bell(); };
    engine_->setHandlers(std::move(handlers));
    connect(pty_, &Pty::dataRead, this, &ProcessTerminal::received);
    connect(pty_, &Pty::exited, this, &ProcessTerminal::processExited);
}

ProcessTerminal::~ProcessTerminal() {
    // The engine's handlers point back here; none may run during teardown.
    engine_->setHandlers({});
    // The screen, its scrollback and the reads' buffers go with it.
    FreedHeap::noteRelease();
}

void ProcessTerminal::setReadTap(Tap tap) {
    // The old tap goes before a new one is made, so two never exist together. An empty `tap` just
    // removes it.
    readTap_.reset();
    if (tap) {
        readTap_ = std::make_unique<TapThread>(std::move(tap));
    }
}

bool ProcessTerminal::startProcess(const QString &executable, const QStringList &arguments,
                                   const QStringList &environment, const QString &workingDirectory) {
    // The process starts with the size the terminal has now, so a resize before the start counts.
    return pty_->start(executable, arguments, environment, workingDirectory, rows(), cols());
}

void ProcessTerminal::terminate() {
    pty_->terminate();
}

void ProcessTerminal::closePty() {
    pty_->terminate();
    // The exit the hang-up brings is still reported; what it reads is not.
    disconnect(pty_, &Pty::dataRead, this, nullptr);
    // deleteLater keeps the old object alive until control returns to the event loop, so this may
    // be called from within one of its signals.
    std::exchange(pty_, new ClosedPty(this))->deleteLater();
}

bool ProcessTerminal::isProcessRunning() const {
    return pty_->isRunning();
}

pid_t ProcessTerminal::processId() const {
    return pty_->pid();
}

pid_t ProcessTerminal::foregroundProcessGroup() const {
    return pty_->foregroundProcessGroup();
}

bool ProcessTerminal::endForegroundJob(std::chrono::milliseconds grace) {
    return pty_->endForegroundJob(grace);
}

// Builds a short list from scratch instead of passing on the application's whole environment.
QStringList ProcessTerminal::defaultEnvironment(const QString &terminalName, bool trueColor) {
    QStringList environment{QStringLiteral("TERM=") + terminalName};
    if (trueColor) {
        environment << QStringLiteral("COLORTERM=truecolor");
    }
    environment << QStringLiteral("LANG=en_US.UTF-8");
    for (const char *name : {"LOGNAME", "USER", "DISPLAY", "LC_TYPE", "HOME"}) {
        // An unset variable is left out, while one set to nothing is passed on as the name with an
        // empty value.
        if (qEnvironmentVariableIsSet(name)) {
            environment << QString::fromLatin1(name) + QLatin1Char('=') + qEnvironmentVariable(name);
        }
    }
    return environment;
}

void ProcessTerminal::send(QByteArrayView bytes) {
    writeToProcess(bytes.data(), static_cast<size_t>(bytes.size()));
}

void ProcessTerminal::writeToProcess(const char *bytes, size_t size) {
    const QByteArrayView view(bytes, static_cast<qsizetype>(size));
    if (writeTap_) {
        writeTap_(view);
    }
    pty_->write(view);
}

void ProcessTerminal::received(const QByteArray &chunk) {
    if (readTap_) {
        readTap_->post(chunk);
    }
    latency::mark(latency::Mark::Tapped);
    engine_->feed(chunk.constData(), static_cast<size_t>(chunk.size()));
    latency::mark(latency::Mark::Parsed);
    // Each read is a buffer of its own, freed once parsed (and once tapped).
    FreedHeap::noteChurn(static_cast<size_t>(chunk.size()));
    // Signalled once per chunk and after the parsing, so listeners find the screen up to date.
    changed();
}

void ProcessTerminal::changed() {
    // Counted before the signal, so a slot that reads the count sees the new one.
    ++changeCount_;
    emit contentsChanged();
}

// Puts bytes on the screen that no process wrote: they pass neither the read tap nor the pty.
void ProcessTerminal::display(QByteArrayView bytes) {
    engine_->feedWithoutReplies(bytes.data(), static_cast<size_t>(bytes.size()));
    changed();
}

void ProcessTerminal::resize(int rows, int cols) {
    if (rows == this->rows() && cols == this->cols()) {
        return;
    }
    engine_->resize(rows, cols);
    // The size is read back from the terminal after the engine's resize, so the process is told
    // what the terminal now reports, not what was asked for.
    pty_->setWindowSize(this->rows(), this->cols());
    changed();
}

QString ProcessTerminal::rowText(int row) const {
    const std::u32string text = engine_->screen().visibleRowText(row);
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

void ProcessTerminal::setScrollOffset(int lines) {
    const int before = scrollOffset();
    engine_->screen().setScrollOffset(lines);
    // What counts is the offset the screen ended up with, so a request that leaves it where it was
    // signals nothing.
    if (scrollOffset() != before) {
        changed();
    }
}

void ProcessTerminal::setAnsiColors(const std::array<QRgb, 16> &colors) {
    engine_->colors().setAnsiColors(colors);
    // Rows already drawn hold the old colours though their cells haven't changed, so all of them
    // are marked for redrawing.
    engine_->screen().damageAll();
    changed();
}

void ProcessTerminal::setDefaultColors(QRgb foreground, QRgb background) {
    // Both colours must match to skip the work; one new colour is enough to redraw everything.
    if (foreground == engine_->colors().defaultForeground() && background == engine_->colors().defaultBackground()) {
        return;
    }
    engine_->colors().setDefaultColors(foreground, background);
    engine_->screen().damageAll();
    changed();
}

} // namespace korvane
