// Scans 1,000 synthetic transcripts and parses one 50 MB transcript into
// turns, printing the time and the peak resident memory of each step.
#include "Services/ClaudeSession.h"
#include "Services/ClaudeSessionScanner.h"
#include "Services/ClaudeTranscriptReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace korvane;

namespace {

// The peak resident set since the last reset, in KiB.
long peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // The kernel pads the value and ends it with a unit, so "VmHWM:   123456 kB" loses its
            // six-character label, is trimmed to "123456 kB" and yields 123456.
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

// Lets the next peak reading measure one step only.
void resetPeak() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) {
        // Writing 5 sets the peak back to the current resident size, so memory still held counts
        // in the next reading. The buffered write reaches the kernel when clearRefs closes at the
        // end of this block.
        clearRefs.write("5");
    }
}

// One record per line: compact JSON escapes newlines inside strings, so the newline added here is
// the only one.
QByteArray record(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray userRecord(const QString &cwd, const QString &text) {
    return record({{"type", "user"}, {"cwd", cwd}, {"message", QJsonObject{{"role", "user"}, {"content", text}}}});
}

QByteArray assistantRecord(int i) {
    // A single arg(i) fills all twelve copies of %1, because it replaces every occurrence of the
    // lowest-numbered marker.
    const QJsonArray blocks = {
        QJsonObject{{"type", "text"}, {"text", QString("Looking at step %1. ").repeated(12).arg(i)}},
        QJsonObject{{"type", "tool_use"}, {"name", "Bash"}, {"input", QJsonObject{{"command", "make test -j4"}}}},
        QJsonObject{{"type", "tool_use"}, {"name", "Read"}, {"input", QJsonObject{{"file_path", "/src/main.cpp"}}}}};
    return record({{"type", "assistant"}, {"message", QJsonObject{{"role", "assistant"}, {"content", blocks}}}});
}

// A tool's output travels in a record of type "user" like a typed prompt, but its content is an
// array of blocks instead of a string.
QByteArray toolResultRecord() {
    const QJsonArray blocks = {QJsonObject{
        {"type", "tool_result"}, {"tool_use_id", "toolu_1"}, {"content", QString("ok line of output\n").repeated(60)}}};
    return record({{"type", "user"}, {"message", QJsonObject{{"role", "user"}, {"content", blocks}}}});
}

QByteArray conversation(const QString &cwd, qsizetype targetBytes) {
    QByteArray text;
    // The size is checked only between rounds, so the text ends on a whole round and may pass
    // targetBytes by up to one round.
    for (int i = 0; text.size() < targetBytes; ++i) {
        text += userRecord(cwd, QString("Please fix failing test number %1 in the parser.").arg(i));
        text += assistantRecord(i);
        text += toolResultRecord();
        text += assistantRecord(i + 1);
    }
    return text;
}

// Runs must be at least 1, since the middle element is read unconditionally. Each time includes
// destroying the temporaries the step creates.
template <typename Step>
double medianMilliseconds(int runs, Step step) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With 7 runs this is index 3, the fourth smallest; an even count would give the upper of the
    // two middle times.
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir root;

    // 1,000 transcripts of about 40 KB in 25 project folders.
    for (int project = 0; project < 25; ++project) {
        const QString cwd = QString("/home/dev/project-%1").arg(project);
        const QString folder = root.path() + '/' + ClaudeSessionScanner::projectKey(cwd);
        QDir().mkpath(folder);
        // Built once per project: its 40 files share the same bytes and differ only in name.
        const QByteArray body = conversation(cwd, 40'000);
        for (int i = 0; i < 40; ++i) {
            QFile file(folder + '/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".jsonl");
            if (!file.open(QIODevice::WriteOnly)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
                return 1;
            }
            file.write(body);
        }
    }
    // Reset after the files are written, so building them does not raise the scan's peak, which
    // covers all seven runs.
    resetPeak();
    qsizetype found = 0;
    const double scanMs = medianMilliseconds(7, [&] { found = ClaudeSessionScanner::scan(root.path()).size(); });
    std::printf("scan of 1000 transcripts (200 newest read): %.1f ms median of 7, %lld sessions, peak RSS %ld KiB\n",
                scanMs, static_cast<long long>(found), peakKiB());

    const QByteArray big = conversation(QStringLiteral("/home/dev/big"), 50'000'000);
    resetPeak();
    // Read straight after the reset, while big is alive, so this baseline already contains the
    // input.
    const long before = peakKiB();
    qsizetype turns = 0;
    const double parseMs = medianMilliseconds(3, [&] { turns = ClaudeTranscriptReader::parseTurns(big).size(); });
    std::printf("parseTurns of %.1f MB: %.0f ms median of 3, %lld turns, peak RSS %ld KiB (%ld KiB before parsing, the "
                "input included)\n",
                big.size() / 1e6, parseMs, static_cast<long long>(turns), peakKiB(), before);
    return 0;
}
