#pragma once

#include "Services/FileReadScope.h"

#include <QWebEnginePage>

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

protected:
    ~WebPageUIDelegate() = default;
};

// The page of a web pane. Its dialogs and new windows go to its delegate;
// without one an alert is dropped, a confirmation answered "no" and a new
// window not opened. Text prompts get no answer (the delegate only hears of
// them), and no second page is ever made: the delegate decides what becomes
// of a new window's address.
class WebPanePage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit WebPanePage(QObject *parent = nullptr);
    ~WebPanePage() override;

    void setUIDelegate(WebPageUIDelegate *delegate) { delegate_ = delegate; }

    // The folder this page's file requests are kept inside.
    FileReadScope &fileReadScope() { return fileReadScope_; }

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
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    FileReadScope fileReadScope_;
    WebPageUIDelegate *delegate_ = nullptr;
    qint64 scriptErrors_ = 0;
};

} // namespace korvane
