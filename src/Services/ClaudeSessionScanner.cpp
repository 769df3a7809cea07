#include "Services/ClaudeSessionScanner.h"

#include "Services/JsonSupport.h"

#include <QDir>

namespace korvane {

QString ClaudeSessionScanner::transcriptRoot() {
    return QDir::homePath() + QStringLiteral("/.claude/projects");
}

QString ClaudeSessionScanner::projectKey(QStringView workingDirectory) {
    QString key = workingDirectory.toString();
    key.replace(u'/', u'-');
    key.replace(u'.', u'-');
    return key;
}

bool ClaudeSessionScanner::isSessionID(QStringView text) {
    return json::parseUuid(text).has_value();
}

} // namespace korvane
