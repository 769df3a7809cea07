#pragma once

#include "Services/WebPanePage.h"
#include "Services/WebProjectSnapshot.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebEngineLoadingInfo;

namespace korvane {

class GoalEngine;
class PageDialogPresenter;

// The embedded web pane of a session (or of the finished-site self-test). It
// turns what the user types into an address bar into an address and loads
// it, mirrors the web view's navigation state, turns a failed load into one
// sentence, answers the page's alerts, confirmations and new windows, knows
// the local folder that holds the source of the page shown, and looks into
// the page through small scripts (render check, page summary).
//
// The web view is made only when the pane is first shown or asked to load,
// so that a session that never browses starts no browser engine.
class WebPaneModel : public QObject, private WebPageUIDelegate {
    Q_OBJECT
    Q_PROPERTY(QString urlString READ urlString WRITE setUrlString NOTIFY urlStringChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY canGoBackChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY canGoForwardChanged)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY pageTitleChanged)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY promptChanged)
    Q_PROPERTY(bool working READ working WRITE setWorking NOTIFY workingChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusLineChanged)
    Q_PROPERTY(QString lastSummary READ lastSummary NOTIFY lastSummaryChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool dialogWaiting READ dialogWaiting NOTIFY dialogWaitingChanged)
public:
    // The verdict of one render probe.
    struct RenderHealth {
        enum class Kind {
            scriptError, // renders, with `scriptErrors` (at least 1) errors counted
            ok,          // renders, no error counted
            blank,       // no text, and a body under 4 pixels high or without width
            unknown,     // the page could not be examined
        };
        Kind kind = Kind::unknown;
        qint64 scriptErrors = 0;

        static RenderHealth scriptError(qint64 count) { return {Kind::scriptError, count}; }
        static RenderHealth ok() { return {Kind::ok, 0}; }
        static RenderHealth blank() { return {Kind::blank, 0}; }
        static RenderHealth unknown() { return {Kind::unknown, 0}; }
        bool operator==(const RenderHealth &) const = default;
    };

    // Why a load failed, as the browser engine tells it.
    struct NavigationError {
        // The engine's network error codes (negative), or another kind of
        // failure whose code means nothing here.
        bool networkError = true;
        int code = 0;
        QString description;
    };

    // Addresses with these schemes are never loaded.
    static const QStringList dangerousSchemes;

    explicit WebPaneModel(QObject *parent = nullptr);
    ~WebPaneModel() override;

    // --- published state ---

    // The address bar's text.
    QString urlString() const { return urlString_; }
    void setUrlString(const QString &text);
    // The page's address after the last finished load.
    const std::optional<QUrl> &loadedURL() const { return loadedURL_; }
    bool isLoading() const { return isLoading_; }
    bool canGoBack() const { return canGoBack_; }
    bool canGoForward() const { return canGoForward_; }
    // The page's own title after the last finished load; empty without one.
    QString pageTitle() const { return pageTitle_; }
    // The sentence for an address that did not parse or a load that failed.
    const std::optional<QString> &lastError() const { return lastError_; }
    // The edit request typed into the pane's prompt bar.
    QString prompt() const { return prompt_; }
    void setPrompt(const QString &prompt);
    // A prompt-driven edit of the site is under way.
    bool working() const { return working_; }
    void setWorking(bool working);
    // One line of status: folder binding, render checks, edits.
    QString statusLine() const { return statusLine_; }
    QString lastSummary() const { return lastSummary_; }
    // The folder that holds the source of the page shown.
    const std::optional<QString> &projectDir() const { return projectDir_; }
    bool canUndo() const { return canUndo_; }
    // One of the page's alerts or confirmations waits for the user.
    bool dialogWaiting() const { return dialogsWaiting_ > 0; }

    // The engine of the pane's site edits, logged under "Web".
    GoalEngine &engine() const { return *engine_; }

    // Advancing it makes the pane drop the results of work started before.
    qint64 generation() const { return generation_; }
    void advanceGeneration() { ++generation_; }

    // --- the web view ---

    // The web view, or null while the pane was never shown nor asked to load.
    QWebEngineView *webView() const { return webView_; }
    // The web view, made (and the browser engine started) on the first call.
    QWebEngineView *ensureWebView();

    // --- operations ---

    // Loads what `text` (or, without one, the address bar's text) names:
    // blank text does nothing, text that names no loadable address sets
    // lastError and changes nothing else.
    void go(const std::optional<QString> &text = std::nullopt);
    // Binds the pane to the source folder of a page served by a local
    // server; false (and a status line saying so) when it is no folder.
    bool bindProjectDir(const QString &path);
    // The loaded page comes from this machine's own server.
    bool isLocalServer() const;

    // Probes the page shown: answers exactly once, `unknown` when the page
    // cannot be examined. No time limit of its own.
    QFuture<RenderHealth> checkRenderHealth();
    // Tests the page shown and reports the verdict in statusLine. Nothing
    // before the first finished load or while an edit runs.
    void runRenderCheck();
    // The page summary's JSON text, or the empty text when the page gave
    // none. Answers exactly once.
    QFuture<QString> domSummary();

    // Has the agent edit the bound folder as `prompt` asks, keeping a copy of
    // its text sources for one level of undo; reports in statusLine.
    void improveWithPrompt();
    // Writes the copy taken before the last successful edit back, deletes
    // the text files that edit added, and reloads.
    void undoLastImprove();

    // Closing the owning session: answers a waiting dialog ("Cancel"),
    // stops any load and stops listening to the page (its loads, dialogs and
    // windows), so that nothing arriving later changes the pane.
    void stopLoadingAndDetach();

    // Leaves the page shown, then runs `then` on the web view (if any). A
    // page whose dialog waits is left first: the dialog is answered
    // ("Cancel"), any the page raises meanwhile are answered at once, and
    // once the engine has its answer the page's script is ended (its
    // history stays); only then does `then` run. Without a waiting dialog
    // `then` runs at once.
    void leavePage(std::function<void(QWebEngineView &)> then = {});

    // How the page's alerts and confirmations are shown.
    void setDialogPresenter(std::shared_ptr<PageDialogPresenter> presenter);
    // How long a load may go without progress before it is stopped as
    // timed out.
    void setLoadTimeout(std::chrono::milliseconds timeout);

    // --- address handling ---

    // The address typed text names, or none: blank, longer than 4,096
    // characters, holding a control or format character, a refused scheme,
    // or no host or path to load.
    static std::optional<QUrl> normalizeURL(const QString &text);
    // "host:port", optionally followed by a path.
    static bool isHostColonPort(const QString &text);
    // An http(s) address with a host, or a file address with a path other
    // than the root.
    static bool isLoadableWebURL(const QUrl &url);
    // A folder holding "index.html" resolves to that file.
    static QUrl resolveFileURL(const QUrl &url);
    // The folder a file address belongs to: itself when it is a folder, else
    // its containing folder.
    static QString projectDirectory(const QUrl &url);
    // This machine's own server: "localhost", "127.0.0.1" or "0.0.0.0".
    static bool isLocalHost(const QString &host);
    // The sentence shown for a failed load; none for a cancelled one.
    static std::optional<QString> friendlyNavigationError(const NavigationError &error);

    // --- render verdicts ---

    static RenderHealth classifyRender(qint64 height, qint64 width, qint64 textLen, qint64 errorCount);
    // The verdict of one probe answer: `unknown` unless it is the text of a
    // JSON object whose every member is a whole number.
    static RenderHealth renderHealthFromProbe(const QVariant &answer);
    // The status line reporting a verdict.
    static QString renderVerdictLine(const RenderHealth &health);

signals:
    void urlStringChanged();
    void loadedURLChanged();
    void isLoadingChanged();
    void canGoBackChanged();
    void canGoForwardChanged();
    void pageTitleChanged();
    void lastErrorChanged();
    void promptChanged();
    void workingChanged();
    void statusLineChanged();
    void lastSummaryChanged();
    void projectDirChanged();
    void canUndoChanged();
    void dialogWaitingChanged();
    // A load ended: with the page shown (true) or failed with lastError set
    // (false). A load cancelled, as by a newer one, reports nothing.
    void loadEnded(bool succeeded);

private:
    friend struct WebPaneModelTestAccess;

    // The page's script errors since its document's navigation started.
    qint64 scriptErrorCount() const;

    // WebPageUIDelegate
    void pageAlert(const QString &message) override;
    bool pageConfirm(const QString &message) override;
    void pagePrompt(const QString &message) override;
    void pageOpensWindow(const QUrl &url) override;
    void pageNavigationRefused(const QUrl &url) override;
    // Around a dialog shown to the user.
    void dialogOpened();
    void dialogClosed();
    void finishLeaving();

    void listenToPage();
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void navigationFinished();
    void navigationFailed(const NavigationError &error);
    void loadTimedOut();
    void readPageTitle();

    void setLoadedURL(const std::optional<QUrl> &url);
    void setIsLoading(bool loading);
    void setCanGoBack(bool can);
    void setCanGoForward(bool can);
    void setPageTitle(const QString &title);
    void setLastError(const std::optional<QString> &error);
    void setStatusLine(const QString &line);
    void setProjectDir(const std::optional<QString> &folder);
    // Forgets the undo of the last edit.
    void clearUndo();
    // Reports, a moment after an edit's reload, whether the page renders.
    void scheduleRenderCheck();
    // The verdict on the page of the edit `started`, once its scripts had their time.
    void checkRenderAfterScriptsRan(qint64 started);
    void editFinished(const std::optional<QString> &answer, std::optional<WebProjectSnapshot> snapshot,
                      const QString &folder);

    QString urlString_;
    std::optional<QUrl> loadedURL_;
    bool isLoading_ = false;
    bool canGoBack_ = false;
    bool canGoForward_ = false;
    QString pageTitle_;
    std::optional<QString> lastError_;
    QString prompt_;
    bool working_ = false;
    QString statusLine_;
    QString lastSummary_;
    std::optional<QString> projectDir_;
    std::unique_ptr<GoalEngine> engine_;
    qint64 generation_ = 0;
    std::optional<WebProjectSnapshot> preEditSnapshot_;
    std::optional<QString> preEditDir_;
    // How the copy before an edit is taken (off the main thread).
    std::function<std::optional<WebProjectSnapshot>(const QString &)> captureSnapshot_ = WebProjectSnapshot::capture;
    bool canUndo_ = false;

    QPointer<QWebEngineView> webView_;
    QPointer<WebPanePage> page_;
    std::shared_ptr<PageDialogPresenter> dialogs_;
    // Stops a load that makes no progress for this long.
    QTimer loadTimer_;
    // Counts navigation starts: an answer about an older page is dropped.
    quint64 navigationSerial_ = 0;
    // The owning session closed: nothing from the page reaches the pane.
    bool detached_ = false;
    int dialogsWaiting_ = 0;
    // The page is being left: its dialogs are answered at once, and what
    // was asked waits in afterLeaving_ until its script has ended.
    bool leaving_ = false;
    QList<std::function<void(QWebEngineView &)>> afterLeaving_;
};

} // namespace korvane
