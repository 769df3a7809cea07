#pragma once

#include <QMutex>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

namespace korvane {

// What a local file page may read besides itself. The browser engine lets a
// file page read any file; the pane narrows that to the folder it opened the
// page from: file requests of the page (styles, scripts, images, frames,
// script fetches) outside that folder are refused. Navigations of the main
// frame are not touched.
class FileReadScope : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit FileReadScope(QObject *parent = nullptr);

    // The folder file pages may read below; none: no file reads at all.
    void setFolder(const QString &folder);
    QString folder() const;

    // Whether `url`, a file request, names a file inside `folder` once both
    // are resolved (links followed, "." and ".." removed). A file that does
    // not exist is outside every folder.
    static bool allows(const QString &folder, const QUrl &url);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    // The engine may ask from another thread than the one that sets it.
    mutable QMutex mutex_;
    QString folder_;
};

} // namespace korvane
