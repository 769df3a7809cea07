#include "support/FakeAgentScenario.h"

#include "support/TestData.h"

#include <QFile>

namespace korvane::test {

namespace {

QByteArray quoted(const QString &path) {
    QByteArray text = path.toUtf8();
    text.replace("'", "'\\''");
    return "'" + text + "'";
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

QByteArray inputPrompt() {
    return printExactly("\xe2\x94\x82 > \n  ? for shortcuts\n");
}

} // namespace

FakeAgentScenario &FakeAgentScenario::inputBox(int lines) {
    steps_ += clearScreen() + inputPrompt();
    return readLines(lines);
}

FakeAgentScenario &FakeAgentScenario::prompt() {
    steps_ += clearScreen() + inputPrompt() +
              "while IFS= read -r line; do printf '%s\\n' \"$line\" >> \"$log\"; done\nexit 0\n";
    return *this;
}

FakeAgentScenario &FakeAgentScenario::readLines(int lines) {
    for (int i = 0; i < lines; ++i) {
        steps_ += "IFS= read -r line || exit 0\nprintf '%s\\n' \"$line\" >> \"$log\"\n";
    }
    return *this;
}

FakeAgentScenario &FakeAgentScenario::stall(double seconds) {
    steps_ += "sleep " + QByteArray::number(seconds) + "\n";
    return *this;
}

FakeAgentScenario &FakeAgentScenario::holdUntilReleased(const QString &name) {
    steps_ += "while [ ! -e " + quoted(folder_.path(name)) + " ]; do sleep 0.05; done\n";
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

QString FakeAgentScenario::write() {
    const QByteArray dir = quoted(folder_.path());
    const QByteArray interactive = "log=" + dir + "/" + name_.toUtf8() + "-typed.log\n" + "echo $$ >> " + dir + "/" +
                                   name_.toUtf8() + "-starts.log\n" + steps_;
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
