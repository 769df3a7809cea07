/*
 * Pins how the text pytest prints is turned into named pass or fail entries, into passed and total
 * counts, and into a yes or no on whether pytest ran at all. Entries come from the lines of single
 * tests when there are such lines, and otherwise from the two numbers given by the caller. Counts
 * are read from one chosen summary line.
 */
#include "Services/PytestParser.h"

#include <gtest/gtest.h>

using korvane::PytestParser::criteria;
using Result = korvane::PytestParser::Result;

TEST(PytestCriteria, VerboseResultLinesBecomeNamedEntries) {
    const QString output = QStringLiteral("collected 3 items\n"
                                          "tests/test_app.py::TestBoard::test_win PASSED   [ 33%]\n"
                                          "tests/test_app.py::test_draw FAILED\r\n"
                                          "tests/test_app.py::test_skip SKIPPED\n"
                                          "FAILED tests/test_app.py::test_draw - assert 1 == 2\n"
                                          "=== 1 failed, 1 passed in 0.10s ===\n");
    // The entry name is what follows the first "::", so the file path is gone but the class stays.
    // The skipped test gives no entry. The counts 1 and 2 are ignored because result lines were
    // found.
    EXPECT_EQ(criteria(output, 1, 2),
              (QList<Result>{{"TestBoard::test_win", true}, {"test_draw", false}, {"test_draw", false}}))
        << "a test reported twice gives two entries; letter case of PASSED matters";
}

TEST(PytestCriteria, WithoutResultLinesTheCountsGiveNumberedEntries) {
    EXPECT_EQ(
        criteria("5 passed", 3, 5),
        (QList<Result>{{"test 1", true}, {"test 2", true}, {"test 3", true}, {"test 4", false}, {"test 5", false}}));
    // A total of zero or less still gives one failing entry, so an empty run can't look like a
    // success.
    EXPECT_EQ(criteria("", 0, 0), (QList<Result>{{"test 1", false}}));
    EXPECT_EQ(criteria("a::b passed lowercase", 0, -4), (QList<Result>{{"test 1", false}}));
}

TEST(PytestCriteria, AnAbsurdCountIsCappedInsteadOfExhaustingMemory) {
    // The total is 64 bits wide, and the list is cut to the limit however large it is.
    const QList<Result> results = criteria("", 0, 40'000'000'000LL);
    EXPECT_EQ(results.size(), korvane::PytestParser::kMaxNumberedEntries);
}

TEST(PytestCounts, TheSummaryLineGivesPassedAndTotal) {
    using korvane::PytestParser::Counts;
    using korvane::PytestParser::parse;
    // Errors add to the total like failures: 1 failed, 2 passed and 2 errors make 5. Words must
    // match whole, so "1 xpassed" does not add to passed, nor "3 xfailed" to failed. A number
    // beyond 64 bits is left out while the rest of its line still counts.
    const struct {
        const char *name;
        QString output;
        Counts counts;
    } cases[] = {
        {"failed, passed and a warning between equals signs",
         "collected 13 items\n\n=== 3 failed, 10 passed, 1 warning in 2.34s ===\n",
         {10, 13}},
        {"one error", "== 1 failed, 2 passed, 1 error in 0.50s ==", {2, 4}},
        {"two errors", "== 1 failed, 2 passed, 2 errors in 0.50s ==", {2, 5}},
        {"expected results and skips are not counted", "5 passed, 1 xpassed, 2 skipped in 0.10s", {5, 5}},
        {"xfailed alone is no failure", "== 4 passed, 3 xfailed in 0.2s ==", {4, 4}},
        {"the last summary line wins", "== 1 passed in 0.1s ==\nrerun\n== 2 failed, 6 passed in 0.3s ==\n", {6, 8}},
        {"without ' in ', '=' or 'no tests ran' the last keyword line is used",
         "3 passed\nsome log\n1 failed, 4 passed\ntrailing text\n",
         {4, 5}},
        {"a keyword line with ' in ' beats a later one without",
         "== 2 passed in 0.1s ==\n1 failed, 9 passed\n",
         {2, 2}},
        {"no tests ran", "collected 0 items\n\n==== no tests ran in 0.01s ====\n", {0, 0}},
        {"capitals are not counted, though they find the line", "== 3 PASSED, 1 failed in 1s ==", {0, 1}},
        {"a count too large to read counts nothing", "== 99999999999999999999 passed, 1 failed in 1s ==", {0, 1}},
        {"no summary at all", "Traceback (most recent call last):\n  boom\n", {0, 0}},
        {"empty output", "", {0, 0}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parse(c.output), c.counts) << c.name;
    }
}

TEST(PytestCounts, PytestIsRecognisedByItsOwnWords) {
    using korvane::PytestParser::looksLikePytest;
    EXPECT_TRUE(looksLikePytest("============ test session starts ============"));
    EXPECT_TRUE(looksLikePytest("Collected 0 items"));
    EXPECT_TRUE(looksLikePytest("run PyTest -q"));
    EXPECT_FALSE(looksLikePytest("collected0 items"));
    // A passed count alone is not taken as a sign of pytest, though `parse` would read a number
    // from such a line.
    EXPECT_FALSE(looksLikePytest("Build succeeded\n3 passed"));
}
