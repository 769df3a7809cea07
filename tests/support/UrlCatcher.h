#pragma once
// Stands in for the desktop's browser: while it lives, every http and https
// address the application opens lands in `opened` instead.
#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace korvane::test {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() {
        for (const char *scheme : {"http", "https"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
    }
    ~UrlCatcher() override {
        for (const char *scheme : {"http", "https"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace korvane::test
