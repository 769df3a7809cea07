// Address handling of the web pane: from typed text to a loadable address,
// and from a failed load to the sentence shown for it.
#include "Models/WebPaneModel.h"

#include "Services/Text.h"
#include "Services/TildeExpansion.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace korvane {

namespace {

constexpr int kMaxAddressCharacters = 4096;

// Control (Cc) and format (Cf) characters: tabs, line feeds, zero-width
// and direction marks have no place in an address.
bool holdsControlOrFormatCharacter(const QString &text) {
    const QList<uint> scalars = text.toUcs4();
    return std::any_of(scalars.begin(), scalars.end(), [](uint scalar) {
        const QChar::Category category = QChar::category(char32_t(scalar));
        return category == QChar::Other_Control || category == QChar::Other_Format;
    });
}

QString firstNonEmptyPiece(const QString &text, QChar separator) {
    const QStringList pieces = text.split(separator, Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first();
}

std::optional<QUrl> loadableURL(const QString &candidate) {
    const QUrl url(candidate);
    if (url.isValid() && WebPaneModel::isLoadableWebURL(url)) {
        return url;
    }
    return std::nullopt;
}

} // namespace

const QStringList WebPaneModel::dangerousSchemes = {
    QStringLiteral("javascript"), QStringLiteral("data"), QStringLiteral("about"),
    QStringLiteral("vbscript"),   QStringLiteral("blob"), QStringLiteral("filesystem"),
};

std::optional<QUrl> WebPaneModel::normalizeURL(const QString &input) {
    const QString text = text::trimmedWhitespace(input);
    if (text.isEmpty() || text::characterCount(text) > kMaxAddressCharacters || holdsControlOrFormatCharacter(text)) {
        return std::nullopt;
    }

    static const QRegularExpression schemePattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    const QRegularExpressionMatch scheme = schemePattern.match(text);
    if (scheme.hasMatch()) {
        const QString name = scheme.captured().chopped(1).toLower();
        const QString rest = text.mid(scheme.capturedLength());
        if (dangerousSchemes.contains(name)) {
            return std::nullopt;
        }
        if (rest.startsWith(QLatin1Char('/')) || !isHostColonPort(text)) {
            const bool webScheme =
                name == QLatin1String("http") || name == QLatin1String("https") || name == QLatin1String("file");
            return webScheme ? loadableURL(name + QLatin1Char(':') + rest) : std::nullopt;
        }
        // A local server's "name:port": read on as an address without scheme.
    }

    if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('~'))) {
        // Built from the path itself, so a space, "#", "?" or "%" in a file or
        // folder name is part of the name.
        return QUrl::fromLocalFile(expandTilde(text));
    }
    if (text.contains(QLatin1Char(' '))) {
        return std::nullopt;
    }
    const QString host = firstNonEmptyPiece(firstNonEmptyPiece(text, QLatin1Char('/')), QLatin1Char(':'));
    const bool local = isLocalHost(host);
    if (text.contains(QLatin1Char('.')) || local) {
        return loadableURL((local ? QStringLiteral("http://") : QStringLiteral("https://")) + text);
    }
    return std::nullopt;
}

bool WebPaneModel::isLocalHost(const QString &host) {
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("0.0.0.0");
}

bool WebPaneModel::isHostColonPort(const QString &text) {
    const QString first = text.split(QLatin1Char('/'), Qt::SkipEmptyParts).value(0, text);
    const QStringList pieces = first.split(QLatin1Char(':'));
    if (pieces.size() != 2 || pieces[0].isEmpty() || pieces[1].isEmpty()) {
        return false;
    }
    static const QRegularExpression hostPattern(QStringLiteral("^[A-Za-z0-9.\\-]+$"));
    static const QRegularExpression portPattern(QStringLiteral("^[0-9]+$"));
    return hostPattern.match(pieces[0]).hasMatch() && portPattern.match(pieces[1]).hasMatch();
}

bool WebPaneModel::isLoadableWebURL(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return !url.host().isEmpty();
    }
    if (scheme == QLatin1String("file")) {
        const QString path = url.path();
        return !path.isEmpty() && path != QLatin1String("/");
    }
    return false;
}

QUrl WebPaneModel::resolveFileURL(const QUrl &url) {
    const QString path = url.toLocalFile();
    const QString index = QDir(path).filePath(QStringLiteral("index.html"));
    if (QFileInfo(path).isDir() && QFileInfo(index).isFile()) {
        return QUrl::fromLocalFile(index);
    }
    return url;
}

QString WebPaneModel::projectDirectory(const QUrl &url) {
    const QString path = QDir::cleanPath(url.toLocalFile());
    if (QFileInfo(path).isDir()) {
        return path;
    }
    return QFileInfo(path).path();
}

std::optional<QString> WebPaneModel::friendlyNavigationError(const NavigationError &error) {
    if (error.networkError) {
        switch (error.code) {
        case -3: // aborted, such as a load replaced by a newer one
            return std::nullopt;
        case -300: // invalid URL
        case -301: // disallowed URL scheme
        case -302: // unknown URL scheme
            return QStringLiteral("That address isn't valid.");
        case -7:   // timed out
        case -118: // connection timed out
            return QStringLiteral("The page timed out.");
        case -105: // name not resolved
            return QStringLiteral("Can't find that server. Check the address.");
        case -102: // connection refused
            return QStringLiteral("Can't connect to that server (is it running?).");
        case -106: // internet disconnected
            return QStringLiteral("No internet connection.");
        case -6: // file not found
            return QStringLiteral("That file doesn't exist.");
        default:
            if (error.code <= -200 && error.code >= -299) { // certificate errors
                return QStringLiteral("Secure connection failed (certificate problem).");
            }
            break;
        }
    }
    return error.description;
}

} // namespace korvane
