#include "Services/SearchFolding.h"

namespace korvane::text {

namespace {

// Folds one stretch of text that holds no ASCII: NFD, marks dropped, case
// folded. Decomposing a stretch on its own gives the same letters as
// decomposing the whole text, because only the marks (which go) could be
// reordered across its edges.
void appendFolded(QString &out, QStringView stretch) {
    const QString decomposed = stretch.toString().normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar unit = decomposed[i];
        if (unit.isHighSurrogate() && i + 1 < decomposed.size() && decomposed[i + 1].isLowSurrogate()) {
            const char32_t scalar = QChar::surrogateToUcs4(unit, decomposed[i + 1]);
            if (!QChar::isMark(scalar)) {
                kept.append(unit);
                kept.append(decomposed[i + 1]);
            }
            ++i;
        } else if (!unit.isMark()) {
            kept.append(unit);
        }
    }
    out.append(kept.toCaseFolded());
}

} // namespace

QString foldedForSearch(QStringView text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        // Most text is ASCII, which needs only its capitals lowered.
        qsizetype start = i;
        while (i < text.size() && text[i].unicode() < 0x80) {
            ++i;
        }
        if (i > start) {
            const qsizetype from = out.size();
            out.append(text.sliced(start, i - start));
            char16_t *units = reinterpret_cast<char16_t *>(out.data());
            for (qsizetype k = from; k < out.size(); ++k) {
                if (units[k] >= u'A' && units[k] <= u'Z') {
                    units[k] = static_cast<char16_t>(units[k] + (u'a' - u'A'));
                }
            }
        }
        start = i;
        while (i < text.size() && text[i].unicode() >= 0x80) {
            ++i;
        }
        if (i > start) {
            appendFolded(out, text.sliced(start, i - start));
        }
    }
    return out;
}

bool foldedContains(QStringView foldedText, QStringView foldedNeedle) {
    return foldedNeedle.isEmpty() || foldedText.contains(foldedNeedle);
}

} // namespace korvane::text
