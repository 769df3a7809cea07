#include "Models/WebPaneModel.h"

#include "Models/AssignIfChanged.h"
#include "Services/FileReadScope.h"
#include "Services/GoalEngine.h"
#include "Services/PageDialogPresenter.h"
#include "Services/Text.h"
#include "Services/TildeExpansion.h"
#include "Services/WebEngineStartup.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <utility>

namespace korvane {

namespace {

// The engine has no request timeout of its own: like a request's, ours
// counts from the last sign of progress.
constexpr std::chrono::milliseconds kLoadTimeout = std::chrono::seconds(60);
constexpr int kMaxDialogCharacters = 2000;

} // namespace

WebPaneModel::WebPaneModel(QObject *parent)
    : QObject(parent), engine_(std::make_unique<GoalEngine>(QStringLiteral("Web"))), dialogs_(paneModalPageDialogs()) {
    loadTimer_.setSingleShot(true);
    loadTimer_.setInterval(kLoadTimeout);
    connect(&loadTimer_, &QTimer::timeout, this, &WebPaneModel::loadTimedOut);
}

WebPaneModel::~WebPaneModel() {
    if (page_) {
        page_->setUIDelegate(nullptr);
        disconnect(page_, nullptr, this, nullptr);
    }
    endPageDialogsOver(webView_);
    if (page_ && page_->dialogWaiting()) {
        // The engine is still inside the page's call that asked: the view,
        // and the page with it, go once that has returned, and meanwhile
        // belong to no card that could take them along.
        QWebEngineView *view = webView_;
        view->hide();
        view->setParent(nullptr);
        page_->afterDialogsReturn(view, [view] { view->deleteLater(); });
    } else {
        delete webView_.data();
    }
}

// --- published state ---

void WebPaneModel::setUrlString(const QString &text) {
    assignIfChanged(this, urlString_, text, &WebPaneModel::urlStringChanged);
}

void WebPaneModel::setPrompt(const QString &prompt) {
    assignIfChanged(this, prompt_, prompt, &WebPaneModel::promptChanged);
}

void WebPaneModel::setWorking(bool working) {
    assignIfChanged(this, working_, working, &WebPaneModel::workingChanged);
}

void WebPaneModel::setLoadedURL(const std::optional<QUrl> &url) {
    assignIfChanged(this, loadedURL_, url, &WebPaneModel::loadedURLChanged);
}

void WebPaneModel::setIsLoading(bool loading) {
    assignIfChanged(this, isLoading_, loading, &WebPaneModel::isLoadingChanged);
}

void WebPaneModel::setCanGoBack(bool can) {
    assignIfChanged(this, canGoBack_, can, &WebPaneModel::canGoBackChanged);
}

void WebPaneModel::setCanGoForward(bool can) {
    assignIfChanged(this, canGoForward_, can, &WebPaneModel::canGoForwardChanged);
}

void WebPaneModel::setPageTitle(const QString &title) {
    assignIfChanged(this, pageTitle_, title, &WebPaneModel::pageTitleChanged);
}

void WebPaneModel::setLastError(const std::optional<QString> &error) {
    assignIfChanged(this, lastError_, error, &WebPaneModel::lastErrorChanged);
}

void WebPaneModel::setStatusLine(const QString &line) {
    assignIfChanged(this, statusLine_, line, &WebPaneModel::statusLineChanged);
}

void WebPaneModel::setProjectDir(const std::optional<QString> &folder) {
    assignIfChanged(this, projectDir_, folder, &WebPaneModel::projectDirChanged);
}

void WebPaneModel::clearUndo() {
    preEditSnapshot_.reset();
    preEditDir_.reset();
    assignIfChanged(this, canUndo_, false, &WebPaneModel::canUndoChanged);
}

void WebPaneModel::setDialogPresenter(std::shared_ptr<PageDialogPresenter> presenter) {
    dialogs_ = std::move(presenter);
}

void WebPaneModel::setLoadTimeout(std::chrono::milliseconds timeout) {
    loadTimer_.setInterval(timeout);
}

// --- the web view ---

QWebEngineView *WebPaneModel::ensureWebView() {
    if (webView_) {
        return webView_;
    }
    prepareWebEngineProcesses();
    auto *view = new QWebEngineView;
    auto *page = new WebPanePage(view);
    view->setPage(page);
    webView_ = view;
    page_ = page;
    if (!detached_) {
        listenToPage();
    }
    return view;
}

void WebPaneModel::listenToPage() {
    page_->setUIDelegate(this);
    connect(page_, &QWebEnginePage::loadingChanged, this, &WebPaneModel::loadingChanged);
    connect(page_, &QWebEnginePage::loadProgress, this, [this] {
        if (loadTimer_.isActive()) {
            loadTimer_.start();
        }
    });
}

void WebPaneModel::stopLoadingAndDetach() {
    detached_ = true;
    loadTimer_.stop();
    afterLeaving_.clear();
    if (!page_) {
        return;
    }
    page_->setUIDelegate(nullptr);
    disconnect(page_, nullptr, this, nullptr);
    endPageDialogsOver(webView_);
    if (page_->dialogWaiting()) {
        QPointer<WebPanePage> page = page_;
        page_->afterDialogsReturn(page_, [page] { page->triggerAction(QWebEnginePage::Stop); });
    } else {
        page_->triggerAction(QWebEnginePage::Stop);
    }
}

void WebPaneModel::leavePage(std::function<void(QWebEngineView &)> then) {
    if (!leaving_ && (!page_ || !page_->dialogWaiting())) {
        if (then && webView_) {
            then(*webView_);
        }
        return;
    }
    if (then) {
        afterLeaving_.append(std::move(then));
    }
    if (std::exchange(leaving_, true)) {
        return;
    }
    endPageDialogsOver(webView_);
    page_->afterDialogsReturn(this, [this] { finishLeaving(); });
}

// A page may ask again the moment it has its answer, and a page busy in its
// script never lets the next document in: the script ends with the page's
// renderer. The history stays, and the next navigation (or showing the page
// again) starts a new renderer.
void WebPaneModel::finishLeaving() {
    if (!page_ || detached_) {
        leaving_ = false;
        afterLeaving_.clear();
        return;
    }
    if (page_->dialogWaiting()) {
        page_->afterDialogsReturn(this, [this] { finishLeaving(); });
        return;
    }
    // Only a page out of sight can be put to sleep; one on screen wakes at
    // once in a new renderer, before what was asked starts from there.
    const bool visible = page_->isVisible();
    page_->setVisible(false);
    page_->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
    if (visible) {
        page_->setVisible(true);
    }
    leaving_ = false;
    for (const std::function<void(QWebEngineView &)> &then : std::exchange(afterLeaving_, {})) {
        if (webView_) {
            then(*webView_);
        }
    }
}

// --- operations ---

void WebPaneModel::go(const std::optional<QString> &text) {
    const QString typed = text::trimmedWhitespace(text.value_or(urlString_));
    if (typed.isEmpty()) {
        return;
    }
    const std::optional<QUrl> url = normalizeURL(typed);
    if (!url) {
        setLastError(QStringLiteral("Couldn't parse that address."));
        return;
    }
    setLastError(std::nullopt);
    setUrlString(url->toString(QUrl::FullyEncoded));
    clearUndo();

    ensureWebView();
    QUrl target = *url;
    // The page may read what lies in its project folder, and only that; a
    // web page reads no files at all.
    QString folder;
    if (url->isLocalFile()) {
        target = resolveFileURL(*url);
        folder = projectDirectory(target);
        setProjectDir(folder);
    } else {
        setProjectDir(std::nullopt);
    }
    leavePage([this, target, folder](QWebEngineView &) {
        page_->fileReadScope().setFolder(folder);
        page_->load(target);
    });
}

bool WebPaneModel::bindProjectDir(const QString &path) {
    const QString folder = expandTilde(path);
    if (!QFileInfo(folder).isDir()) {
        setStatusLine(QStringLiteral("That folder doesn't exist."));
        return false;
    }
    setProjectDir(folder);
    setStatusLine(QStringLiteral("Editing source in ") + QFileInfo(QDir::cleanPath(folder)).fileName());
    return true;
}

bool WebPaneModel::isLocalServer() const {
    if (!loadedURL_) {
        return false;
    }
    return isLocalHost(loadedURL_->host());
}

// --- navigation ---

void WebPaneModel::loadingChanged(const QWebEngineLoadingInfo &info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        ++navigationSerial_;
        setIsLoading(true);
        setLastError(std::nullopt);
        loadTimer_.start();
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        navigationFinished();
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // A server that answers with an error status still sends the page
        // to show: that load has finished.
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            navigationFinished();
        } else {
            navigationFailed({true, info.errorCode(), info.errorString()});
        }
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        navigationFailed({true, -3, info.errorString()});
        break;
    }
}

void WebPaneModel::navigationFinished() {
    loadTimer_.stop();
    setIsLoading(false);
    const QUrl url = page_->url();
    setLoadedURL(url.isEmpty() ? std::nullopt : std::optional<QUrl>(url));
    readPageTitle();
    setCanGoBack(page_->history()->canGoBack());
    setCanGoForward(page_->history()->canGoForward());
    if (!url.isEmpty()) {
        setUrlString(url.toString(QUrl::FullyEncoded));
    }
    emit loadEnded(true);
}

void WebPaneModel::navigationFailed(const NavigationError &error) {
    loadTimer_.stop();
    setIsLoading(false);
    if (const std::optional<QString> sentence = friendlyNavigationError(error)) {
        setLastError(sentence);
        emit loadEnded(false);
    }
}

void WebPaneModel::loadTimedOut() {
    if (!page_) {
        return;
    }
    page_->triggerAction(QWebEnginePage::Stop);
    navigationFailed({true, -7, QString()});
}

// The engine's title falls back on the address when the page has none;
// the pane shows only a title the page gave itself. Read apart from the
// page's scripts, which cannot change what this answers.
void WebPaneModel::readPageTitle() {
    const quint64 serial = navigationSerial_;
    QPointer<WebPaneModel> self(this);
    page_->runJavaScript(QStringLiteral("document.title"), QWebEngineScript::ApplicationWorld,
                         [self, serial](const QVariant &title) {
                             if (self && !self->detached_ && self->navigationSerial_ == serial) {
                                 self->setPageTitle(title.toString());
                             }
                         });
}

// --- the page's dialogs and windows ---

// A dialog may wait for its answer while the rest of the application goes
// on, and that may close this pane: nothing of it is touched after the
// presenter returns unless it is still there, and the presenter is kept
// alive by a copy. While the page is being left, it is answered at once.

// A page that asks has its document in place, before its load may have
// finished: its history is current, and Back leads away from the dialog.
void WebPaneModel::dialogOpened() {
    if (page_) {
        setCanGoBack(page_->history()->canGoBack());
        setCanGoForward(page_->history()->canGoForward());
    }
    if (dialogsWaiting_++ == 0) {
        emit dialogWaitingChanged();
    }
}

void WebPaneModel::dialogClosed() {
    if (--dialogsWaiting_ == 0) {
        emit dialogWaitingChanged();
    }
}

void WebPaneModel::pageAlert(const QString &message) {
    const std::shared_ptr<PageDialogPresenter> dialogs = dialogs_;
    if (!dialogs || leaving_) {
        return;
    }
    const QString title = pageTitle_.isEmpty() ? QStringLiteral("Page message") : pageTitle_;
    const QPointer<WebPaneModel> self(this);
    dialogOpened();
    dialogs->showAlert(webView_, title, text::prefixCharacters(message, kMaxDialogCharacters));
    if (self) {
        self->dialogClosed();
    }
}

bool WebPaneModel::pageConfirm(const QString &message) {
    const std::shared_ptr<PageDialogPresenter> dialogs = dialogs_;
    if (!dialogs || leaving_) {
        return false;
    }
    const QString title = pageTitle_.isEmpty() ? QStringLiteral("Confirm") : pageTitle_;
    const QPointer<WebPaneModel> self(this);
    dialogOpened();
    const bool answer = dialogs->askToConfirm(webView_, title, text::prefixCharacters(message, kMaxDialogCharacters));
    if (self) {
        self->dialogClosed();
    }
    return answer;
}

void WebPaneModel::pagePrompt(const QString &message) {
    if (const std::shared_ptr<PageDialogPresenter> dialogs = dialogs_) {
        dialogs->notePrompt(text::prefixCharacters(message, kMaxDialogCharacters));
    }
}

void WebPaneModel::pageOpensWindow(const QUrl &url) {
    // A page may ask for any address: it gets only what typing it would,
    // and a local site's page only files of its own folder.
    if (dangerousSchemes.contains(url.scheme().toLower()) || !isLoadableWebURL(url)) {
        return;
    }
    if (url.isLocalFile() && !FileReadScope::allows(page_->fileReadScope().folder(), url)) {
        pageNavigationRefused(url);
        return;
    }
    page_->load(url);
}

void WebPaneModel::pageNavigationRefused(const QUrl &url) {
    Q_UNUSED(url);
    setStatusLine(QStringLiteral("The page tried to open a file outside its site's folder; it stays closed."));
}

} // namespace korvane
