/*
 * Turns environment variables into flags and delays. The lookup is passed around as a function,
 * and the parsers take its optional result, so an absent variable stays distinct from an empty
 * one.
 */
#include "Services/HarnessEnvironment.h"

#include <QLocale>

#include <cmath>

namespace korvane::harness {

namespace {

// ASCII digits only; QChar::isDigit would also accept digits of other scripts.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Skips a run of digits from `at`; returns how many there were.
qsizetype skipDigits(QStringView text, qsizetype &at) {
    const qsizetype start = at;
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    return at - start;
}

// Digits on either side of the point are enough: "5." and ".5" pass, "." fails. In "-1.5e3" the
// sign, two mantissa digits and the exponent consume all six characters, so the final size check
// holds; "1e" fails for lack of exponent digits.
bool isDecimalNumber(QStringView text) {
    qsizetype at = 0;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        ++at;
    }
    qsizetype mantissaDigits = skipDigits(text, at);
    if (at < text.size() && text[at] == u'.') {
        ++at;
        mantissaDigits += skipDigits(text, at);
    }
    if (mantissaDigits == 0) {
        return false;
    }
    if (at < text.size() && (text[at] == u'e' || text[at] == u'E')) {
        ++at;
        if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
            ++at;
        }
        if (skipDigits(text, at) == 0) {
            return false;
        }
    }
    return at == text.size();
}

} // namespace

EnvironmentLookup processEnvironment() {
    return [](const char *name) -> std::optional<QString> {
        if (!qEnvironmentVariableIsSet(name)) {
            return std::nullopt;
        }
        return qEnvironmentVariable(name);
    };
}

bool flagIsOn(const std::optional<QString> &value) {
    return value && *value == u"1";
}

std::optional<double> parseSeconds(QStringView text) {
    if (!isDecimalNumber(text)) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    // The grammar check has already refused a literal "inf", so an infinity here means overflow,
    // as with "1e999".
    if (ok || std::isinf(value)) {
        return value;
    }
    // The text is a well-formed number, so the only failure left is an
    // underflow below the smallest double.
    return 0.0;
}

double secondsOr(const std::optional<QString> &value, double fallback) {
    if (!value) {
        return fallback;
    }
    return parseSeconds(*value).value_or(fallback);
}

} // namespace korvane::harness
