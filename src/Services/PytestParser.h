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

// The numbered fallback never makes more entries than this.
inline constexpr qint64 kMaxNumberedEntries = 10000;

// One entry per verbose result line (a line holding "::" and "PASSED" or
// "FAILED"), named by what follows the first "::" up to the next space. When
// the output has no such line: max(total, 1) entries "test 1", "test 2", …,
// of which the first `passed` ones passed (at most kMaxNumberedEntries).
QList<Result> criteria(const QString &output, qint64 passed, qint64 total);

} // namespace PytestParser

} // namespace korvane
