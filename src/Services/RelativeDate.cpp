/*
 * Turns the gap between two moments into a phrase through ICU. distance() orders the two dates,
 * takes whole calendar years and months off the earlier one and splits the remaining seconds, then
 * returns the first non-zero unit with its sign. describe() maps that unit to ICU's and formats
 * it, falling back to a plain short date when ICU reports an error.
 */
#include "Services/RelativeDate.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

namespace korvane {

namespace {

URelativeDateTimeUnit icuUnit(RelativeDate::Unit unit) {
    switch (unit) {
    case RelativeDate::Unit::years:
        return UDAT_REL_UNIT_YEAR;
    case RelativeDate::Unit::months:
        return UDAT_REL_UNIT_MONTH;
    case RelativeDate::Unit::weeks:
        return UDAT_REL_UNIT_WEEK;
    case RelativeDate::Unit::days:
        return UDAT_REL_UNIT_DAY;
    case RelativeDate::Unit::hours:
        return UDAT_REL_UNIT_HOUR;
    case RelativeDate::Unit::minutes:
        return UDAT_REL_UNIT_MINUTE;
    case RelativeDate::Unit::seconds:
        return UDAT_REL_UNIT_SECOND;
    }
    return UDAT_REL_UNIT_SECOND;
}

} // namespace

RelativeDate::Distance RelativeDate::distance(const QDateTime &date, const QDateTime &now) {
    const bool past = date < now;
    QDateTime from = past ? date : now;
    const QDateTime to = past ? now : date;

    // Whole calendar years and months first, so "a month ago" means the same
    // day of the previous month whatever that month's length.
    int years = to.date().year() - from.date().year();
    // The difference in year numbers can be one too high: 31 December 2023 to 1 January 2024
    // starts at 1, but a full year on is past `to`, so it drops to 0.
    while (years > 0 && from.addYears(years) > to) {
        --years;
    }
    from = from.addYears(years);
    int months = (to.date().year() - from.date().year()) * 12 + to.date().month() - from.date().month();
    while (months > 0 && from.addMonths(months) > to) {
        --months;
    }
    from = from.addMonths(months);

    const qint64 seconds = from.secsTo(to);
    const qint64 days = seconds / 86400;
    const int sign = past ? -1 : 1;
    const std::pair<qint64, Unit> units[] = {
        {years, Unit::years},
        {months, Unit::months},
        {days / 7, Unit::weeks},
        {days % 7, Unit::days},
        {seconds % 86400 / 3600, Unit::hours},
        {seconds % 3600 / 60, Unit::minutes},
        {seconds % 60, Unit::seconds},
    };
    // The order of the table makes the largest unit win, and the rest is discarded: ten days ago
    // leaves 10 / 7 = 1 week and returns -1 week.
    for (const auto &[count, unit] : units) {
        if (count != 0) {
            return {sign * static_cast<int>(count), unit};
        }
    }
    return {0, Unit::seconds};
}

QString RelativeDate::describe(const QDateTime &date, const QDateTime &now, const QLocale &locale) {
    const Distance distance = RelativeDate::distance(date, now);
    UErrorCode status = U_ZERO_ERROR;
    // The locale's own tag: "C" is ICU's root, which speaks English.
    const icu::Locale icuLocale = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    if (U_SUCCESS(status)) {
        // ICU calls do nothing once `status` holds an error, so the check after format() covers
        // the constructor as well.
        icu::RelativeDateTimeFormatter formatter(icuLocale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE,
                                                 status);
        icu::UnicodeString text;
        // format() rather than formatNumeric(): the named presentation.
        formatter.format(static_cast<double>(distance.count), icuUnit(distance.unit), text, status);
        if (U_SUCCESS(status)) {
            // Both sides are UTF-16; the length is passed because ICU's buffer need not end in a
            // null.
            return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
        }
    }
    return locale.toString(date, QLocale::ShortFormat);
}

} // namespace korvane
