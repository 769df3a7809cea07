/*
 * Copies the text one UTF-16 unit at a time, dropping control characters and turning line ends
 * into CR, then encodes the result as UTF-8.
 */
#include "terminal/TerminalPaste.h"

namespace korvane::TerminalPaste {

QByteArray sanitized(const QString &text) {
    QString clean;
    clean.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r') {
            clean += QLatin1Char('\r');
            // CR LF counts as one line end; two CRs would act as a second Return and submit an
            // empty line.
            if (i + 1 < size && text.at(i + 1) == QLatin1Char('\n')) {
                ++i;
            }
        } else if (c == u'\n') {
            clean += QLatin1Char('\r');
        } else if (c == u'\t') {
            clean += QLatin1Char('\t');
        } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f)) {
            continue; // C0, DEL and the 8-bit C1 controls (CSI, OSC, ST, …)
        } else {
            clean += QChar(c);
        }
    }
    return clean.toUtf8();
}

} // namespace korvane::TerminalPaste
