/*
 * Converts between plain text and rows of a drawn screen, and cuts a screen to its end. Looks and
 * wrap marks survive the cut but not the trip through text.
 */
#include "Services/DrawnScreen.h"

#include <QStringList>

#include <algorithm>

namespace korvane {

DrawnScreen DrawnScreen::fromText(QStringView text) {
    DrawnScreen screen;
    for (QStringView row : text.split(u'\n')) {
        qsizetype end = row.size();
        while (end > 0 && row.at(end - 1).isSpace()) {
            --end;
        }
        screen.rows.append({row.first(end).toString(), {}, false});
    }
    return screen;
}

QString DrawnScreen::text() const {
    QStringList texts;
    texts.reserve(rows.size());
    for (const DrawnRow &row : rows) {
        texts.append(row.text);
    }
    return texts.join(u'\n');
}

DrawnScreen DrawnScreen::lastRows(qsizetype count) const {
    DrawnScreen last;
    // With 5 rows, a count of 2 starts at row 3; a count of 8 starts at 0.
    last.rows = rows.mid(std::max<qsizetype>(0, rows.size() - count));
    return last;
}

} // namespace korvane
