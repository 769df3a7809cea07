#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace korvane::test {

// The UTF-8 text of a file under tests/data (empty when it cannot be read,
// which the calling test's expectations then show).
QString readTestData(const QString &relativePath);

// The rows of a tab-separated file under tests/data, each split into its
// fields; empty lines and lines starting with "#" are skipped.
QList<QStringList> readTestDataTable(const QString &relativePath);

} // namespace korvane::test
