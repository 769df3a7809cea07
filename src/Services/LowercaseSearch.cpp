/*
 * Finds a needle by comparing UTF-16 units in place, scanning forwards or backwards. A start is
 * tested on the first unit before matchesAt compares the whole needle; the loop bounds keep that
 * comparison inside the text.
 */
#include "Services/LowercaseSearch.h"

namespace korvane::text {

namespace {

constexpr char16_t kKelvinSign = 0x212A;

// Whether `unit` lower-cases to the needle's unit `lower`.
inline bool lowersTo(char16_t unit, char16_t lower) {
    if (unit == lower) {
        return true;
    }
    if (lower >= u'a' && lower <= u'z') {
        // For 'k' this accepts 'K' and the Kelvin sign besides 'k' itself; a needle unit outside
        // a-z matches only itself.
        return unit == lower - (u'a' - u'A') || (lower == u'k' && unit == kKelvinSign);
    }
    return false;
}

inline bool matchesAt(QStringView text, qsizetype position, QStringView needle) {
    for (qsizetype i = 0; i < needle.size(); ++i) {
        if (!lowersTo(text[position + i].unicode(), needle[i].unicode())) {
            return false;
        }
    }
    return true;
}

} // namespace

qsizetype lowercasedIndexOf(QStringView text, QStringView needle, qsizetype from) {
    if (needle.isEmpty()) {
        return from <= text.size() ? from : -1;
    }
    const char16_t first = needle[0].unicode();
    // Negative when the needle is longer than the text, so the loop never runs and the result is
    // -1.
    const qsizetype last = text.size() - needle.size();
    for (qsizetype i = std::max<qsizetype>(0, from); i <= last; ++i) {
        if (lowersTo(text[i].unicode(), first) && matchesAt(text, i, needle)) {
            return i;
        }
    }
    return -1;
}

qsizetype lowercasedLastIndexOf(QStringView text, QStringView needle) {
    if (needle.isEmpty()) {
        return text.size();
    }
    const char16_t first = needle[0].unicode();
    for (qsizetype i = text.size() - needle.size(); i >= 0; --i) {
        if (lowersTo(text[i].unicode(), first) && matchesAt(text, i, needle)) {
            return i;
        }
    }
    return -1;
}

} // namespace korvane::text
