#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTextCharFormat>

class QPalette;

namespace korvane {

// One run of styled transcript text.
struct StyledRun {
    // Where the run's foreground colour comes from.
    enum class Foreground {
        none,        // no colour attribute: the view's own text colour applies
        primaryText, // the view's primary text colour
        fixed,       // `color`
    };

    QString text;
    bool bold = false;
    Foreground foreground = Foreground::none;
    QColor color;

    // The run's look in a view with this palette: a 12-point system
    // monospaced font, bold when set, and the foreground colour.
    QTextCharFormat format(const QPalette &palette) const;

    bool operator==(const StyledRun &) const = default;
};

using StyledText = QList<StyledRun>;

// Turns text carrying colour and style sequences into styled runs. Pure: every
// call starts from the plain style.
namespace ANSITextParser {
StyledText attributed(const QString &text);
}

} // namespace korvane
