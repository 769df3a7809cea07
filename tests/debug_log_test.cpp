/*
 * Checks that appendDebugLogLine adds newline-ended lines to the file named by KORVANE_DEBUGLOG.
 * Each test points the variable into a temporary folder, appends lines and compares the file's
 * exact bytes. No step waits, so the tests rely on a line being on disk once the call returns.
 */
#include "Services/DebugLog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using korvane::appendDebugLogLine;

namespace {

QByteArray contentsOf(const QString &path) {
    QFile file(path);
    // The marker keeps a file that was never created apart from one that is merely empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class DebugLogTest : public ::testing::Test {
protected:
    // The environment outlives a test; a path left set would lead the next test into a deleted
    // folder.
    void TearDown() override { qunsetenv("KORVANE_DEBUGLOG"); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(DebugLogTest, FirstLineCreatesTheFileAndLaterLinesAppend) {
    const QString path = dir.filePath("debug.log");
    qputenv("KORVANE_DEBUGLOG", path.toUtf8());
    appendDebugLogLine(QStringLiteral("goal started"));
    EXPECT_EQ(contentsOf(path), "goal started\n");
    appendDebugLogLine(QStringLiteral("iteration 1 \u2192 40%"));
    EXPECT_EQ(contentsOf(path), QByteArray("goal started\niteration 1 \xE2\x86\x92 40%\n"));
}

TEST_F(DebugLogTest, TheVariableIsReadAgainForEveryLine) {
    appendDebugLogLine(QStringLiteral("before"));
    const QString first = dir.filePath("first.log");
    const QString second = dir.filePath("second.log");
    qputenv("KORVANE_DEBUGLOG", first.toUtf8());
    appendDebugLogLine(QStringLiteral("one"));
    qputenv("KORVANE_DEBUGLOG", second.toUtf8());
    appendDebugLogLine(QStringLiteral("two"));
    qunsetenv("KORVANE_DEBUGLOG");
    appendDebugLogLine(QStringLiteral("after"));
    EXPECT_EQ(contentsOf(first), "one\n");
    EXPECT_EQ(contentsOf(second), "two\n");
}

TEST_F(DebugLogTest, AFolderThatDoesNotExistIsIgnored) {
    qputenv("KORVANE_DEBUGLOG", dir.filePath("missing/debug.log").toUtf8());
    appendDebugLogLine(QStringLiteral("nowhere"));
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/debug.log")));
}
