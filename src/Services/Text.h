#pragma once
// Temporary stand-in until the shared text module lands; removed before merging.
#include <QString>
#include <QStringView>
#include <QTextBoundaryFinder>
namespace korvane::text {
inline qsizetype characterCount(QStringView t) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, t.data(), t.size());
    qsizetype n = 0;
    while (f.toNextBoundary() > 0) ++n;
    return n;
}
inline QString prefixCharacters(QStringView t, qsizetype n) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, t.data(), t.size());
    qsizetype pos = 0;
    for (qsizetype i = 0; i < n; ++i) { auto p = f.toNextBoundary(); if (p < 0) break; pos = p; }
    return t.left(pos).toString();
}
inline QString trimmedSpacesAndTabs(QStringView t) {
    qsizetype b = 0, e = t.size();
    while (b < e && (t[b] == u' ' || t[b] == u'\t')) ++b;
    while (e > b && (t[e-1] == u' ' || t[e-1] == u'\t')) --e;
    return t.mid(b, e - b).toString();
}
inline QString trimmedWhitespace(QStringView t) { return t.trimmed().toString(); }
}
namespace korvane::text {
inline QString suffixCharacters(QStringView t, qsizetype n) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, t.data(), t.size());
    f.toEnd();
    qsizetype pos = t.size();
    for (qsizetype i = 0; i < n; ++i) { auto p = f.toPreviousBoundary(); if (p < 0) break; pos = p; }
    return t.sliced(pos).toString();
}
}
