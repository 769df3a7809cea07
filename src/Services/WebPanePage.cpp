#include "Services/WebPanePage.h"

#include <QWebEngineNewWindowRequest>

namespace korvane {

WebPanePage::WebPanePage(QObject *parent) : QWebEnginePage(parent) {
    setUrlRequestInterceptor(&fileReadScope_);
    connect(this, &QWebEnginePage::loadStarted, this, [this] { scriptErrors_ = 0; });
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        const QUrl url = request.requestedUrl();
        if (delegate_ != nullptr && !url.isEmpty() && url != QUrl(QStringLiteral("about:blank"))) {
            delegate_->pageOpensWindow(url);
        }
    });
}

WebPanePage::~WebPanePage() {
    // The scope is a member: the engine must stop asking it before it goes.
    setUrlRequestInterceptor(nullptr);
}

void WebPanePage::javaScriptAlert(const QUrl &, const QString &message) {
    if (delegate_ != nullptr) {
        delegate_->pageAlert(message);
    }
}

bool WebPanePage::javaScriptConfirm(const QUrl &, const QString &message) {
    return delegate_ != nullptr && delegate_->pageConfirm(message);
}

bool WebPanePage::javaScriptPrompt(const QUrl &, const QString &message, const QString &, QString *) {
    if (delegate_ != nullptr) {
        delegate_->pagePrompt(message);
    }
    return false;
}

QWebEnginePage *WebPanePage::createWindow(WebWindowType) {
    return nullptr;
}

void WebPanePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                           const QString &sourceID) {
    if (level == ErrorMessageLevel) {
        ++scriptErrors_;
    }
    QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

} // namespace korvane
