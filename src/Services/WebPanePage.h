#pragma once

#include "Services/FileReadScope.h"

#include <QList>
#include <QPointer>
#include <QWebEnginePage>

#include <functional>

namespace korvane {

// Answers what a page asks of the window it is shown in.
class WebPageUIDelegate {
public:
    virtual void pageAlert(const QString &message) = 0;
    virtual bool pageConfirm(const QString &message) = 0;
    // The page asked for a line of text; it gets none.
    virtual void pagePrompt(const QString &message) = 0;
    // The page opened a window (a script, a link aimed at a new window).
    virtual void pageOpensWindow(const QUrl &url) = 0;
    // The page tried to show a local file outside its site's folder and was
    // stopped.
    virtual void pageNavigationRefused(const QUrl &url) = 0;

protected:
    ~WebPageUIDelegate() = default;
};

// The page of a web pane. Its dialogs and new windows go to its delegate;
// without one an alert is dropped, a confirmation answered "no" and a new
// window not opened. Text prompts get no answer (the delegate only hears of
// them), and no second page is ever made: the delegate decides what becomes
// of a new window's address.
//
// A page showing local files keeps to its site's folder: what the page
// itself opens (links, scripts, frames) outside it is refused; what the pane
// loads (a typed address), history and reloads are not.
//
// A dialog waits for its answer inside the engine's call that asked for it,
// while the application goes on around it: the page (and the view it lives
// in) must outlast that call, so whatever would end them waits for
// afterDialogsReturn().
class WebPanePage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit WebPanePage(QObject *parent = nullptr);
    ~WebPanePage() override;

    void setUIDelegate(WebPageUIDelegate *delegate) { delegate_ = delegate; }

    // The folder this page's file requests are kept inside.
    FileReadScope &fileReadScope() { return fileReadScope_; }

    // The engine is inside a call of this page that waits for a dialog's
    // answer.
    bool dialogWaiting() const { return dialogCalls_ > 0; }
    // Runs `action` (while `context` lives) on a later turn of the event
    // loop, once every dialog call of this page has returned to the engine:
    // the page may then go. Queued at once when none is under way.
    void afterDialogsReturn(QObject *context, std::function<void()> action);

    // The script errors of the document shown: the console messages at
    // error level (uncaught errors and unhandled rejections among them)
    // since its navigation started. Counted here, where the page can add to
    // the count but never lower it.
    qint64 scriptErrors() const { return scriptErrors_; }

protected:
    void javaScriptAlert(const QUrl &securityOrigin, const QString &message) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &message) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &message, const QString &defaultValue,
                          QString *result) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    // Counts the calls under way for as long as one lives.
    class DialogCall;

    struct Pending {
        QPointer<QObject> context;
        std::function<void()> action;
    };
    void queue(QList<Pending> pending);

    FileReadScope fileReadScope_;
    int dialogCalls_ = 0;
    QList<Pending> afterDialogs_;
    WebPageUIDelegate *delegate_ = nullptr;
    qint64 scriptErrors_ = 0;
};

} // namespace korvane
