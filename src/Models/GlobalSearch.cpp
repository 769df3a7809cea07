#include "Models/GlobalSearch.h"

#include "Services/Text.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <optional>
#include <vector>

namespace korvane {

namespace {

// A text as the ranking compares it: composed and lower-cased, with whether
// every UTF-16 unit of it is a character of its own, which lets offsets and
// letter walks skip the character boundaries.
struct Prepared {
    QString text;
    bool unitsAreCharacters = true;
    // Character boundaries, worked out on first need for other texts.
    mutable std::optional<QList<qsizetype>> boundaries;

    const QList<qsizetype> &characterBoundaries() const {
        if (!boundaries) {
            boundaries = text::characterBoundaries(text);
        }
        return *boundaries;
    }

    bool isBoundary(qsizetype position) const {
        if (unitsAreCharacters) {
            return true;
        }
        const QList<qsizetype> &all = characterBoundaries();
        return std::binary_search(all.cbegin(), all.cend(), position);
    }

    // Characters before `position`, a boundary.
    qsizetype characterOffset(qsizetype position) const {
        if (unitsAreCharacters) {
            return position;
        }
        const QList<qsizetype> &all = characterBoundaries();
        return std::lower_bound(all.cbegin(), all.cend(), position) - all.cbegin();
    }

    // The character that ends at `position`, a boundary after the start.
    QStringView characterBefore(qsizetype position) const {
        if (unitsAreCharacters) {
            return QStringView(text).sliced(position - 1, 1);
        }
        const QList<qsizetype> &all = characterBoundaries();
        const auto at = std::lower_bound(all.cbegin(), all.cend(), position);
        const qsizetype start = *std::prev(at);
        return QStringView(text).sliced(start, position - start);
    }
};

// Units below the combining marks, other than a carriage return (which joins
// a following line feed), stand for one character each.
bool unitsAreCharacters(QStringView text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x300 && c != u'\r'; });
}

Prepared prepare(const QString &raw) {
    const bool ascii = std::all_of(raw.cbegin(), raw.cend(), [](QChar c) { return c.unicode() < 0x80; });
    QString lowered = raw.toLower();
    if (!ascii) {
        lowered = lowered.normalized(QString::NormalizationForm_C);
    }
    const bool simple = ascii || unitsAreCharacters(lowered);
    return Prepared{std::move(lowered), simple, std::nullopt};
}

bool isWordBoundary(QStringView character) {
    return character.size() == 1 && QStringView(u" /-_.").contains(character.front());
}

// The first occurrence of the query that starts and ends on character
// boundaries.
qsizetype firstOccurrence(const Prepared &field, const Prepared &query) {
    qsizetype from = 0;
    while (true) {
        const qsizetype at = field.text.indexOf(query.text, from);
        if (at < 0 || (field.isBoundary(at) && field.isBoundary(at + query.text.size()))) {
            return at;
        }
        from = at + 1;
    }
}

bool preparedSubsequence(const Prepared &needle, const Prepared &haystack) {
    // Letters in order as UTF-16 units is necessary in any case, and enough
    // when both sides are units of one character each.
    qsizetype next = 0;
    for (const QChar unit : needle.text) {
        next = haystack.text.indexOf(unit, next);
        if (next < 0) {
            return false;
        }
        ++next;
    }
    if (needle.unitsAreCharacters && haystack.unitsAreCharacters) {
        return true;
    }
    return GlobalSearch::isSubsequence(needle.text, haystack.text);
}

std::optional<int> fieldScore(const Prepared &field, const Prepared &query) {
    if (field.text.isEmpty()) {
        return std::nullopt;
    }
    if (field.text == query.text) {
        return 1000;
    }
    const qsizetype at = firstOccurrence(field, query);
    if (at < 0) {
        return preparedSubsequence(query, field) ? std::optional<int>(200) : std::nullopt;
    }
    if (at == 0) {
        return 800;
    }
    if (isWordBoundary(field.characterBefore(at))) {
        return 700;
    }
    return 500 - int(std::min<qsizetype>(field.characterOffset(at), 200));
}

std::optional<int> candidateScore(const SearchResult &candidate, const Prepared &query) {
    std::optional<int> best;
    const std::pair<const QString *, int> fields[] = {
        {&candidate.title, 0},
        {&candidate.subtitle, GlobalSearch::kSubtitlePenalty},
        {&candidate.searchText, GlobalSearch::kSearchTextPenalty},
    };
    for (const auto &[text, penalty] : fields) {
        if (const std::optional<int> score = fieldScore(prepare(*text), query)) {
            best = std::max(best.value_or(*score - penalty), *score - penalty);
        }
    }
    return best;
}

} // namespace

QList<SearchResult> GlobalSearch::rank(const QList<SearchResult> &candidates, const QString &query) {
    const QString trimmed = text::trimmedWhitespace(query);
    QList<SearchResult> kept;
    kept.reserve(candidates.size());
    if (trimmed.isEmpty()) {
        for (SearchResult candidate : candidates) {
            candidate.score = 0;
            kept.append(std::move(candidate));
        }
    } else {
        const Prepared prepared = prepare(trimmed);
        for (const SearchResult &candidate : candidates) {
            if (const std::optional<int> score = candidateScore(candidate, prepared)) {
                SearchResult scored = candidate;
                scored.score = *score;
                kept.append(std::move(scored));
            }
        }
    }

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct Entry {
        qsizetype index;
        QCollatorSortKey title;
    };
    std::vector<Entry> order;
    order.reserve(size_t(kept.size()));
    for (qsizetype i = 0; i < kept.size(); ++i) {
        // Folded first: under the C locale the collator's keys ignore the
        // case setting and would put "Beta" before "alpha".
        order.push_back({i, collator.sortKey(kept.at(i).title.toCaseFolded())});
    }
    std::stable_sort(order.begin(), order.end(), [&kept](const Entry &a, const Entry &b) {
        const SearchResult &x = kept.at(a.index);
        const SearchResult &y = kept.at(b.index);
        if (x.kind != y.kind) {
            return x.kind < y.kind;
        }
        if (x.score != y.score) {
            return x.score > y.score;
        }
        return a.title.compare(b.title) < 0;
    });

    QList<SearchResult> ranked;
    int perKind[allSearchResultKinds.size()] = {};
    for (const Entry &entry : order) {
        int &count = perKind[static_cast<int>(kept.at(entry.index).kind)];
        if (count < kPerKind) {
            ++count;
            ranked.append(kept.at(entry.index));
        }
    }
    return ranked;
}

bool GlobalSearch::isSubsequence(QStringView needle, QStringView haystack) {
    const QList<qsizetype> needleBounds = text::characterBoundaries(needle);
    const QList<qsizetype> haystackBounds = text::characterBoundaries(haystack);
    qsizetype h = 0;
    for (qsizetype n = 0; n + 1 < needleBounds.size(); ++n) {
        const QStringView wanted = needle.sliced(needleBounds[n], needleBounds[n + 1] - needleBounds[n]);
        while (true) {
            if (h + 1 >= haystackBounds.size()) {
                return false;
            }
            const QStringView character = haystack.sliced(haystackBounds[h], haystackBounds[h + 1] - haystackBounds[h]);
            ++h;
            if (character == wanted) {
                break;
            }
        }
    }
    return true;
}

} // namespace korvane
