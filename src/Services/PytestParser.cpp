/*
 * Recovers counts and per-test results from pytest's text output by plain string matching. parse()
 * picks one summary line and reads its counts with a regular expression. criteria() goes through
 * the verbose result lines on its own and uses the counts handed to it only when there are no such
 * lines, so a caller needs the counts beforehand.
 */
#include "Services/PytestParser.h"

#include "Services/SaturatingAdd.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace korvane::PytestParser {

namespace {

const QStringList kSummaryKeywords{
    QStringLiteral("passed"),  QStringLiteral("failed"),  QStringLiteral("error"),   QStringLiteral("errors"),
    QStringLiteral("skipped"), QStringLiteral("xfailed"), QStringLiteral("xpassed"),
};

bool namesAKeyword(const QString &lowered) {
    return std::any_of(kSummaryKeywords.begin(), kSummaryKeywords.end(),
                       [&](const QString &keyword) { return lowered.contains(keyword); });
}

QString summaryLine(const QString &output) {
    const QStringList lines = output.split(u'\n');
    QString fallback;
    // Walking backwards lets the closing summary win over earlier test output that happens to hold
    // a keyword.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString lowered = it->toLower();
        if (!namesAKeyword(lowered)) {
            continue;
        }
        if (lowered.contains(QStringLiteral(" in ")) || it->contains(u'=') ||
            lowered.contains(QStringLiteral("no tests ran"))) {
            return *it;
        }
        if (fallback.isNull()) {
            fallback = *it;
        }
    }
    return fallback;
}

// The number written right before " <word>" in the line's own letter case;
// 0 when there is none or it does not fit.
qint64 countOf(const QString &line, const QString &word) {
    // The digits must stand directly before the word, so "2 xpassed" adds nothing to passed.
    const QRegularExpression pattern(QStringLiteral("(\\d+) ") + QRegularExpression::escape(word));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch()) {
        return 0;
    }
    bool ok = false;
    const qint64 count = match.captured(1).toLongLong(&ok, 10);
    return ok ? count : 0;
}

} // namespace

bool looksLikePytest(const QString &output) {
    const QString lowered = output.toLower();
    return lowered.contains(QStringLiteral("pytest")) || lowered.contains(QStringLiteral("collected ")) ||
           lowered.contains(QStringLiteral("test session"));
}

Counts parse(const QString &output) {
    const QString line = summaryLine(output);
    if (line.isEmpty()) {
        return {};
    }
    const qint64 passed = countOf(line, QStringLiteral("passed"));
    const qint64 failed = countOf(line, QStringLiteral("failed"));
    // "error" also matches inside "2 errors", giving 2 both times; the larger value is taken since
    // a sum would count them twice.
    const qint64 errors = std::max(countOf(line, QStringLiteral("error")), countOf(line, QStringLiteral("errors")));
    // "1 failed, 2 passed, 1 error in 0.12s" gives passed 2 and total 4.
    return {passed, saturatingAdd(saturatingAdd(passed, failed), errors)};
}

QList<Result> criteria(const QString &output, qint64 passed, qint64 total) {
    QList<Result> results;
    const QStringList lines = output.split(u'\n');
    for (const QString &line : lines) {
        const qsizetype separator = line.indexOf(QStringLiteral("::"));
        if (separator < 0) {
            continue;
        }
        const bool lineHasPassed = line.contains(QStringLiteral("PASSED"));
        if (!lineHasPassed && !line.contains(QStringLiteral("FAILED"))) {
            continue;
        }
        // For "a.py::TestA::test_b PASSED" the name is "TestA::test_b". With only spaces after the
        // "::" the whole line serves as the name.
        const QStringList pieces = line.mid(separator + 2).split(u' ', Qt::SkipEmptyParts);
        results.append(Result{pieces.isEmpty() ? line : pieces.first(), lineHasPassed});
    }
    if (!results.isEmpty()) {
        return results;
    }
    // A damaged summary line can claim any count; the list is for display.
    const qint64 count = std::clamp<qint64>(total, 1, kMaxNumberedEntries);
    // passed 2 and total 3 give two passed entries and a failed "test 3"; total 0 still gives one
    // entry.
    for (qint64 k = 0; k < count; ++k) {
        results.append(Result{QStringLiteral("test ") + QString::number(k + 1), k < passed});
    }
    return results;
}

} // namespace korvane::PytestParser
