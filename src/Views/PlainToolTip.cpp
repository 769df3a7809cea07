/*
 * Returns text unchanged unless Qt would take it for markup, in which case it is escaped inside a
 * paragraph.
 */
#include "Views/PlainToolTip.h"

#include <QTextDocument>

namespace korvane {

QString plainToolTip(const QString &text) {
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace korvane
