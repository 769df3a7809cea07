#pragma once

#include <QString>

namespace korvane::test {

// The UTF-8 text of a file under tests/data (empty when it cannot be read,
// which the calling test's expectations then show).
QString readTestData(const QString &relativePath);

} // namespace korvane::test
