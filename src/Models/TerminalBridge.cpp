#include "Models/TerminalBridge.h"

#include "Services/EscapeScanning.h"
#include "Services/Text.h"

namespace korvane {

using namespace escapes;

namespace {

// A title may hold at most this many scalars; collecting one more gives up.
constexpr qsizetype kTitleScalarLimit = 511;

bool isWindowTitleNumber(QStringView number) {
    return number == u"0" || number == u"1" || number == u"2";
}

} // namespace

std::optional<QString> TerminalBridge::parseOSCTitle(QStringView text) {
    if (!text.contains(u"\x1b]")) {
        return std::nullopt;
    }
    std::optional<QString> result;
    const char16_t *data = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        i = nextEscape(data, i, size);
        if (i + 1 >= size) {
            break;
        }
        if (data[i + 1] != u']') {
            ++i;
            continue;
        }
        qsizetype cursor = i + 2;
        while (cursor < size && data[cursor] >= u'0' && data[cursor] <= u'9') {
            ++cursor;
        }
        if (cursor >= size) {
            break;
        }
        if (data[cursor] != u';') {
            ++i;
            continue;
        }
        const QStringView number = text.sliced(i + 2, cursor - (i + 2));
        const qsizetype titleStart = cursor + 1;
        qsizetype scalars = 0;
        qsizetype titleEnd = -1;
        qsizetype afterEndMark = -1;
        cursor = titleStart;
        while (cursor < size) {
            const char16_t c = data[cursor];
            if (c == kBel) {
                titleEnd = cursor;
                afterEndMark = cursor + 1;
                break;
            }
            if (c == kEsc && cursor + 1 < size && data[cursor + 1] == u'\\') {
                titleEnd = cursor;
                afterEndMark = cursor + 2;
                break;
            }
            if (scalars == kTitleScalarLimit) {
                break;
            }
            // A surrogate pair is one scalar.
            cursor += (QChar::isHighSurrogate(c) && cursor + 1 < size && QChar::isLowSurrogate(data[cursor + 1])) ? 2 : 1;
            ++scalars;
        }
        if (titleEnd < 0) {
            if (cursor >= size) {
                break;
            }
            i = cursor;
            continue;
        }
        if (isWindowTitleNumber(number)) {
            QString title = text::trimmedWhitespace(text.sliced(titleStart, titleEnd - titleStart).toString());
            if (!title.isEmpty()) {
                result = std::move(title);
            }
        }
        i = afterEndMark;
    }
    return result;
}

QString TerminalBridge::stripSGR(const QString &text) {
    const qsizetype firstEsc = text.indexOf(QChar(kEsc));
    if (firstEsc < 0) {
        return text;
    }
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    QString result(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    qsizetype written = firstEsc;
    copyUnits(in, firstEsc, out);
    qsizetype i = firstEsc;
    while (i < size) {
        const qsizetype escape = nextEscape(in, i, size);
        copyUnits(in + i, escape - i, out + written);
        written += escape - i;
        i = escape;
        if (i == size) {
            break;
        }
        if (i + 1 < size && in[i + 1] == u'[') {
            const qsizetype final = findControlFinal(in, i + 2, size);
            if (final >= 0) {
                i = final + 1;
                continue;
            }
        }
        out[written++] = in[i++];
    }
    result.truncate(written);
    return result;
}

} // namespace korvane
