// Records what an agent command-line tool draws, as this terminal holds it:
// runs the tool on a real pseudo-terminal through ProcessTerminal (which
// answers the queries these programs send), plays a scene of steps read from
// a file, and at each "snap" writes the bytes the tool printed since the last
// one (NN-name.bin) and the screen's text (NN-name.txt: every row with its
// trailing blanks cut, trailing blank rows dropped).
//
//   agent_screen_recorder --scene FILE --out FOLDER [--cwd FOLDER]
//                         [--rows 24] [--cols 80] -- PROGRAM [ARGUMENTS…]
//
// The tool gets this program's environment, with TERM, COLORTERM and LANG
// as the application sets them. A scene has one step a line ("#" starts a
// comment line):
//
//   limit S              the waits after it give up after S seconds (30 at
//                        first)
//   wait-text TEXT…      until the screen shows TEXT
//   wait-gone TEXT…      until the screen no longer shows TEXT
//   wait-quiet MS        until nothing was printed for MS milliseconds
//   wait-exit            until the tool ended
//   pause MS             lets MS milliseconds pass
//   send BYTES…          writes BYTES, with \r \n \t \e \\ and \xHH
//   type TEXT…           writes TEXT one character at a time, 40 ms apart,
//                        as a person types (a burst reads as a paste)
//   snap NAME [S]        writes the step's two files; with S, the .bin keeps
//                        only what was read in the last S seconds (a long
//                        wait redraws a spinner for megabytes, and each read
//                        holds whole frames, each drawn over the last)
//
// A wait that runs out ends the recording: standard error names the scene,
// its line and the snap it was waiting to take, and shows the screen as it
// stood, and the exit status is 1. A snap taken after a missed wait would
// hold a screen the scene never meant. The exit status is 0 when every step
// was played, 2 for a scene or folder that cannot be used.
#include "terminal/ProcessTerminal.h"
#include "terminal/PtyProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

namespace {

using korvane::ProcessTerminal;

void complain(const QString &text) {
    std::fprintf(stderr, "agent_screen_recorder: %s\n", qPrintable(text));
}

QByteArray unescaped(const QString &text) {
    const QByteArray in = text.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 == in.size()) {
            out += in[i];
            continue;
        }
        const char code = in[++i];
        switch (code) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'e':
            out += '\x1b';
            break;
        case 'x': {
            bool ok = false;
            const int value = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(value);
                i += 2;
            } else {
                out += "\\x";
            }
            break;
        }
        default:
            out += code;
        }
    }
    return out;
}

// How far a scene was played.
enum class Played { whole, waitRanOut, unusable };

class SceneRecorder {
public:
    SceneRecorder(ProcessTerminal &terminal, QString sceneName, QString outFolder)
        : terminal_(terminal), scene_(std::move(sceneName)), out_(std::move(outFolder)) {}

    void received(const QByteArray &chunk) {
        stepChunks_.append({clock_.elapsed(), chunk});
        quiet_.restart();
    }
    void exited() { exited_ = true; }

    Played play(const QStringList &lines) {
        quiet_.start();
        clock_.start();
        for (qsizetype number = 0; number < lines.size(); ++number) {
            const QString line = lines[number].trimmed();
            if (line.isEmpty() || line.startsWith(u'#')) {
                continue;
            }
            const qsizetype space = line.indexOf(u' ');
            const QString verb = space < 0 ? line : line.left(space);
            const QString rest = space < 0 ? QString() : line.mid(space + 1);
            const Played played = step(verb, rest);
            if (played == Played::unusable) {
                complain(
                    QStringLiteral("%1, line %2: cannot play the step \"%3\"").arg(scene_).arg(number + 1).arg(line));
                return played;
            }
            if (played == Played::waitRanOut) {
                complain(QStringLiteral("%1, line %2, before snap %3: \"%4\" ran out after %5 s; the screen shows:\n%6")
                             .arg(scene_)
                             .arg(number + 1)
                             .arg(snaps_ + 1, 2, 10, QLatin1Char('0'))
                             .arg(line)
                             .arg(limitMs_ / 1000.0)
                             .arg(screenText()));
                return played;
            }
        }
        return Played::whole;
    }

private:
    Played step(const QString &verb, const QString &rest) {
        const QStringList words = rest.split(u' ', Qt::SkipEmptyParts);
        const auto waited = [](bool done) { return done ? Played::whole : Played::waitRanOut; };
        if (verb == u"wait-text" || verb == u"wait-gone") {
            const bool present = verb == u"wait-text";
            return waited(waitFor([&] { return screenText().contains(rest) == present; }, limitMs_));
        }
        if (verb == u"wait-quiet" && !words.isEmpty()) {
            const qint64 ms = words[0].toLongLong();
            return waited(waitFor([&] { return quiet_.elapsed() >= ms; }, limitMs_));
        }
        if (verb == u"wait-exit") {
            return waited(waitFor([&] { return exited_; }, limitMs_));
        }
        if (verb == u"limit" && !words.isEmpty()) {
            limitMs_ = words[0].toInt() * 1000;
        } else if (verb == u"pause" && !words.isEmpty()) {
            waitFor([] { return false; }, words[0].toInt());
        } else if (verb == u"send") {
            terminal_.send(unescaped(rest));
        } else if (verb == u"type") {
            const QByteArray bytes = unescaped(rest);
            for (qsizetype i = 0; i < bytes.size(); ++i) {
                terminal_.send(bytes.mid(i, 1));
                waitFor([] { return false; }, 40);
            }
        } else if (verb == u"snap" && !words.isEmpty()) {
            const bool written = snap(words[0], words.size() > 1 ? std::optional<int>(words[1].toInt()) : std::nullopt);
            return written ? Played::whole : Played::unusable;
        } else {
            return Played::unusable;
        }
        return Played::whole;
    }

    // Runs the event loop until `done` or `limitMs` passed; whether `done`.
    bool waitFor(const std::function<bool()> &done, int limitMs) {
        QDeadlineTimer deadline(limitMs);
        while (!done()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }

    QString screenText() const {
        QStringList rows;
        for (int row = 0; row < terminal_.rows(); ++row) {
            QString text = terminal_.rowText(row);
            while (text.endsWith(u' ')) {
                text.chop(1);
            }
            rows << text;
        }
        while (!rows.isEmpty() && rows.constLast().isEmpty()) {
            rows.removeLast();
        }
        return rows.join(u'\n');
    }

    bool snap(const QString &name, std::optional<int> lastSeconds) {
        const QString stem = QStringLiteral("%1/%2-%3").arg(out_).arg(++snaps_, 2, 10, QLatin1Char('0')).arg(name);
        QFile bin(stem + QStringLiteral(".bin"));
        QFile txt(stem + QStringLiteral(".txt"));
        if (!bin.open(QIODevice::WriteOnly) || !txt.open(QIODevice::WriteOnly)) {
            complain(QStringLiteral("cannot write %1").arg(stem));
            return false;
        }
        const qint64 from = lastSeconds ? clock_.elapsed() - *lastSeconds * 1000 : 0;
        for (const auto &[readAt, chunk] : stepChunks_) {
            if (readAt >= from) {
                bin.write(chunk);
            }
        }
        txt.write(screenText().toUtf8() + '\n');
        stepChunks_.clear();
        return true;
    }

    ProcessTerminal &terminal_;
    QString scene_;
    QString out_;
    QList<std::pair<qint64, QByteArray>> stepChunks_;
    QElapsedTimer clock_;
    QElapsedTimer quiet_;
    int limitMs_ = 30000;
    bool exited_ = false;
    int snaps_ = 0;
};

struct Options {
    QString scene;
    QString out;
    QString cwd = QDir::currentPath();
    int rows = 24;
    int cols = 80;
    QString program;
    QStringList arguments;
};

std::optional<Options> parsedOptions(const QStringList &arguments) {
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &name = arguments[i];
        if (name == u"--") {
            if (i + 1 >= arguments.size()) {
                return std::nullopt;
            }
            options.program = arguments[i + 1];
            options.arguments = arguments.mid(i + 2);
            break;
        }
        if (i + 1 >= arguments.size()) {
            return std::nullopt;
        }
        const QString &value = arguments[++i];
        if (name == u"--scene") {
            options.scene = value;
        } else if (name == u"--out") {
            options.out = value;
        } else if (name == u"--cwd") {
            options.cwd = value;
        } else if (name == u"--rows") {
            options.rows = value.toInt();
        } else if (name == u"--cols") {
            options.cols = value.toInt();
        } else {
            return std::nullopt;
        }
    }
    if (options.scene.isEmpty() || options.out.isEmpty() || options.program.isEmpty() || options.rows <= 0 ||
        options.cols <= 0) {
        return std::nullopt;
    }
    return options;
}

QStringList toolEnvironment() {
    QStringList environment = ProcessTerminal::defaultEnvironment(QStringLiteral("xterm-256color"), true);
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    for (const QString &name : own.keys()) {
        if (name != u"TERM" && name != u"COLORTERM" && name != u"LANG") {
            environment.removeIf([&](const QString &entry) { return entry.startsWith(name + u'='); });
            environment << name + u'=' + own.value(name);
        }
    }
    return environment;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parsedOptions(QCoreApplication::arguments());
    if (!options) {
        complain(QStringLiteral("usage: --scene FILE --out FOLDER [--cwd FOLDER] [--rows R] [--cols C] -- PROGRAM…"));
        return 2;
    }
    QFile scene(options->scene);
    if (!scene.open(QIODevice::ReadOnly) || !QDir().mkpath(options->out)) {
        complain(QStringLiteral("cannot read %1 or make %2").arg(options->scene, options->out));
        return 2;
    }
    const QStringList lines = QString::fromUtf8(scene.readAll()).split(u'\n');

    auto pty = std::make_unique<korvane::PtyProcess>();
    korvane::Pty *rawPty = pty.get();
    ProcessTerminal terminal(std::move(pty), options->rows, options->cols);
    SceneRecorder recorder(terminal, options->scene, options->out);
    // Connected after the terminal's own: each chunk is counted once the
    // engine has drawn it, so a snap's bytes and screen agree.
    QObject::connect(rawPty, &korvane::Pty::dataRead, &app, [&](const QByteArray &chunk) { recorder.received(chunk); });
    QObject::connect(&terminal, &ProcessTerminal::processExited, &app, [&] { recorder.exited(); });
    if (!terminal.startProcess(options->program, options->arguments, toolEnvironment(), options->cwd)) {
        complain(QStringLiteral("cannot start %1").arg(options->program));
        return 2;
    }
    const Played played = recorder.play(lines);
    terminal.terminate();
    QDeadlineTimer deadline(3000);
    while (terminal.isProcessRunning() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    switch (played) {
    case Played::whole:
        return 0;
    case Played::waitRanOut:
        return 1;
    case Played::unusable:
        break;
    }
    return 2;
}
