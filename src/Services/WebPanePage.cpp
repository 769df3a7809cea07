/*
 * Passes the engine's callbacks for a page to the delegate and holds back work that could end the
 * page while a dialog is open. Alerts and confirmations each hold a DialogCall; actions given to
 * afterDialogsReturn() gather in afterDialogs_ until the last one is destroyed, then go to the
 * event loop. Navigation is checked against the folder of fileReadScope_, which is also the
 * request interceptor.
 */
#include "Services/WebPanePage.h"

#include <QMetaObject>
#include <QWebEngineNewWindowRequest>

#include <utility>

namespace korvane {

class WebPanePage::DialogCall {
public:
    explicit DialogCall(WebPanePage &page) : page_(page) { ++page_.dialogCalls_; }
    ~DialogCall() {
        if (--page_.dialogCalls_ == 0) {
            // Calls can nest, as the application runs on during a dialog: with two open the count
            // goes 2, 1, 0, and only the last return queues. The exchange empties the list, so no
            // action is queued twice.
            page_.queue(std::exchange(page_.afterDialogs_, {}));
        }
    }
    DialogCall(const DialogCall &) = delete;
    DialogCall &operator=(const DialogCall &) = delete;

private:
    WebPanePage &page_;
};

WebPanePage::WebPanePage(QObject *parent) : QWebEnginePage(parent) {
    setUrlRequestInterceptor(&fileReadScope_);
    connect(this, &QWebEnginePage::loadStarted, this, [this] { scriptErrors_ = 0; });
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        const QUrl url = request.requestedUrl();
        // A script may open a window with no address yet; there is then nothing to hand over.
        if (delegate_ != nullptr && !url.isEmpty() && url != QUrl(QStringLiteral("about:blank"))) {
            delegate_->pageOpensWindow(url);
        }
    });
}

WebPanePage::~WebPanePage() {
    // The scope is a member: the engine must stop asking it before it goes.
    setUrlRequestInterceptor(nullptr);
}

void WebPanePage::afterDialogsReturn(QObject *context, std::function<void()> action) {
    if (dialogWaiting()) {
        afterDialogs_.append({context, std::move(action)});
    } else {
        queue({{context, std::move(action)}});
    }
}

// Queued, never run here: the engine's call that asked is still on the stack.
void WebPanePage::queue(QList<Pending> pending) {
    for (Pending &each : pending) {
        // The context may have died while its action waited. Being the receiver too, it also
        // cancels the queued call if it dies before its turn.
        if (each.context) {
            QMetaObject::invokeMethod(each.context, std::move(each.action), Qt::QueuedConnection);
        }
    }
}

void WebPanePage::javaScriptAlert(const QUrl &, const QString &message) {
    const DialogCall call(*this);
    if (delegate_ != nullptr) {
        delegate_->pageAlert(message);
    }
}

bool WebPanePage::javaScriptConfirm(const QUrl &, const QString &message) {
    const DialogCall call(*this);
    return delegate_ != nullptr && delegate_->pageConfirm(message);
}

bool WebPanePage::javaScriptPrompt(const QUrl &, const QString &message, const QString &, QString *) {
    if (delegate_ != nullptr) {
        delegate_->pagePrompt(message);
    }
    // False reports the prompt as cancelled, so the result string stays untouched.
    return false;
}

QWebEnginePage *WebPanePage::createWindow(WebWindowType) {
    return nullptr;
}

bool WebPanePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) {
    // Frames are kept to the folder by the file scope; the pane's own loads,
    // the history and reloads go where the user sent them.
    const bool pageStarted =
        type != NavigationTypeTyped && type != NavigationTypeBackForward && type != NavigationTypeReload;
    // A clicked link to a file outside the folder stops here; reloading that same file passes.
    if (isMainFrame && pageStarted && url.isLocalFile() && !FileReadScope::allows(fileReadScope_.folder(), url)) {
        if (delegate_ != nullptr) {
            delegate_->pageNavigationRefused(url);
        }
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void WebPanePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                           const QString &sourceID) {
    if (level == ErrorMessageLevel) {
        ++scriptErrors_;
    }
    QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

} // namespace korvane
