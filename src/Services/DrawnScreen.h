#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace korvane {

// How a character was drawn, as far as reading a tool's screen needs it.
namespace DrawnLook {
enum : uint8_t {
    // Faint, or in a grey: how tools draw their own placeholders and hints,
    // never the words their user typed.
    Muted = 1u << 0,
    // Colours swapped: the block a tool draws as its cursor.
    Reversed = 1u << 1,
};
} // namespace DrawnLook

// One row of a terminal's screen as drawn.
struct DrawnRow {
    // The row's characters, one per cell (blanks as spaces, wide characters
    // once), without trailing blanks.
    QString text;
    // DrawnLook bits, one entry per UTF-16 unit of `text`; empty when only
    // the text is known.
    QByteArray looks;
    // The row holds the rest of a line the row above ran out of room for.
    bool continuesAbove = false;

    uint8_t lookAt(qsizetype index) const { return index < looks.size() ? uint8_t(looks.at(index)) : 0; }
    bool mutedAt(qsizetype index) const { return lookAt(index) & DrawnLook::Muted; }
};

// A screen as the terminal holds it, top to bottom: enough of each cell to
// tell the tool's own drawing from its user's words, and which rows continue
// a wrapped line.
struct DrawnScreen {
    QList<DrawnRow> rows;

    // A screen known only by its text, rows split at line feeds: nothing is
    // known muted and no row continues another.
    static DrawnScreen fromText(QStringView text);
    // The rows' texts joined by line feeds.
    QString text() const;
    // The last `count` rows, or all of them.
    DrawnScreen lastRows(qsizetype count) const;
};

} // namespace korvane
