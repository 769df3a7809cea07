#pragma once

#include <QString>
#include <QStringView>

namespace korvane::text {

// Text as search compares it: letter case, diacritics and the user's locale
// make no difference. The text is decomposed (NFD), its combining marks are
// dropped and the rest is case-folded, so "Café", "CAFE" and "cafe" all fold
// to "cafe". A search folds the needle and every text it looks through the
// same way and then looks for a plain substring.
QString foldedForSearch(QStringView text);

// Whether `needle` occurs in `text`, both folded as above. An empty needle
// occurs everywhere. `foldedText` is `text` already folded, when the caller
// kept it, so a long text is folded once rather than on every search.
bool foldedContains(QStringView foldedText, QStringView foldedNeedle);

} // namespace korvane::text
