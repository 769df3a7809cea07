/*
 * Drives a helper program as a child process through lines of text: commands go to its standard
 * input, replies and press reports come back on its standard output. Output moves through pending_
 * into lines_, where command() walks forward with consumed_ while presses() scans from the start.
 * Waiting for a reply therefore loses no press that arrives in between.
 */
#include "support/CoachTarget.h"

#include "support/DieWithParent.h"
#include "support/WaitUntil.h"

#include <QRegularExpression>

namespace korvane::test {

CoachTarget::CoachTarget(const QProcessEnvironment &environment) {
    dieWithParent(process_);
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(KORVANE_COACH_TARGET), {});
    // The empty line sends nothing and only waits for the greeting: "pid 1234" gives 1234 once the
    // four-character prefix is cut. Without a greeting pid_ keeps its initial value.
    const std::optional<QString> hello = command(QString(), QStringLiteral("pid "));
    if (hello) {
        pid_ = hello->mid(4).toLongLong();
    }
}

CoachTarget::~CoachTarget() {
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    // Ends the child's input and gives it three seconds to exit by itself before it is killed.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

// Moves only finished lines; a partial tail stays in pending_ for the next read, so a multi-byte
// character split between reads is still decoded whole.
void CoachTarget::readLines() {
    pending_ += process_.readAllStandardOutput();
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        lines_.append(QString::fromUtf8(pending_.left(end)));
        pending_.remove(0, end + 1);
    }
}

std::optional<QString> CoachTarget::command(const QString &line, const QString &replyPrefix, int timeoutMs) {
    if (!line.isEmpty()) {
        process_.write(line.toUtf8() + '\n');
        process_.waitForBytesWritten(timeoutMs);
    }
    std::optional<QString> answer;
    waitUntil(
        [&] {
            readLines();
            for (; consumed_ < lines_.size(); ++consumed_) {
                if (lines_[consumed_].startsWith(replyPrefix)) {
                    // The increment is needed here because returning skips the loop's own;
                    // otherwise the next command with the same prefix would get this reply again.
                    answer = lines_[consumed_++];
                    return true;
                }
            }
            // Ends the wait early when the child is gone, leaving the answer empty.
            return process_.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return answer;
}

// The window's name is the second word of the command. For the name "main", a reply "window main
// 42" yields 42.
std::optional<quint32> CoachTarget::openWindow(const QString &line) {
    const QString name = line.section(u' ', 1, 1);
    const std::optional<QString> shown = command(line, QStringLiteral("window ") + name + u' ');
    if (!shown) {
        return std::nullopt;
    }
    return shown->section(u' ', 2, 2).toUInt();
}

QList<CoachTarget::Press> CoachTarget::presses() {
    static const QRegularExpression pressLine(
        QStringLiteral(R"(^press (\S+) button=(\d+) x=(-?\d+) y=(-?\d+) t=(\d+)$)"));
    static const QRegularExpression doubleLine(QStringLiteral(R"(^double (\S+) t=(\d+)$)"));
    readLines();
    QList<Press> found;
    // Runs parallel to found: entry i holds the window and time stamp of press i, such as "main
    // 1200".
    QList<QString> times;
    QStringList doubles;
    for (const QString &line : std::as_const(lines_)) {
        const QRegularExpressionMatch press = pressLine.match(line);
        if (press.hasMatch()) {
            found.append({press.captured(1), press.captured(2).toInt(), press.captured(3).toInt(),
                          press.captured(4).toInt(), false});
            times.append(press.captured(1) + u' ' + press.captured(5));
        }
        const QRegularExpressionMatch doubled = doubleLine.match(line);
        if (doubled.hasMatch()) {
            doubles.append(doubled.captured(1) + u' ' + doubled.captured(2));
        }
    }
    // A double click belongs to the window's latest press with its time
    // stamp (two presses sent back to back may share one).
    for (const QString &key : std::as_const(doubles)) {
        // With two presses keyed "main 1200", the second is marked; a double without a matching
        // press is ignored.
        const qsizetype at = times.lastIndexOf(key);
        if (at >= 0) {
            found[at].isDouble = true;
        }
    }
    return found;
}

// The count is a total over the lines read so far, not the presses since this call.
bool CoachTarget::waitForPresses(qsizetype count, int timeoutMs) {
    return waitUntil([&] { return presses().size() >= count; }, timeoutMs);
}

QStringList CoachTarget::lines() {
    readLines();
    return lines_;
}

} // namespace korvane::test
