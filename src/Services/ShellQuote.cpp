#include "Services/ShellQuote.h"

#include "Services/Utf8.h"

#include <QStringList>

namespace korvane {

namespace {

// Characters a line editor may act on: C0 controls, DEL and C1 controls.
bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Half of a surrogate pair that has no other half: not a character at all.
bool isLoneSurrogate(const QString &text, qsizetype i) {
    const QChar c = text[i];
    if (c.isHighSurrogate()) {
        return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
    }
    if (c.isLowSurrogate()) {
        return i == 0 || !text[i - 1].isHighSurrogate();
    }
    return false;
}

void appendByteEscape(QString &quoted, unsigned char byte) {
    static const char digits[] = "0123456789abcdef";
    quoted += QStringLiteral("\\x");
    quoted += QLatin1Char(digits[byte >> 4]);
    quoted += QLatin1Char(digits[byte & 0x0F]);
}

// The $'…' word. A quote and "!" are escaped too, so that no history
// expansion or quote scanning of the line editor sees them.
QString dollarQuoted(const QString &text) {
    QString quoted = QStringLiteral("$'");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isLoneSurrogate(text, i)) {
            appendByteEscape(quoted, *utf8::keptByte(c));
        } else if (isControl(c.unicode()) || c == u'\'' || c == u'!') {
            for (const char byte : QString(c).toUtf8()) {
                appendByteEscape(quoted, static_cast<unsigned char>(byte));
            }
        } else if (c == u'\\') {
            quoted += QStringLiteral("\\\\");
        } else {
            quoted += c;
        }
    }
    quoted += u'\'';
    return quoted;
}

QString singleQuoted(const QString &text) {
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

// Fish ends a single-quoted word only at an unescaped quote, and reads a
// doubled backslash there as one.
QString fishSingleQuoted(const QString &text) {
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'\'';
    for (const QChar c : text) {
        if (c == u'\'' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    quoted += u'\'';
    return quoted;
}

// Shells whose single quotes hold every character literally, as POSIX has
// them.
bool readsPosixSingleQuotes(const QString &name) {
    static const QStringList kNames = {QStringLiteral("sh"),    QStringLiteral("dash"),  QStringLiteral("ash"),
                                       QStringLiteral("ksh"),   QStringLiteral("ksh93"), QStringLiteral("mksh"),
                                       QStringLiteral("pdksh"), QStringLiteral("oksh"),  QStringLiteral("yash"),
                                       QStringLiteral("posh")};
    return kNames.contains(name);
}

} // namespace

ShellDialect shellDialectOf(const QString &shellPath) {
    QString name = shellPath.sliced(shellPath.lastIndexOf(u'/') + 1);
    if (name.startsWith(u'-')) {
        name.remove(0, 1); // a login shell's name
    }
    if (name.contains(QStringLiteral("zsh")) || name.contains(QStringLiteral("bash"))) {
        return ShellDialect::BashOrZsh;
    }
    if (name.startsWith(QStringLiteral("fish"))) {
        return ShellDialect::Fish;
    }
    return readsPosixSingleQuotes(name) ? ShellDialect::Posix : ShellDialect::Unsupported;
}

std::optional<QString> shellQuote(const QString &text, ShellDialect dialect) {
    if (dialect == ShellDialect::Unsupported) {
        return std::nullopt;
    }
    bool needsEscapes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isNull()) {
            return std::nullopt; // no shell word can carry it
        }
        if (isLoneSurrogate(text, i)) {
            if (!utf8::keptByte(c)) {
                return std::nullopt; // stands for no byte at all
            }
            needsEscapes = true;
        } else if (isControl(c.unicode())) {
            needsEscapes = true;
        }
    }
    if (!needsEscapes) {
        return dialect == ShellDialect::Fish ? fishSingleQuoted(text) : singleQuoted(text);
    }
    if (dialect != ShellDialect::BashOrZsh) {
        return std::nullopt;
    }
    return dollarQuoted(text);
}

} // namespace korvane
