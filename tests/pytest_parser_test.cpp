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
    EXPECT_EQ(criteria(output, 1, 2),
              (QList<Result>{{"TestBoard::test_win", true}, {"test_draw", false}, {"test_draw", false}}))
        << "a test reported twice gives two entries; letter case of PASSED matters";
}

TEST(PytestCriteria, WithoutResultLinesTheCountsGiveNumberedEntries) {
    EXPECT_EQ(
        criteria("5 passed", 3, 5),
        (QList<Result>{{"test 1", true}, {"test 2", true}, {"test 3", true}, {"test 4", false}, {"test 5", false}}));
    EXPECT_EQ(criteria("", 0, 0), (QList<Result>{{"test 1", false}}));
    EXPECT_EQ(criteria("a::b passed lowercase", 0, -4), (QList<Result>{{"test 1", false}}));
}

TEST(PytestCriteria, AnAbsurdCountIsCappedInsteadOfExhaustingMemory) {
    const QList<Result> results = criteria("", 0, 40'000'000'000LL);
    EXPECT_EQ(results.size(), korvane::PytestParser::kMaxNumberedEntries);
}
