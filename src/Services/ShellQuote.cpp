#include "Services/ShellQuote.h"

namespace korvane {

QString shellQuote(const QString &text) {
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'\'';
    for (const QChar c : text) {
        if (c == u'\'') {
            quoted += QStringLiteral("'\\''");
        } else {
            quoted += c;
        }
    }
    quoted += u'\'';
    return quoted;
}

} // namespace korvane
