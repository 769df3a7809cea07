/*
 * Runs one terminal session: it starts the shell at the latest on the first write, passes text and
 * keys to it, and captures what it prints. Output reaches captureOutput() through the read tap and
 * feeds the notebook and the captured text under captureLock_; new titles and changed cells then
 * go to the bridge's own thread. Written bytes pass captureKeystrokes(), which picks out submitted
 * lines. Readers of the screen fall back to the captured text when no rows can be shown. After
 * shutdown() writes are dropped and no shell starts.
 */
#include "Models/TerminalBridge.h"

#include "Models/TerminalViewCoordinator.h"
#include "Services/ClaudeSessionScanner.h"
#include "Services/ClaudeTranscriptReader.h"
#include "Services/EscapeScanning.h"
#include "Services/ProcFS.h"
#include "Services/ShellIntegration.h"
#include "Services/Text.h"
#include "Services/WholeFile.h"
#include "terminal/DrawnRows.h"
#include "terminal/ProcessTerminal.h"
#include "terminal/PtyProcess.h"
#include "terminal/TerminalEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <unistd.h>

extern char **environ;

namespace korvane {

using namespace escapes;

namespace {

// A title may hold at most this many scalars; collecting one more gives up.
constexpr qsizetype kTitleScalarLimit = 511;

// The numbers that set the window title, the icon name or both; other sequences are skipped over
// whole by parseOSCTitle().
bool isWindowTitleNumber(QStringView number) {
    return number == u"0" || number == u"1" || number == u"2";
}

} // namespace

// Returns the last usable title in the text, so of two titles in one chunk the later wins. Blank
// titles are passed over and do not clear an earlier one. ESC ] 0 ; build BEL gives "build".
std::optional<QString> TerminalBridge::parseOSCTitle(QStringView text) {
    std::optional<QString> result;
    const char16_t *data = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        i = nextOscStart(data, i, size);
        if (i >= size) {
            break;
        }
        qsizetype cursor = i + 2;
        while (cursor < size && data[cursor] >= u'0' && data[cursor] <= u'9') {
            ++cursor;
        }
        // The text ends inside the number, so there is no title to read any more; what was found
        // before still counts.
        if (cursor >= size) {
            break;
        }
        // No semicolon after the digits means no title sequence; the search resumes one unit
        // further on.
        if (data[cursor] != u';') {
            ++i;
            continue;
        }
        const QStringView number = text.sliced(i + 2, cursor - (i + 2));
        const qsizetype titleStart = cursor + 1;
        qsizetype scalars = 0;
        qsizetype titleEnd = -1;
        qsizetype afterEndMark = -1;
        cursor = titleStart;
        // Looks for the end mark, either BEL or ESC with a backslash. The mark is tested before
        // the limit, so a title of exactly 511 scalars is still accepted when its end mark follows
        // at once.
        while (cursor < size) {
            const char16_t c = data[cursor];
            if (c == kBel) {
                titleEnd = cursor;
                afterEndMark = cursor + 1;
                break;
            }
            if (c == kEsc && cursor + 1 < size && data[cursor + 1] == u'\\') {
                titleEnd = cursor;
                afterEndMark = cursor + 2;
                break;
            }
            if (scalars == kTitleScalarLimit) {
                break;
            }
            // A surrogate pair is one scalar.
            cursor +=
                (QChar::isHighSurrogate(c) && cursor + 1 < size && QChar::isLowSurrogate(data[cursor + 1])) ? 2 : 1;
            ++scalars;
        }
        // Either the text ran out, which ends the search, or the limit was hit, in which case the
        // search goes on from where collecting stopped.
        if (titleEnd < 0) {
            if (cursor >= size) {
                break;
            }
            i = cursor;
            continue;
        }
        if (isWindowTitleNumber(number)) {
            QString title = text::trimmedWhitespace(text.sliced(titleStart, titleEnd - titleStart).toString());
            if (!title.isEmpty()) {
                result = std::move(title);
            }
        }
        // Continues behind the end mark, so that a title's own contents are not searched for
        // further sequences.
        i = afterEndMark;
    }
    return result;
}

// Copies the text without its ESC [ sequences, each dropped up to the final unit that
// findControlFinal() reports. Text without an escape is returned as it is, with no copying.
QString TerminalBridge::stripSGR(const QString &text) {
    const qsizetype firstEsc = text.indexOf(QChar(kEsc));
    if (firstEsc < 0) {
        return text;
    }
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    // The result can only be as long as the input or shorter, so one buffer of the input's size is
    // enough; the unused tail is cut off at the end.
    QString result(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    qsizetype written = firstEsc;
    copyUnits(in, firstEsc, out);
    qsizetype i = firstEsc;
    while (i < size) {
        const qsizetype escape = nextEscape(in, i, size);
        copyUnits(in + i, escape - i, out + written);
        written += escape - i;
        i = escape;
        if (i == size) {
            break;
        }
        if (i + 1 < size && in[i + 1] == u'[') {
            const qsizetype final = findControlFinal(in, i + 2, size);
            if (final >= 0) {
                i = final + 1;
                continue;
            }
        }
        // An escape that opens no complete sequence is kept. Copying it also moves past it;
        // otherwise nextEscape() would stop at the same place again.
        out[written++] = in[i++];
    }
    result.truncate(written);
    return result;
}

// --- the session's bridge ---

namespace {

QString homeDirectory() {
    return QDir::homePath();
}

// A notebook's state as far as its views care: how many cells, and what the
// last one shows.
QString lastCellSignature(const NotebookParser &notebook) {
    const QList<NotebookCell> &cells = notebook.cells();
    if (cells.isEmpty()) {
        return {};
    }
    const NotebookCell &last = cells.constLast();
    // The output counts by its length alone, which is cheap to compare and changes as it grows. A
    // running "ls" with 120 units of output gives "ls|120|true".
    return last.command + u'|' + QString::number(last.output.size()) + u'|' +
           (last.running ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

TerminalBridge::TerminalBridge(QObject *parent) : TerminalBridge(std::make_unique<PtyProcess>(), parent) {}

// Wires the session up without starting a shell, which waits for startShellIfNeeded(). The last
// keystroke starts in the year 1, so until noteUserInput() is called it lies far in the past.
TerminalBridge::TerminalBridge(std::unique_ptr<Pty> pty, QObject *parent)
    : QObject(parent),
      shellPath(qEnvironmentVariableIsSet("SHELL") ? qEnvironmentVariable("SHELL") : QStringLiteral("/bin/zsh")),
      startDirectory(homeDirectory()), terminal_(std::make_shared<ProcessTerminal>(std::move(pty), 24, 80)),
      coordinator_(std::make_unique<TerminalViewCoordinator>(this)), currentDirectory_(homeDirectory()),
      lastUserKeystrokeAt_(QDate(1, 1, 1), QTime(0, 0), Qt::UTC) {
    terminal_->setScrollbackLimit(kScrollbackLines);
    terminal_->setReadTap([this](QByteArrayView bytes) { captureOutput(bytes); });
    terminal_->setWriteTap([this](QByteArrayView bytes) { captureKeystrokes(bytes); });
    connect(terminal_.get(), &ProcessTerminal::currentDirectoryReported, coordinator_.get(),
            &TerminalViewCoordinator::hostCurrentDirectoryUpdate);
    connect(terminal_.get(), &ProcessTerminal::processExited, coordinator_.get(),
            &TerminalViewCoordinator::processTerminated);
}

TerminalBridge::~TerminalBridge() {
    // A view still drawing the terminal keeps it; its taps and reports point
    // here and go with this bridge.
    terminal_->setReadTap({});
    terminal_->setWriteTap({});
    // Closed explicitly, because a view's share in the terminal can keep that object alive after
    // this bridge is gone.
    terminal_->closePty();
    removeIntegration();
}

// The integration is removed even when the state was already false; the signal goes out only on a
// real change.
void TerminalBridge::setIsRunning(bool running) {
    if (!running) {
        // The shell read its integration when it started; nobody needs the
        // folder once it has ended.
        removeIntegration();
    }
    if (isRunning_ != running) {
        isRunning_ = running;
        emit isRunningChanged(running);
    }
}

void TerminalBridge::removeIntegration() {
    if (integration_) {
        // The member is emptied as its value is taken, so a second call finds nothing to
        // uninstall.
        ShellIntegration::uninstall(*std::exchange(integration_, std::nullopt));
    }
}

void TerminalBridge::setCurrentDirectory(const QString &directory) {
    if (currentDirectory_ != directory) {
        currentDirectory_ = directory;
        emit currentDirectoryChanged(directory);
    }
}

void TerminalBridge::setProgramTitle(const QString &title) {
    if (programTitle_ != title) {
        programTitle_ = title;
        emit programTitleChanged(title);
    }
}

// Left out by passthroughEnvironment(), so that a claude started in this shell does not inherit
// them from the program's own parent.
const QStringList &TerminalBridge::strippedParentEnvKeys() {
    static const QStringList keys{QStringLiteral("CLAUDECODE"), QStringLiteral("CLAUDE_CODE_CHILD_SESSION"),
                                  QStringLiteral("CLAUDE_CODE_ENTRYPOINT"), QStringLiteral("CLAUDE_CODE_SSE_PORT")};
    return keys;
}

// TERM is dropped because startShellIfNeeded() sets its own. The stable sort keeps entries of the
// same name in their original order.
TerminalBridge::Environment TerminalBridge::passthroughEnvironment(const Environment &environment) {
    Environment kept;
    for (const auto &[name, value] : environment) {
        if (!name.isEmpty() && name != u"TERM" && !strippedParentEnvKeys().contains(name)) {
            kept.emplace_back(name, value);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return kept;
}

TerminalBridge::Environment TerminalBridge::processEnvironment() {
    Environment result;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QString text = QString::fromLocal8Bit(*entry);
        // Only the first equals sign splits: "A=b=c" becomes the name A with the value "b=c". An
        // entry without one is skipped.
        const qsizetype equals = text.indexOf(u'=');
        if (equals >= 0) {
            result.emplace_back(text.left(equals), text.mid(equals + 1));
        }
    }
    return result;
}

// Does nothing once a shell was started or the bridge was shut down, so callers may call it before
// each write.
void TerminalBridge::startShellIfNeeded() {
    if (didStartProcess || shutDown_) {
        return;
    }
    didStartProcess = true;

    QStringList environment = ProcessTerminal::defaultEnvironment(QStringLiteral("xterm-256color"), true);
    const Environment parent = processEnvironment();
    for (const auto &[name, value] : passthroughEnvironment(parent)) {
        environment << name + u'=' + value;
    }
    // A start folder that has since been deleted must not keep the shell from starting, so the
    // home folder stands in.
    const QString workingDirectory = QFileInfo::exists(startDirectory) ? startDirectory : homeDirectory();
    QStringList arguments{QStringLiteral("-l")};

    removeIntegration(); // an earlier shell's, should it still be there
    integration_ = ShellIntegration::install(shellPath);
    if (const auto &installed = integration_) {
        if (const auto *bash = std::get_if<ShellIntegration::Bash>(&installed->mode)) {
            // Replaces the login flag as well: bash reads an --rcfile only as an interactive shell
            // that is not a login shell.
            arguments = {QStringLiteral("--rcfile"), bash->rcFile, QStringLiteral("-i")};
        } else if (const auto *zsh = std::get_if<ShellIntegration::Zsh>(&installed->mode)) {
            // zsh looks for its startup files in ZDOTDIR, which has to name the integration's
            // folder. The inherited entry is removed first so that the list holds just one.
            environment.removeIf([](const QString &entry) { return entry.startsWith(u"ZDOTDIR="); });
            // Searched in the parent's environment, since the list being built has just lost its
            // entry. The user's own folder is handed on as USER_ZDOTDIR.
            const auto userZdotdir =
                std::find_if(parent.begin(), parent.end(), [](const auto &entry) { return entry.first == u"ZDOTDIR"; });
            if (userZdotdir != parent.end()) {
                environment << QStringLiteral("USER_ZDOTDIR=") + userZdotdir->second;
            }
            environment << QStringLiteral("ZDOTDIR=") + zsh->folder;
        }
    }

    terminal_->startProcess(shellPath, arguments, environment, workingDirectory);
    setIsRunning(true);
    setCurrentDirectory(workingDirectory);
}

void TerminalBridge::send(const QString &text) {
    // A CR LF ending counts as a line end of its own, not as a line feed, so
    // such a text still gets one.
    const bool endsWithLineFeed = text.endsWith(u'\n') && !text.endsWith(u"\r\n");
    // "ls" and "ls\n" both send "ls\n", while "ls\r\n" is sent as "ls\r\n\n".
    writeBytes((endsWithLineFeed ? text : text + u'\n').toUtf8());
}

// Sends one byte with no line end added, such as 3 for Ctrl-C.
void TerminalBridge::sendControl(uint8_t byte) {
    const char control = static_cast<char>(byte);
    writeBytes(QByteArrayView(&control, 1));
}

void TerminalBridge::sendRaw(const QString &text) {
    writeBytes(text.toUtf8());
}

// The shared way to the shell for send(), sendControl(), sendRaw() and sendKey(). It starts the
// shell if need be, and after shutdown() drops the bytes silently.
void TerminalBridge::writeBytes(QByteArrayView bytes) {
    if (shutDown_) {
        return;
    }
    startShellIfNeeded();
    terminal_->send(bytes);
}

void TerminalBridge::display(const QString &text) {
    if (shutDown_) {
        return;
    }
    QString lines = text;
    // Existing CR LF pairs are reduced first, or the next step would turn them into CR CR LF.
    // "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n".
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    noteOwnText(lines);
    terminal_->displayText(lines);
}

void TerminalBridge::sendKey(TerminalKey key) {
    // The bytes of a key depend on the keyboard modes in force, so these are read at the moment of
    // sending.
    writeBytes(
        QByteArray::fromStdString(TerminalKeyboard::key(key, KeyModifier::None, terminal_->engine().keyboardModes())));
}

void TerminalBridge::noteOwnText(const QString &text) {
    // A few are enough: the rows of older ones have scrolled away or been
    // drawn over by the agent.
    constexpr qsizetype kKept = 8;
    ownTexts_.append(text);
    if (ownTexts_.size() > kKept) {
        ownTexts_.removeFirst();
    }
}

void TerminalBridge::captureOutput(QByteArrayView bytes) {
    std::optional<QString> title;
    bool cellsChanged = false;
    {
        // The lock covers the decoder, the notebook and the captured text together, so a reader on
        // another thread never sees them half updated. It ends with this block, before any signal
        // goes out.
        QMutexLocker locker(&captureLock_);
        const QString text = utf8Decoder_.decode(bytes);
        if (text.isEmpty()) {
            return;
        }
        title = parseOSCTitle(text);
        const qsizetype cellsBefore = notebook_.cells().size();
        const QString signatureBefore = lastCellSignature(notebook_);
        notebook_.feed(text);
        // The count alone would miss a last cell that merely grew or finished, so its signature is
        // compared too.
        cellsChanged = notebook_.cells().size() != cellsBefore || lastCellSignature(notebook_) != signatureBefore;
        capturedOutput_.append(text);
        ++capturedRevision_;
    }
    if (!title && !cellsChanged) {
        return;
    }
    // On the bridge's own thread the change is reported at once. No lock is held by now, so a slot
    // may call notebookCells(), which takes it.
    if (QThread::currentThread() == thread()) {
        outputChanged(title, cellsChanged);
        return;
    }
    // One notice of changed cells at a time however many chunks change them
    // before it arrives; a title always goes, the last one winning.
    if (cellsChanged && cellsChangePending_.exchange(true)) {
        cellsChanged = false;
    }
    if (title || cellsChanged) {
        QMetaObject::invokeMethod(
            this, [this, title, cellsChanged] { outputChanged(title, cellsChanged); }, Qt::QueuedConnection);
    }
}

void TerminalBridge::outputChanged(const std::optional<QString> &title, bool cellsChanged) {
    if (title) {
        setProgramTitle(*title);
    }
    if (cellsChanged) {
        // Cleared before the signal, so a change that comes in while the slots run posts a notice
        // of its own.
        cellsChangePending_ = false;
        emit this->cellsChanged();
    }
}

QList<NotebookCell> TerminalBridge::notebookCells() const {
    // The list is copied under the lock, so the caller can use it while output keeps arriving.
    QMutexLocker locker(&captureLock_);
    return notebook_.cells();
}

void TerminalBridge::noteUserInput() {
    // Marks the time only; captureKeystrokes() does not touch it, so callers have to report user
    // input here themselves.
    lastUserKeystrokeAt_ = clock_();
}

void TerminalBridge::captureKeystrokes(QByteArrayView bytes) {
    if (bytes.isEmpty()) {
        return;
    }
    // Keys typed into a full-screen program (an editor, a pager, htop) are
    // no command lines: none of them is recorded as a typed prompt, and the
    // line after the program ends starts afresh.
    if (terminal_->screen().altScreenActive()) {
        keystrokeTracker_ = KeystrokePromptTracker();
        return;
    }
    // The tracker keeps an unfinished line between calls. When one chunk completes several lines,
    // the callback hears only the last: "ls\rpwd\r" reports "pwd".
    std::optional<QString> submitted;
    for (const char byte : bytes) {
        // The cast hands bytes above 127 on as 128 to 255 even where char is signed.
        if (auto line = keystrokeTracker_.feedByte(static_cast<unsigned char>(byte))) {
            submitted = std::move(line);
        }
    }
    if (submitted && onKeystrokeLineSubmitted) {
        onKeystrokeLineSubmitted(*submitted);
    }
}

namespace {

// Keeps the last `maxLines` of `lines` after trimming blanks and dropping
// trailing empty lines, joined with line feeds.
QString lastLines(QStringList lines, int maxLines, bool keepIndent = false) {
    for (QString &line : lines) {
        if (keepIndent) {
            while (!line.isEmpty() && (line.back() == u' ' || line.back() == u'\t')) {
                line.chop(1);
            }
        } else {
            line = text::trimmedSpacesAndTabs(line);
        }
    }
    // Empty lines at the end go before the counting, so they do not use up the limit. Of "a", "",
    // "b", "", "" the last two lines are "" and "b".
    while (!lines.isEmpty() && lines.constLast().isEmpty()) {
        lines.removeLast();
    }
    // A negative limit counts as 0 and yields an empty text.
    const qsizetype keep = std::max(0, maxLines);
    if (lines.size() > keep) {
        lines = lines.mid(lines.size() - keep);
    }
    return lines.join(u'\n');
}

} // namespace

QString TerminalBridge::capturedText(int maxLines) const {
    QByteArray copy;
    {
        QMutexLocker locker(&captureLock_);
        // Only the copy is taken under the lock; decoding and splitting a long capture would hold
        // up captureOutput().
        copy = capturedOutput_.bytes();
    }
    return lastLines(QString::fromUtf8(copy).split(u'\n'), maxLines);
}

QString TerminalBridge::visibleText(int maxLines) const {
    // Strips blanks from both ends of each row, where screenRows() below keeps the indentation.
    return shownRows(maxLines, false);
}

QString TerminalBridge::screenRows(int maxLines) const {
    return shownRows(maxLines, true);
}

QString TerminalBridge::shownRows(int maxLines, bool keepIndent) const {
    // Before a shell was started the rows have no output of one to show, so the captured text
    // answers.
    if (!didStartProcess) {
        return capturedText(maxLines);
    }
    const ProcessTerminal &terminal = *terminal_;
    QStringList rows;
    rows.reserve(terminal.rows());
    for (int row = 0; row < terminal.rows(); ++row) {
        rows << terminal.rowText(row);
    }
    const QString shown = lastLines(std::move(rows), maxLines, keepIndent);
    // A blank screen, as after a clear, also falls back to the captured text; its lines lose their
    // indentation even for screenRows().
    return shown.isEmpty() ? capturedText(maxLines) : shown;
}

// Follows the same fallbacks as shownRows(), but returns the rows as drawn rather than as plain
// text.
DrawnScreen TerminalBridge::drawnRows(int maxLines) const {
    if (!didStartProcess) {
        return DrawnScreen::fromText(capturedText(maxLines));
    }
    DrawnScreen drawn = drawnScreen(terminal_->screen());
    while (!drawn.rows.isEmpty() && drawn.rows.constLast().text.isEmpty()) {
        drawn.rows.removeLast();
    }
    if (drawn.rows.isEmpty()) {
        return DrawnScreen::fromText(capturedText(maxLines));
    }
    return drawn.lastRows(std::max(0, maxLines));
}

quint64 TerminalBridge::screenRevision() const {
    // Both counts only grow, and starting the shell moves the sum.
    return capturedRevision_ + (didStartProcess ? terminal_->changeCount() + 1 : 0);
}

void TerminalBridge::shutdown() {
    // Cleared before the terminal is closed, so that a deliberate end does not call it. The flag
    // is also set first, which keeps a late write from starting a new shell.
    onExit = nullptr;
    shutDown_ = true;
    terminal_->closePty();
    setIsRunning(false);
}

pid_t TerminalBridge::shellProcessID() const {
    return terminal_->processId();
}

namespace {

// Between its fork and its start the shell's process is a copy of this
// program: it runs this program's file and stands in this program's folder.
bool stillThisProgram(const std::optional<QString> &running) {
    // Looked up once, since this program's own file does not change while it runs. A process whose
    // file could not be read counts as not being this program.
    static const std::optional<QString> ownProgram = procfs::executable(::getpid());
    return running && running == ownProgram;
}

} // namespace

std::optional<QString> TerminalBridge::shellWorkingDirectory() const {
    const pid_t shell = shellProcessID();
    if (shell <= 0) {
        return std::nullopt;
    }
    // Until the child has become the shell it stands in this program's own
    // folder, not in the one it is started in.
    const std::optional<QString> program = procfs::executable(shell);
    // An unreadable program gives no folder either, because it cannot be told whether the child is
    // the shell yet.
    if (!program || stillThisProgram(program)) {
        return std::nullopt;
    }
    return procfs::workingDirectory(shell);
}

pid_t TerminalBridge::terminalForegroundGroup() const {
    // 0 stands for no shell, which shellInForeground() treats like an unknown group.
    return shellProcessID() > 0 ? terminal_->foregroundProcessGroup() : 0;
}

// Tells whether typed text would reach the shell as a command. Where the answer cannot be found
// out, as without a shell or a foreground group, it is true.
bool TerminalBridge::shellInForeground() const {
    const pid_t shell = shellProcessID();
    if (shell <= 0) {
        return true;
    }
    const pid_t foreground = terminalForegroundGroup();
    if (foreground <= 0) {
        return true;
    }
    // The shell leads its own process group, so the group's number equals its process ID. A job
    // such as an editor runs in a group of its own and makes this false.
    if (foreground != shell) {
        return false;
    }
    // A shell that replaced itself with another program (`exec claude`) no
    // longer reads what is typed as commands. One that has yet to start
    // reads it once started: the terminal holds it until then.
    const std::optional<QString> running = procfs::executable(shell);
    const QString started = QFileInfo(shellPath).canonicalFilePath();
    // Both paths are resolved before comparing, since a shell path is often a symbolic link:
    // /bin/sh may lead to /usr/bin/dash, and the running process shows the latter.
    return !running || stillThisProgram(running) || started.isEmpty() ||
           QFileInfo(*running).canonicalFilePath() == started;
}

bool TerminalBridge::endForegroundJob(std::chrono::milliseconds grace) {
    return terminal_->endForegroundJob(grace);
}

// Builds finished cells from a Claude transcript, one for each turn, numbered from 0. Without a
// transcript that can be opened the list is empty.
QList<NotebookCell> TerminalBridge::claudeCells(const QString &cwd, pid_t shellPID) {
    const QString root = ClaudeSessionScanner::transcriptRoot();
    std::optional<QString> transcript = ClaudeTranscriptReader::transcriptURL(cwd, std::nullopt, root);
    // The agent may have been started in another folder than `cwd`, so its own folder is tried
    // next. That needs a shell to search from, hence the check for a positive process ID.
    if (!transcript && shellPID > 0) {
        if (const std::optional<QString> agentCwd = ClaudeTranscriptReader::claudeCwd(shellPID)) {
            transcript = ClaudeTranscriptReader::transcriptURL(*agentCwd, std::nullopt, root);
        }
    }
    if (!transcript) {
        return {};
    }
    // A transcript that is a pipe or a device would never end.
    QFile file;
    if (!openRegularFile(file, *transcript)) {
        return {};
    }
    QList<NotebookCell> cells;
    int id = 0;
    // Streamed: a transcript can be far larger than what it shows.
    for (const ClaudeTranscriptReader::Turn &turn : ClaudeTranscriptReader::readTurns(file)) {
        NotebookCell cell;
        cell.id = id++;
        cell.command = turn.prompt;
        cell.output = turn.response.isEmpty() ? QStringLiteral("(no response captured)") : turn.response;
        // Fixed values: cells built from a transcript always appear as ended with success,
        // whatever happened during the turn.
        cell.exitCode = 0;
        cell.running = false;
        cells.append(cell);
    }
    return cells;
}

} // namespace korvane
