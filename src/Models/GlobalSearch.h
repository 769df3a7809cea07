#pragma once

#include "Models/SearchResult.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace korvane {

// The ranking of the global search: every candidate scored against the
// typed query, the ones that do not match dropped, the rest grouped by kind
// and capped per kind. Pure; it keeps nothing between calls.
//
// Texts are compared as a reader sees them: both sides in composed form
// (NFC) and fully lower-cased, offsets counted in characters (grapheme
// clusters), so a composed and a decomposed "é" are the same letter and an
// emoji is one character.
class GlobalSearch {
public:
    GlobalSearch() = delete;

    // Results of one kind kept at most.
    static constexpr int kPerKind = 8;
    // Field weights: the subtitle scores 20 below the title, the search text
    // 40 below.
    static constexpr int kSubtitlePenalty = 20;
    static constexpr int kSearchTextPenalty = 40;

    // The candidates that match the query (trimmed of white space and line
    // ends), each with its score (the best of its three fields: equal 1000,
    // prefix 800, after a word boundary 700, inside at offset n 500 − min(n,
    // 200), scattered letters 200), ordered by kind, then score, then title
    // (locale order, case ignored), then input order; at most 8 per kind. A
    // blank query keeps every candidate at score 0.
    static QList<SearchResult> rank(const QList<SearchResult> &candidates, const QString &query);

    // Whether the needle's characters appear in the haystack in order, not
    // necessarily together. An empty needle is in anything.
    static bool isSubsequence(QStringView needle, QStringView haystack);
};

} // namespace korvane
