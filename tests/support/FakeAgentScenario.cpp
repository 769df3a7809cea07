#include "support/FakeAgentScenario.h"

#include "support/FakeAgentTools.h"
#include "support/TestData.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace korvane::test {

namespace {

QByteArray quoted(const QString &path) {
    return singleQuoted(path.toUtf8());
}

QByteArray clearScreen() {
    return "printf '\\033[H\\033[2J'\n";
}

} // namespace

FakeAgentScenario::FakeAgentScenario(FakeAgentFolder &folder, const QString &name) : folder_(folder), name_(name) {}

FakeAgentScenario &FakeAgentScenario::trustQuestion(int times) {
    return question(QStringLiteral("trust_question.txt"), times);
}

FakeAgentScenario &FakeAgentScenario::permissionQuestion(int times) {
    return question(QStringLiteral("permission_question.txt"), times);
}

FakeAgentScenario &FakeAgentScenario::question(const QString &screenName, int times) {
    for (int i = 0; i < times; ++i) {
        const QByteArray mark = "(question " + QByteArray::number(++questions_) + ")\n";
        steps_ += clearScreen() + printExactly(readTestData(QStringLiteral("screens/") + screenName).toUtf8() + mark) +
                  "IFS= read -r line || exit 0\nprintf '%s\\n' \"$line\" >> \"$log\"\n";
    }
    return *this;
}

FakeAgentScenario &FakeAgentScenario::screen(const QString &name) {
    steps_ += clearScreen() + printExactly(readTestData(QStringLiteral("screens/") + name).toUtf8());
    return *this;
}

FakeAgentScenario &FakeAgentScenario::show(const QString &text) {
    steps_ += clearScreen() + printExactly(text.toUtf8());
    return *this;
}

namespace {

// The terminal's answers to a tool's queries (device attributes, cursor
// and mode reports, colours, names), as sed expressions that drop them.
QByteArray withoutTerminalAnswers() {
    return "sed -e 's/\033\\[[?>]*[0-9;]*\\$\\{0,1\\}[cnRy]//g' "
           "-e 's/\033P[^\033]*\033\\\\//g' "
           "-e 's/\033\\][^\007\033]*\\(\007\\|\033\\\\\\)//g'";
}

} // namespace

namespace {

// The tool's input box as a line editor: what is typed is drawn in the box
// (by `draw`, given the text), a Return alone sends it (logged as one line)
// and empties the box. Keys arrive unechoed, one read at a time, as the real
// tools read them: a read that holds text and its Return together is a
// paste, whose Return stays in the box as a line break (shown as " ⏎ "), as
// does a Return within `returnGap` seconds of text when the gap is set.
// `prompts` sends end the editor; none: it runs until the input ends. Each
// run of the tool reads into a file of its own: several terminals may run
// the same tool at once.
QByteArray lineEditor(const QByteArray &draw, const QByteArray &onSend, std::optional<int> prompts,
                      const FakeAgentBox &box) {
    QByteArray script = "saved=$(stty -g)\nstty -icanon -echo min 1 time 0\nbuf=" + singleQuoted(box.usersWords) +
                        "\nsent=0\nlast=0\n" + draw;
    if (box.deafSeconds > 0) {
        script += "sleep " + QByteArray::number(box.deafSeconds) + "\n";
    }
    script +=
        "while " + (prompts ? "[ $sent -lt " + QByteArray::number(*prompts) + " ]" : QByteArray(":")) +
        "; do\n"
        "dd bs=4096 count=1 of=\"$log.$$.chunk\" 2>/dev/null\n"
        "[ -s \"$log.$$.chunk\" ] || exit 0\n"
        // Ctrl-D ends the tool, as the real ones end on it.
        "case $(od -An -tx1 \"$log.$$.chunk\") in *' 04'*) exit 0;; esac\n"
        "text=$(" +
        withoutTerminalAnswers() +
        " < \"$log.$$.chunk\" | tr -d '\\r\\n')\n"
        "returns=$(" +
        withoutTerminalAnswers() +
        " < \"$log.$$.chunk\" | tr -cd '\\r\\n' | wc -c)\n"
        "now=$(date +%s%N)\n"
        "if [ \"$returns\" -gt 0 ] && [ -z \"$text\" ] && [ $(( (now - last) / 1000000 )) -ge " +
        QByteArray::number(int(box.returnGap * 1000)) + " ]; then\n" +
        (box.slowToClearSeconds > 0 ? "  sleep " + QByteArray::number(box.slowToClearSeconds) + "\n" : QByteArray()) +
        "  printf '%s\\n' \"$buf\" >> \"$log\"\n" +
        (box.keepsTakenSeconds > 0
             ? clearScreen() +
                   "  printf '\\342\\217\\272 %s\\n\\342\\224\\202 > %s\\n  ? for shortcuts\\n' \"$buf\" \"$buf\"\n"
                   "  sleep " +
                   QByteArray::number(box.keepsTakenSeconds) + "\n"
             : QByteArray()) +
        "  buf=\n"
        "  sent=$((sent + 1))\n" +
        (box.childUntil.isEmpty()
             ? QByteArray()
             : "  if [ $sent -eq 1 ]; then\n"
               "    set -m\n"
               "    sh -c " +
                   singleQuoted("printf '\\033[H\\033[2J(child running)\\n'; while [ ! -e " +
                                singleQuoted(box.childUntil.toUtf8()) + " ]; do sleep 0.05; done") +
                   "\n"
                   "    set +m\n"
                   "  fi\n") +
        onSend +
        "  continue\n"
        "elif [ \"$returns\" -gt 0 ]; then\n"
        "  buf=\"$buf$text \xe2\x8f\x8e \"\n"
        "  last=$now\n"
        "else\n"
        "  buf=\"$buf$text\"\n"
        "  last=$now\n"
        "fi\n" +
        draw + "done\nstty \"$saved\"\n";
    return script;
}

// What the box shows of the text in it: a long text as the paste marker
// the real tools fold it into.
QByteArray shownText() {
    return "if [ ${#buf} -gt 200 ]; then shown='[Pasted text #1]'; else shown=$buf; fi\n";
}

// The fake's own box: a prompt line over its hint, under what the tool
// keeps on screen above it.
QByteArray ownBoxDrawing(const QByteArray &above = {}) {
    return shownText() + clearScreen() + (above.isEmpty() ? QByteArray() : printExactly(above)) +
           "printf '\\342\\224\\202 > %s\\n  ? for shortcuts\\n' \"$shown\"\n";
}

} // namespace

FakeAgentScenario &FakeAgentScenario::inputBox(int lines, const FakeAgentBox &box) {
    steps_ += lineEditor(ownBoxDrawing(), ownBoxDrawing(), lines, box);
    return *this;
}

FakeAgentScenario &FakeAgentScenario::prompt(const FakeAgentBox &box) {
    steps_ += lineEditor(ownBoxDrawing(), ownBoxDrawing(), std::nullopt, box) + "exit 0\n";
    return *this;
}

FakeAgentScenario &FakeAgentScenario::promptUnder(const QString &above, const FakeAgentBox &box) {
    const QByteArray drawing = ownBoxDrawing(above.toUtf8());
    steps_ += lineEditor(drawing, drawing, std::nullopt, box) + "exit 0\n";
    return *this;
}

FakeAgentScenario &FakeAgentScenario::readLines(int lines) {
    for (int i = 0; i < lines; ++i) {
        steps_ += "IFS= read -r line || exit 0\nprintf '%s\\n' \"$line\" >> \"$log\"\n";
    }
    return *this;
}

FakeAgentScenario &FakeAgentScenario::stall(double seconds) {
    if (seconds < 1) {
        steps_ += "sleep " + QByteArray::number(seconds) + "\n";
        return *this;
    }
    // A Control-C that comes while sh forks a foreground sleep is held by sh
    // until that sleep ends, and the new sleep never gets it: the tool would
    // live on long after the user stopped it, where a real tool ends. sh
    // waits instead for a sleep in the background, which the interrupt
    // breaks off at once; the sleep is ended with it. (Short sleeps in a loop
    // did that too, at the cost of a process every tenth of a second.)
    steps_ += "sleep " + QByteArray::number(seconds) +
              " </dev/null >/dev/null 2>&1 & stalled=$!\n"
              "trap 'kill $stalled 2>/dev/null; trap - INT; kill -INT $$' INT\n"
              "wait $stalled\n"
              "trap - INT\n";
    return *this;
}

FakeAgentScenario &FakeAgentScenario::holdUntilReleased(const QString &name) {
    steps_ += "while [ ! -e " + quoted(folder_.path(name)) + " ]; do sleep 0.05; done\n";
    return *this;
}

FakeAgentScenario &FakeAgentScenario::dropKeysUntilReleased(const QString &name) {
    steps_ += "stty -icanon min 0 time 1\n"
              "while [ ! -e " +
              quoted(folder_.path(name)) +
              " ]; do\n"
              "dd bs=4096 count=1 of=\"$log.$$.drop\" 2>/dev/null\n"
              "if [ -n \"$(" +
              withoutTerminalAnswers() +
              " < \"$log.$$.drop\")\" ]; then echo '(dropped)' >> \"$log\"; fi\n"
              "done\n"
              "stty -icanon min 1 time 0\n";
    return *this;
}

void FakeAgentScenario::release(const QString &name) {
    QFile file(folder_.path(name));
    file.open(QIODevice::WriteOnly);
}

FakeAgentScenario &FakeAgentScenario::exitWith(int code) {
    steps_ += "exit " + QByteArray::number(code) + "\n";
    return *this;
}

QByteArray FakeAgentScenario::replayed(const QString &recording, const QStringList &steps) {
    QByteArray shell;
    if (!echoOff_) {
        // The tools read keys unechoed; an echo would draw over the screen.
        shell += "stty -echo 2>/dev/null\n";
        echoOff_ = true;
    }
    const QDir folder(QStringLiteral(KORVANE_TEST_DATA_DIR "/agents/") + recording);
    for (const QString &step : steps) {
        const QStringList files =
            folder.entryList({QStringLiteral("\?\?-") + step + QStringLiteral(".bin")}, QDir::Files);
        if (files.size() != 1) {
            shell += "echo " + quoted(QStringLiteral("no recorded step %1 in %2").arg(step, recording)) + "\nexit 3\n";
            continue;
        }
        shell += "cat " + quoted(folder.filePath(files.constFirst())) + "\n";
    }
    return shell;
}

QByteArray FakeAgentScenario::readTypedKeys() {
    return "IFS= read -r line || exit 0\nkeys=$(printf '%s' \"$line\" | " + withoutTerminalAnswers() +
           ")\nprintf '%s\\n' \"$keys\" >> \"$log\"\n";
}

FakeAgentScenario &FakeAgentScenario::replay(const QString &recording, const QStringList &steps) {
    steps_ += replayed(recording, steps);
    return *this;
}

FakeAgentScenario &FakeAgentScenario::replayAnswers(const QString &recording, const QList<ReplayAnswer> &answers) {
    QByteArray branches;
    for (const ReplayAnswer &answer : answers) {
        QByteArray keys = answer.keys;
        keys.replace("'", "'\\''");
        branches += "'" + keys + "')\n" + replayed(recording, answer.steps) +
                    (answer.exitCode ? "exit " + QByteArray::number(*answer.exitCode) : QByteArray("break")) + ";;\n";
    }
    steps_ += "stty icanon\nwhile :; do\n" + readTypedKeys() + "case \"$keys\" in\n" + branches + "esac\ndone\n";
    return *this;
}

FakeAgentScenario &FakeAgentScenario::replayKeys(const QString &recording, const QList<ReplayAnswer> &answers) {
    QByteArray branches;
    for (const ReplayAnswer &answer : answers) {
        branches += answer.keys + ")\n" + replayed(recording, answer.steps) +
                    (answer.exitCode ? "exit " + QByteArray::number(*answer.exitCode) : QByteArray("break")) + ";;\n";
    }
    // One read of the terminal is one key, as the terminal sent it, behind
    // any answers of the terminal's to the recording's queries (a partial
    // line left from before the tool read single keys comes with the next
    // key); what is no key of the three is passed over.
    readsKeys_ = true;
    steps_ += "stty -icanon min 1 time 0\n"
              "while :; do\n"
              "dd bs=256 count=1 of=\"$log.$$.key\" 2>/dev/null\n"
              "[ -s \"$log.$$.key\" ] || exit 0\n"
              "hex=$(" +
              withoutTerminalAnswers() +
              " < \"$log.$$.key\" | od -An -v -tx1 | tr -d ' \\n')\n"
              "case \"$hex\" in\n"
              "0a|0d) key=return;;\n"
              "1b5b42|1b4f42) key=down;;\n"
              "1b5b41|1b4f41) key=up;;\n"
              "*) continue;;\n"
              "esac\n"
              "printf '%s\\n' \"$key\" >> \"$log\"\n"
              "case \"$key\" in\n" +
              branches + "esac\ndone\n";
    return *this;
}

FakeAgentScenario &FakeAgentScenario::replayPrompt(const QString &recording, const QStringList &steps,
                                                   const FakeAgentBox &box) {
    // What is typed is drawn where the recorded screen left the cursor, on
    // its prompt line, as the tool drew it; a send plays `steps` (or empties
    // that line again), and the cursor they leave is where the next text
    // goes.
    const QByteArray saveCursor = "printf '\\0337'\n";
    const QByteArray draw = shownText() + "printf '\\0338\\033[K%s' \"$shown\"\n";
    const QByteArray onSend =
        steps.isEmpty() ? QByteArray("printf '\\0338\\033[K'\n") : replayed(recording, steps) + saveCursor;
    steps_ += saveCursor + lineEditor(draw, onSend, std::nullopt, box) + "exit 0\n";
    return *this;
}

QString FakeAgentScenario::write() {
    const QByteArray dir = quoted(folder_.path());
    // A tool that reads single keys does so from its start, as the real
    // ones do: a key sent while it draws its first screen is not held back
    // for a Return.
    const QByteArray interactive = "log=" + dir + "/" + name_.toUtf8() + "-typed.log\n" + "echo $$ >> " + dir + "/" +
                                   name_.toUtf8() + "-starts.log\n" +
                                   (readsKeys_ ? "stty -icanon min 1 time 0\n" : "") + steps_;
    return folder_.writeScript(QStringLiteral("bin/") + name_, interactive);
}

QString FakeAgentScenario::binFolder() const {
    return folder_.path(QStringLiteral("bin"));
}

namespace {

QStringList linesOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

} // namespace

QStringList FakeAgentScenario::typedLines() const {
    return linesOf(folder_.path(name_ + QStringLiteral("-typed.log")));
}

int FakeAgentScenario::starts() const {
    return int(linesOf(folder_.path(name_ + QStringLiteral("-starts.log"))).size());
}

} // namespace korvane::test
