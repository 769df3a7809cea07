#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace korvane {

// A moment told relative to another in words of the user's language:
// "yesterday", "3 hours ago", "in 2 weeks", "now". The distance is given in
// the largest unit of years, months, weeks, days, hours, minutes and seconds
// that is not zero, counted on the calendar (a month is a calendar month),
// and where the language has a word for that distance ("yesterday",
// "last week") the word is used rather than a count.
class RelativeDate {
public:
    RelativeDate() = delete;

    // One calendar distance: `count` whole `unit`s, negative in the past.
    enum class Unit { years, months, weeks, days, hours, minutes, seconds };
    struct Distance {
        int count = 0;
        Unit unit = Unit::seconds;
        bool operator==(const Distance &) const = default;
    };

    // The largest non-zero unit from `now` to `date`; zero seconds when they
    // are the same second.
    static Distance distance(const QDateTime &date, const QDateTime &now);

    // `date` described from `now` in `locale`'s language, long unit names.
    // Should the formatter not be available for the locale, the locale's
    // short date and time are given instead, so there is always a text.
    static QString describe(const QDateTime &date, const QDateTime &now = QDateTime::currentDateTime(),
                            const QLocale &locale = QLocale());
};

} // namespace korvane
