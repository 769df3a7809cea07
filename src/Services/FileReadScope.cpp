/*
 * Blocks local file requests other than main-frame ones when their resolved path lies outside the
 * folder, which is copied under the mutex so that path lookups run unlocked.
 */
#include "Services/FileReadScope.h"

#include <QFileInfo>
#include <QMutexLocker>

namespace korvane {

FileReadScope::FileReadScope(QObject *parent) : QWebEngineUrlRequestInterceptor(parent) {}

void FileReadScope::setFolder(const QString &folder) {
    const QMutexLocker lock(&mutex_);
    folder_ = folder;
}

QString FileReadScope::folder() const {
    const QMutexLocker lock(&mutex_);
    return folder_;
}

bool FileReadScope::allows(const QString &folder, const QUrl &url) {
    if (folder.isEmpty() || !url.isLocalFile()) {
        return false;
    }
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
    // An unresolved root would otherwise yield the prefix "/", which every absolute Unix path
    // starts with.
    if (root.isEmpty() || file.isEmpty()) {
        return false;
    }
    // The closing slash keeps siblings out: "/a/site2/x" starts with "/a/site" but not with
    // "/a/site/".
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return file == root || file.startsWith(prefix);
}

void FileReadScope::interceptRequest(QWebEngineUrlRequestInfo &info) {
    // The check refuses every URL that is not a local file, so web requests must leave before it.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame || !info.requestUrl().isLocalFile()) {
        return;
    }
    if (!allows(folder(), info.requestUrl())) {
        info.block(true);
    }
}

} // namespace korvane
