#include "Models/TerminalViewCoordinator.h"

#include "Models/TerminalBridge.h"
#include "Services/Text.h"

#include <QMetaObject>

namespace korvane {

TerminalViewCoordinator::TerminalViewCoordinator(TerminalBridge *bridge, QObject *parent)
    : QObject(parent), bridge_(bridge) {}

namespace {

bool isHexCharacter(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Whether a path reads as percent-encoded: nothing in it that encoding would
// have escaped (blanks, "#", "?", control or non-ASCII characters), and every
// "%" followed by two hexadecimal digits.
bool isPercentEncoded(QStringView path) {
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == u'#' || c == u'?') {
            return false;
        }
        if (c == u'%' && (i + 2 >= path.size() || !isHexCharacter(path[i + 1]) || !isHexCharacter(path[i + 2]))) {
            return false;
        }
    }
    return true;
}

} // namespace

QString TerminalViewCoordinator::normalizeDirectory(const QString &directory) {
    const QString trimmed = text::trimmedWhitespace(directory);
    if (!trimmed.startsWith(u"file://")) {
        return trimmed;
    }
    // "file://", the host (dropped), then the absolute path.
    const qsizetype pathStart = trimmed.indexOf(u'/', 7);
    if (pathStart < 0) {
        return {};
    }
    const QStringView path = QStringView(trimmed).sliced(pathStart);
    if (!isPercentEncoded(path)) {
        // Sent raw, as some integrations do: a "#" or "%" is part of a name.
        return path.toString();
    }
    // Names are bytes; one that is not UTF-8 keeps its place, the bytes that
    // do not decode shown as replacement characters.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(path.toLatin1()));
}

void TerminalViewCoordinator::hostCurrentDirectoryUpdate(const QString &directory) {
    const QString normalized = normalizeDirectory(directory);
    if (normalized.isEmpty() || !bridge_) {
        return;
    }
    QMetaObject::invokeMethod(
        bridge_.data(),
        [bridge = bridge_, normalized] {
            if (bridge) {
                bridge->setCurrentDirectory(normalized);
            }
        },
        Qt::QueuedConnection);
}

void TerminalViewCoordinator::processTerminated(int) {
    if (!bridge_) {
        return;
    }
    QMetaObject::invokeMethod(
        bridge_.data(),
        [bridge = bridge_] {
            if (!bridge) {
                return;
            }
            bridge->setIsRunning(false);
            if (bridge->onExit) {
                bridge->onExit();
            }
        },
        Qt::QueuedConnection);
}

} // namespace korvane
