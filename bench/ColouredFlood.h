#pragma once

#include <QByteArray>

#include <iterator>
#include <random>

namespace korvane::bench {

// Coloured lines of words, CJK and emoji, as build tools and agents print:
// whole lines (each colour reset before its line ends) until at least
// `bytes`; the same bytes for the same seed.
inline QByteArray colouredFlood(qint64 bytes, unsigned seed) {
    static const char *const kWords[] = {"test_session_flood",
                                         "::",
                                         "PASS",
                                         "FAIL",
                                         "\xe2\x9c\x93",
                                         "\xe6\xbc\xa2\xe5\xad\x97",
                                         "\xf0\x9f\x94\xa5",
                                         "(12 ms)",
                                         "tests/terminal_view_test.cpp:42",
                                         "[ 87%]"};
    std::mt19937 random(seed);
    QByteArray out;
    out.reserve(bytes + 4096);
    while (out.size() < bytes) {
        const int words = 3 + static_cast<int>(random() % 9);
        for (int i = 0; i < words; ++i) {
            out += "\x1b[" + QByteArray::number(31 + static_cast<int>(random() % 7)) + 'm';
            out += kWords[random() % std::size(kWords)];
            out += "\x1b[0m ";
        }
        out += '\n';
    }
    return out;
}

} // namespace korvane::bench
