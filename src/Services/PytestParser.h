#pragma once

#include <QList>
#include <QString>

namespace korvane {

// Reading of pytest's output.
namespace PytestParser {

struct Result {
    QString text;
    bool passed = false;

    bool operator==(const Result &) const = default;
};

// The counts of pytest's summary line.
struct Counts {
    qint64 passed = 0;
    qint64 total = 0; // passed, failed and errors

    bool operator==(const Counts &) const = default;
};

// Whether the output comes from pytest at all: it names pytest, a
// collection ("collected ") or a test session, in any letter case.
bool looksLikePytest(const QString &output);

// The counts of the summary line: the last line naming a result keyword
// ("passed", "failed", "error", "errors", "skipped", "xfailed", "xpassed")
// that also holds " in ", "=" or "no tests ran", else the last line naming
// a keyword at all. Only passed, failed and errors are counted; skipped and
// expected results never are. (0, 0) without a summary line.
Counts parse(const QString &output);

// The numbered fallback never makes more entries than this.
inline constexpr qint64 kMaxNumberedEntries = 10000;

// One entry per verbose result line (a line holding "::" and "PASSED" or
// "FAILED"), named by what follows the first "::" up to the next space. When
// the output has no such line: max(total, 1) entries "test 1", "test 2", …,
// of which the first `passed` ones passed (at most kMaxNumberedEntries).
QList<Result> criteria(const QString &output, qint64 passed, qint64 total);

} // namespace PytestParser

} // namespace korvane
