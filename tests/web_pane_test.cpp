// The web pane over the real browser engine, on an X server of the test
// program's own: pages from temporary folders and from a server of the
// test's own on 127.0.0.1, shown in a sized view (a view without width
// reads as blank).
#include "Models/AppMode.h"
#include "Models/SessionStore.h"
#include "Models/SplitLayout.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Models/WebPaneModel.h"
#include "Services/ClaudeRunner.h"
#include "Services/HistoryService.h"
#include "Services/PageDialogPresenter.h"
#include "Services/Preferences.h"
#include "Services/ProcFS.h"
#include "Services/SystemAppearance.h"
#include "Views/AppMenus.h"
#include "Views/AppScene.h"
#include "Views/IBeamTerminalView.h"
#include "Views/MainWindow.h"
#include "Views/PlainSymbolButton.h"
#include "Views/TerminalArea.h"
#include "Views/TerminalCard.h"
#include "Views/WebPaneView.h"
#include "support/AddressSanitized.h"
#include "support/FakeAgentTools.h"
#include "support/HubHome.h"
#include "support/LocalHttpServer.h"
#include "support/PrivateSessionBus.h"
#include "support/PrivateWindowManager.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"
#include "support/WebPaneModelTestAccess.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <functional>
#include <memory>
#include <optional>
#include <string>

using namespace korvane;
using Health = WebPaneModel::RenderHealth;
using korvane::test::HttpRequest;
using korvane::test::HttpResponse;
using korvane::test::LocalHttpServer;
using korvane::test::waitUntil;

#if defined(KORVANE_ADDRESS_SANITIZED)
// The browser engine's GPU and network modules are unloaded before the leak
// check at exit, so what they keep can't be told apart from our own: this
// program, the only one that runs the engine, is checked for everything but
// leaks.
extern "C" int __lsan_is_turned_off() {
    // LeakSanitizer calls this hook when the program ends, and a non-zero answer skips the leak
    // report. The other AddressSanitizer checks, such as use after free, run as before.
    return 1;
}
#endif

namespace {

// The engine's first start on a busy two-core machine takes a while.
constexpr int kLoadMs = 30000;

// The program's session bus. Without one, the first window shown (its
// accessibility bridge) has libdbus start a bus by running dbus-launch, which
// grabs the X server and forks a daemon while the main thread waits for it
// with no deadline, in the middle of the browser engine's start.
class WebPaneSessionBus : public ::testing::Environment {
public:
    // Googletest runs this before the first test, so the variable is in place before a window is
    // shown. It has to be set in this process's own environment, because that is where libdbus
    // looks for the session bus. A bus that did not start ends SetUp at the assertion, before the
    // address is exported.
    void SetUp() override {
        bus_ = std::make_unique<test::PrivateSessionBus>();
        ASSERT_TRUE(bus_->isRunning()) << bus_->problem().toStdString();
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().toUtf8());
    }
    // Drops the bus once the last test has run, rather than leaving it to static destruction at
    // exit.
    void TearDown() override { bus_.reset(); }

private:
    std::unique_ptr<test::PrivateSessionBus> bus_;
};
// Registered by a static initialiser, so it is known before the tests start. Googletest takes
// ownership of the object and deletes it itself. The pointer exists just to have something to
// initialise, hence the maybe_unused.
[[maybe_unused]] const ::testing::Environment *const webPaneSessionBus =
    ::testing::AddGlobalTestEnvironment(new WebPaneSessionBus);

// Stands where the real dialogs would be: it answers at once from confirmAnswer and opens nothing,
// so a page's alert or confirm returns without user input. Tests read back kind, title and text
// from `shown`, in the order the page asked.
class RecordingDialogs : public PageDialogPresenter {
public:
    struct Shown {
        QString kind;
        QString title;
        QString message;
    };

    void showAlert(QWidget *, const QString &title, const QString &message) override {
        shown.append({QStringLiteral("alert"), title, message});
    }
    bool askToConfirm(QWidget *, const QString &title, const QString &message) override {
        shown.append({QStringLiteral("confirm"), title, message});
        return confirmAnswer;
    }

    QList<Shown> shown;
    // False is the answer of a Cancel click, so a test that wants OK has to set this before the
    // page asks.
    bool confirmAnswer = false;
};

// Accepts connections and never answers them.
class SilentServer {
public:
    SilentServer() {
        // Port 0 lets the system pick a free port, so parallel runs don't collide. The port is
        // known only after listen, which is why address() asks the server for it.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // drained in a loop. The sockets stay children of server_ and are deleted with it;
            // held_ does not own them.
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                held_.append(socket);
            }
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()); }

private:
    QTcpServer server_;
    QList<QTcpSocket *> held_;
};

// The charset is stated in the header so that the engine does not have to guess the encoding. A
// status other than 200 still carries the page as its body, which the 404 case of the history test
// relies on.
HttpResponse htmlPage(const QByteArray &html, int status = 200) {
    HttpResponse response{status, html};
    response.contentType = "text/html; charset=utf-8";
    return response;
}

bool hasBrowserEngineChild() {
    for (const pid_t child : procfs::childrenOf(::getpid())) {
        // A child whose command line can't be read, or is empty, is passed over rather than
        // counted. For a zygote the first string may be "/usr/lib/QtWebEngineProcess
        // --type=zygote"; cutting at the first space and taking the file name leaves
        // "QtWebEngineProcess". An ordinary command line without a space in its first string
        // passes through the cut unchanged.
        const std::optional<QStringList> command = procfs::commandLine(child);
        // The engine's zygotes rewrite their command line as one string, the
        // arguments joined by spaces: the program is its first word.
        if (command && !command->isEmpty() &&
            QFileInfo(command->first().section(QLatin1Char(' '), 0, 0)).fileName() == "QtWebEngineProcess") {
            return true;
        }
    }
    return false;
}

// Runs `script` in the page's main world and waits for its answer.
QVariant evaluate(QWebEngineView *view, const QString &script) {
    // The script's answer comes back from the engine through the event loop, so the function has
    // to keep events running until the callback sets `answered`. The flag is separate from the
    // value because a script may well answer null, as prompt() does in the dialog test. On a
    // timeout the expectation fails, naming the script, and an invalid QVariant is returned.
    QVariant answer;
    bool answered = false;
    view->page()->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant &value) {
        answer = value;
        answered = true;
    });
    EXPECT_TRUE(waitUntil([&] { return answered; }, kLoadMs)) << script.toStdString();
    return answer;
}

// Gives each test a new folder, a recording presenter and a pane whose view already exists and is
// shown. The helpers below drive that pane; the ones taking a model also serve tests that build a
// pane of their own.
class WebPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so on another platform the
        // tests stop here with this message instead of failing one by one further on.
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "the test list runs this program on an Xvfb";
        ASSERT_TRUE(root.isValid());
        pane.setDialogPresenter(dialogs);
        showSized(pane);
    }

    // Creates the view if need be and gives it a real size, since a render verdict depends on
    // measured boxes. Static, so that it also serves panes owned by a session or local to a test.
    static void showSized(WebPaneModel &model) {
        QWebEngineView *view = model.ensureWebView();
        view->resize(800, 600);
        view->show();
    }

    QString writePage(const QString &relativePath, const QByteArray &content) {
        const QString path = root.filePath(relativePath);
        // Creates the missing parent folders first, as QFile does not. The file is flushed and
        // closed by its destructor on return, so a caller can load the path straight away. The
        // returned path is inside the test's temporary folder.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(content);
        return path;
    }

    // Runs `start` and waits until the load it begins has ended, finished
    // or failed.
    bool waitForLoad(WebPaneModel &model, const std::function<void()> &start) {
        // A load that replaces a running one leaves isLoading true at its
        // start: then only its end is a change.
        const int changes = model.isLoading() ? 1 : 2;
        // The spy is attached before `start` runs, so a change signalled from inside it is counted
        // too. From idle a load gives two changes, to true and back to false; with a load already
        // running it gives one. Testing isLoading() alone would be satisfied at once, before an
        // idle pane had begun.
        QSignalSpy loading(&model, &WebPaneModel::isLoadingChanged);
        start();
        return waitUntil([&] { return loading.count() >= changes && !model.isLoading(); }, kLoadMs);
    }
    // True means that the load ended, not that it succeeded: a refused connection ends it as well.
    // Tests that care look at lastError() or the title afterwards.
    bool goAndWait(const QString &text) {
        return waitForLoad(pane, [&] { pane.go(text); });
    }
    // The title reaches the pane apart from the end of the load, so it gets a wait of its own
    // instead of a single comparison.
    bool goAndWaitForTitle(const QString &text, const QString &title) {
        return goAndWait(text) && waitUntil([&] { return pane.pageTitle() == title; }, kLoadMs);
    }

    // Probes until the verdict is `expected` (errors of the page's promises
    // are counted a moment after its load) and returns the last verdict.
    Health probeUntil(const Health &expected) {
        // Each round asks for a new verdict and waits for its future before comparing. Rounds go
        // on for up to 5 s, long enough for a rejected promise to be reported after the load. The
        // last verdict is returned even when it is not the expected one, so the caller's
        // comparison prints what the page really gave.
        Health last;
        waitUntil(
            [&] {
                QFuture<Health> answer = pane.checkRenderHealth();
                if (!waitUntil([&] { return answer.isFinished(); }, kLoadMs)) {
                    return false;
                }
                last = answer.result();
                return last == expected;
            },
            5000);
        return last;
    }

    // Members are destroyed in reverse order: the pane goes first, while the presenter it was
    // given and the folder its page came from still exist.
    QTemporaryDir root;
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    WebPaneModel pane;
};

} // namespace

namespace korvane {

// Googletest finds this by argument-dependent lookup, so it must be in the namespace of the type,
// not in the unnamed one above.
void PrintTo(const WebPaneModel::RenderHealth &health, std::ostream *out) {
    // Indexed by the numeric value of the kind, so the names must keep the order of the enum. A
    // count is printed only for script errors: three of them read "scriptError(3)", an empty page
    // just "blank".
    static const char *const names[] = {"scriptError", "ok", "blank", "unknown"};
    *out << names[static_cast<int>(health.kind)];
    if (health.kind == WebPaneModel::RenderHealth::Kind::scriptError) {
        *out << '(' << health.scriptErrors << ')';
    }
}

} // namespace korvane

// First in the program: nothing before it may have started the engine.
TEST(WebEngineStart, OnlyWithTheFirstWebPane) {
    // A plain TEST rather than the WebPaneTest fixture, whose SetUp creates a web view and would
    // start the engine before the check.
    test::HubHome home;
    std::unique_ptr<SessionStore> hub = home.launch();
    TerminalViewModel *second = hub->newSession();
    second->setMode(AppMode::goal);
    // The spare session is made in its own time, so the check below has to wait for it; looking
    // earlier would not cover what the spare starts. The processEvents call then gives work
    // already queued a chance to run.
    ASSERT_TRUE(waitUntil([&] { return hub->spare() != nullptr; }));
    QCoreApplication::processEvents();

    EXPECT_FALSE(hasBrowserEngineChild()) << "terminals, a goal session, the spare and the self-test pane "
                                             "start no browser engine";
    // The pane models exist from the start; it is their views that must still be null, as creating
    // a view is what brings the engine up.
    EXPECT_EQ(hub->selfTestWeb().webView(), nullptr);
    for (TerminalViewModel *session : hub->sessions()) {
        EXPECT_EQ(session->web().webView(), nullptr);
    }

    QTemporaryDir site;
    QFile page(site.filePath("index.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<title>First web pane</title><p>hello</p>");
    // Closing writes the buffered text to disk before the engine opens the file.
    page.close();
    // No view was made beforehand: the loop above has just shown it to be null. Going to an
    // address must therefore be enough to create one.
    hub->active()->web().go(site.path());
    EXPECT_TRUE(waitUntil(hasBrowserEngineChild, kLoadMs)) << "the first web pane starts the engine";
    EXPECT_TRUE(waitUntil([&] { return hub->active()->web().pageTitle() == "First web pane"; }, kLoadMs));
    // Ends the sessions' processes while the hub and the temporary home they use still exist.
    hub->shutdownAll();
}

TEST_F(WebPaneTest, FolderAndFileAddressesLoadAndBindTheirFolder) {
    const QString index = writePage("site/index.html", "<title>Site home</title><p>home</p>");
    // The address is a plain folder path. The pane has to find index.html in it, bind the folder
    // as its project and report the file, not the folder, as what it loaded.
    ASSERT_TRUE(goAndWaitForTitle(root.filePath("site"), "Site home")) << "a folder with index.html loads it";
    EXPECT_EQ(pane.projectDir(), root.filePath("site"));
    EXPECT_EQ(pane.loadedURL(), QUrl::fromLocalFile(index));
    EXPECT_EQ(pane.urlString(), QUrl::fromLocalFile(index).toString(QUrl::FullyEncoded));
    EXPECT_EQ(pane.lastError(), std::nullopt);
    EXPECT_FALSE(pane.isLocalServer());

    // A file binds its folder; its name may hold a space, "#", "%" and more.
    const QString odd =
        writePage(QString::fromUtf8("odd #1 100% \u00e9t\u00e9/page one.html"), "<title>Odd page</title><p>odd</p>");
    // Were the path read as URL text, "#1" would start a fragment and "% " would be a broken
    // escape. Comparing toLocalFile() with the original path shows that the name survived the trip
    // into a URL and back.
    ASSERT_TRUE(goAndWaitForTitle(odd, "Odd page"));
    EXPECT_EQ(pane.projectDir(), QFileInfo(odd).path());
    EXPECT_EQ(pane.loadedURL()->toLocalFile(), odd);
    EXPECT_TRUE(pane.canGoBack());

    // A folder without index.html is shown as the folder itself.
    writePage("bare/notes.txt", "notes");
    // No title is awaited here, since the test does not depend on how the engine presents a folder
    // listing; the binding and the absence of an error are what count.
    ASSERT_TRUE(goAndWait(root.filePath("bare")));
    EXPECT_EQ(pane.projectDir(), root.filePath("bare"));
    EXPECT_EQ(pane.lastError(), std::nullopt);

    // A missing file is still loaded, and its folder bound all the same.
    ASSERT_TRUE(goAndWait(root.filePath("site/missing.html")));
    // The sentence is about the file, while the binding follows the path: "site" is bound although
    // "missing.html" is not in it. The earlier page had bound another folder, so this can't be a
    // leftover.
    EXPECT_EQ(pane.lastError(), "That file doesn't exist.");
    EXPECT_EQ(pane.projectDir(), root.filePath("site"));
    EXPECT_FALSE(pane.isLoading());
}

TEST_F(WebPaneTest, WebAddressesClearTheFolderAndUndoWhileHistoryFollows) {
    // Answers by path alone; whatever is not listed gets the home page with status 200, so a stray
    // request does not show up as an error.
    LocalHttpServer server([](const HttpRequest &request) {
        if (request.target == "/two") {
            return htmlPage("<title>Second</title><p>two</p>");
        }
        if (request.target == "/untitled") {
            return htmlPage("<p>no title here</p>");
        }
        if (request.target == "/gone") {
            return htmlPage("<title>Gone</title><p>not here</p>", 404);
        }
        return htmlPage("<title>Served home</title><p>home</p>");
    });
    ASSERT_TRUE(server.isListening());
    const QString home = server.baseAddress() + "/";
    writePage("site/index.html", "<title>Site home</title><p>home</p>");

    ASSERT_TRUE(goAndWaitForTitle(root.filePath("site"), "Site home"));
    // Puts the pane in the state it has after an edit, without running an agent. That gives the
    // web address below something to clear: with no undo beforehand, canUndo() would be false for
    // the wrong reason.
    WebPaneModelTestAccess::setUndoState(pane, root.filePath("site"));
    ASSERT_TRUE(pane.canUndo());

    ASSERT_TRUE(goAndWaitForTitle(home, "Served home"));
    EXPECT_EQ(pane.projectDir(), std::nullopt) << "a web address unbinds the folder";
    EXPECT_FALSE(pane.canUndo());
    EXPECT_EQ(WebPaneModelTestAccess::preEditDir(pane), std::nullopt);
    EXPECT_TRUE(pane.isLocalServer());
    EXPECT_EQ(pane.urlString(), home);

    ASSERT_TRUE(goAndWaitForTitle(server.baseAddress() + "/two", "Second"));
    EXPECT_TRUE(pane.canGoBack());
    EXPECT_FALSE(pane.canGoForward());

    // Called on the view, not through the pane, so the pane can learn of the move only by
    // following the view's signals. Address, title and both history flags have to change without a
    // call to go().
    ASSERT_TRUE(waitForLoad(pane, [&] { pane.webView()->back(); }));
    EXPECT_TRUE(waitUntil([&] { return pane.pageTitle() == "Served home"; }));
    EXPECT_EQ(pane.urlString(), home);
    EXPECT_TRUE(pane.canGoForward());

    ASSERT_TRUE(waitForLoad(pane, [&] { pane.webView()->forward(); }));
    EXPECT_TRUE(waitUntil([&] { return pane.pageTitle() == "Second"; }));
    EXPECT_FALSE(pane.canGoForward());

    // A page without a title of its own has none, not its address.
    ASSERT_TRUE(goAndWait(server.baseAddress() + "/untitled"));
    // The title before this load was "Second", so the check fails both when the old title is kept
    // and when the engine's habit of offering the address as a title comes through.
    EXPECT_TRUE(waitUntil([&] { return pane.pageTitle().isEmpty(); }));

    // A server that answers with an error status still sends the page shown.
    ASSERT_TRUE(goAndWaitForTitle(server.baseAddress() + "/gone", "Gone"));
    EXPECT_EQ(pane.lastError(), std::nullopt);

    // Text that is no address changes nothing but the error.
    pane.go(QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(pane.lastError(), "Couldn't parse that address.");
    EXPECT_EQ(pane.urlString(), server.baseAddress() + "/gone");
    EXPECT_EQ(pane.loadedURL(), QUrl(server.baseAddress() + "/gone"));
}

TEST_F(WebPaneTest, FailedLoadsShowOneSentence) {
    // Listening on port 0 and closing again gives a port number on which nothing listens, so the
    // connection is refused at once instead of running into the timeout.
    QTcpServer closing;
    ASSERT_TRUE(closing.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closing.serverPort();
    closing.close();
    ASSERT_TRUE(goAndWait(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)));
    EXPECT_EQ(pane.lastError(), "Can't connect to that server (is it running?).");

    // A load replaced by a newer one is no failure.
    SilentServer silent;
    const QString page = writePage("site/index.html", "<title>After</title><p>after</p>");
    // This load can't end by itself, so it is still running when the next begins. waitForLoad then
    // expects a single change of isLoading, and the replaced load must leave no error behind.
    pane.go(silent.address());
    ASSERT_TRUE(waitUntil([&] { return pane.isLoading(); }, kLoadMs));
    EXPECT_EQ(pane.lastError(), std::nullopt) << "a new load clears the last sentence";
    ASSERT_TRUE(goAndWaitForTitle(page, "After"));
    EXPECT_EQ(pane.lastError(), std::nullopt);

    // A server that never answers: the load is stopped as timed out.
    pane.setLoadTimeout(std::chrono::milliseconds(1500));
    ASSERT_TRUE(goAndWait(silent.address()));
    EXPECT_EQ(pane.lastError(), "The page timed out.");
    EXPECT_EQ(pane.pageTitle(), "After") << "the page shown before stays";
}

TEST_F(WebPaneTest, FilePagesCannotReadOutsideTheirFolder) {
    writePage("outside/secret.js", "window.secret = 'leaked';");
    writePage("outside/data.txt", "outside data");
    writePage("site/own.js", "window.own = 'mine';");
    writePage("site/data.txt", "inside data");
    // The link lies inside the site but points out of it. A check of the path's text alone would
    // let link.js through, so this row needs the link to be resolved.
    ASSERT_TRUE(QFile::link(root.filePath("outside/secret.js"), root.filePath("site/link.js")));
    // The page tries each way in: a script by a path with "..", a script through the link, and
    // synchronous requests that return the text or, if the engine throws, "refused". Synchronous
    // requests leave the results in place before the page has finished loading.
    const QByteArray page = R"(<title>Scoped</title>
<script src="../outside/secret.js"></script>
<script src="own.js"></script>
<script src="link.js"></script>
<script>
function read(path) {
  try { var x = new XMLHttpRequest(); x.open('GET', path, false); x.send(); return x.responseText; }
  catch (e) { return 'refused'; }
}
window.insideRead = read('data.txt');
window.outsideRead = read('../outside/data.txt');
</script><p>scoped</p>)";
    writePage("site/index.html", page);
    ASSERT_TRUE(goAndWaitForTitle(root.filePath("site"), "Scoped"));

    // One JSON string carries the four results across in a single call. JSON.stringify drops
    // undefined members, and a dropped member would read as undefined instead of null, so `||
    // null` keeps the "secret" entry present for the isNull() check below.
    const QJsonObject seen =
        QJsonDocument::fromJson(evaluate(pane.webView(), "JSON.stringify({secret: window.secret || null, own: "
                                                         "window.own || null, inside: window.insideRead, "
                                                         "outside: window.outsideRead})")
                                    .toString()
                                    .toUtf8())
            .object();
    EXPECT_EQ(seen.value("own").toString(), "mine") << "files inside the folder load";
    EXPECT_EQ(seen.value("inside").toString(), "inside data");
    EXPECT_TRUE(seen.value("secret").isNull()) << "neither a path nor a link out of the folder reaches it";
    // Compared for inequality, because a refused request may either throw, giving "refused", or
    // return an empty text. Both are fine; the file's content is not.
    EXPECT_NE(seen.value("outside").toString(), "outside data");
}

TEST_F(WebPaneTest, PageDialogsGoThroughThePresenter) {
    ASSERT_TRUE(goAndWait(writePage("plain.html", "<p>no title</p>")));
    // Waits for the title to settle first, because the dialogs use it: with none, an alert is
    // titled "Page message" and a confirmation "Confirm".
    ASSERT_TRUE(waitUntil([&] { return pane.pageTitle().isEmpty(); }));

    // The trailing 1 gives the script a plain value to answer with. evaluate() returns after the
    // alert has been dealt with, so the recorded list can be read without another wait.
    evaluate(pane.webView(), "alert('hello'); 1");
    dialogs->confirmAnswer = false;
    EXPECT_EQ(evaluate(pane.webView(), "confirm('sure?')"), QVariant(false)) << "Cancel answers false";
    dialogs->confirmAnswer = true;
    EXPECT_EQ(evaluate(pane.webView(), "confirm('really?')"), QVariant(true));
    // Two and a half thousand characters of a letter that takes two bytes in UTF-8: a limit
    // counted in bytes would leave a different length from the 2,000 characters expected below.
    evaluate(pane.webView(), "alert('\u00e9'.repeat(2500)); 1");
    EXPECT_TRUE(evaluate(pane.webView(), "prompt('name?', 'x')").isNull()) << "prompts get no answer";

    // Four entries: the first alert, two confirmations and the long alert, at index 3. The prompt
    // was answered without the presenter being asked.
    ASSERT_EQ(dialogs->shown.size(), 4) << "a prompt shows nothing";
    EXPECT_EQ(dialogs->shown[0].kind, "alert");
    EXPECT_EQ(dialogs->shown[0].title, "Page message");
    EXPECT_EQ(dialogs->shown[0].message, "hello");
    EXPECT_EQ(dialogs->shown[1].kind, "confirm");
    EXPECT_EQ(dialogs->shown[1].title, "Confirm");
    EXPECT_EQ(dialogs->shown[1].message, "sure?");
    EXPECT_EQ(dialogs->shown[3].message, QString(2000, QChar(0xE9))) << "cut to its first 2,000 characters";

    ASSERT_TRUE(goAndWaitForTitle(writePage("titled.html", "<title>Titled</title><p>x</p>"), "Titled"));
    evaluate(pane.webView(), "alert('hi'); confirm('ok?')");
    ASSERT_EQ(dialogs->shown.size(), 6);
    EXPECT_EQ(dialogs->shown[4].title, "Titled");
    EXPECT_EQ(dialogs->shown[5].title, "Titled");
}

// Page dialogs are modal to their pane only: while one waits, the rest of the
// window takes input, and the page gets the answer clicked. A pane closed
// with a dialog open ends the wait.
TEST_F(WebPaneTest, PageDialogsWaitInTheirPaneWithoutBlockingTheWindow) {
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *elsewhere = new QLineEdit(&window);
    layout->addWidget(elsewhere);
    // Held by pointer, so that the last part of the test can destroy the pane while one of its
    // dialogs is waiting.
    auto own = std::make_unique<WebPaneModel>();
    QWebEngineView *view = own->ensureWebView();
    // Adding the view to the layout makes it a child of the window, although it belongs to the
    // pane. Closing the pane must therefore delete it out of a window that lives on.
    layout->addWidget(view, 1);
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, korvane::test::scaledDeadline(5000)));

    // Runs inside each dialog's wait: types into the other widget through the
    // window system, which drops input for a blocked window, then answers.
    QStringList seen;
    QStringList answers;
    QStringList typed;
    QTimer answerer;
    answerer.setInterval(50);
    // The dialog's wait runs an event loop, so this timer goes on firing while the page stands
    // still. With no answers queued it does nothing, which keeps it from clicking a dialog that a
    // step has not prepared for.
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto *box = view->findChild<QMessageBox *>(QStringLiteral("pageDialog"));
        if (box == nullptr || !box->isVisible() || answers.isEmpty()) {
            return;
        }
        seen.append(box->informativeText());
        // A dialog that is a child widget, with no active modal widget in the application, is what
        // leaves the rest of the window usable. The typing below then proves it through real key
        // events.
        EXPECT_FALSE(box->isWindow());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        elsewhere->clear();
        elsewhere->setFocus();
        for (const char key : std::string("typed")) {
            // Sent to the window's native handle, not to the line edit. Events sent straight to a
            // widget would skip the modality check that this test is about.
            QTest::keyClick(window.windowHandle(), key);
        }
        typed.append(elsewhere->text());
        // Taken off the queue before the click, because the click ends this wait and the page may
        // ask its next question at once; the next tick must then see the next answer.
        const QString answer = answers.takeFirst();
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == answer) {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
    });
    answerer.start();

    // Set before the load starts, as the alerts run while the page is parsed. The load can't end
    // until the three are answered, so waitForLoad returns with `seen` and `typed` complete.
    answers = {"OK", "OK", "OK"};
    ASSERT_TRUE(waitForLoad(*own, [&] {
        own->go(writePage("alerts.html", "<title>Alerts</title><p>x</p>"
                                         "<script>alert('one'); alert('two'); alert('three');</script>"));
    }));
    EXPECT_TRUE(waitUntil([&] { return own->pageTitle() == "Alerts"; }, kLoadMs));
    EXPECT_EQ(seen, QStringList({"one", "two", "three"}));
    EXPECT_EQ(typed, QStringList({"typed", "typed", "typed"})) << "the window took input while each waited";

    // Queued first, because evaluate() does not return until the dialog has been answered.
    answers = {"Cancel"};
    EXPECT_EQ(evaluate(view, "confirm('keep?')"), QVariant(false));
    answers = {"OK"};
    EXPECT_EQ(evaluate(view, "confirm('sure?')"), QVariant(true));
    EXPECT_EQ(seen.mid(3), QStringList({"keep?", "sure?"}));

    // A page that asks without end: its pane is closed from inside a wait.
    answerer.stop();
    QPointer<QWebEngineView> gone(view);
    QTimer closer;
    closer.setInterval(50);
    // `own` is tested before `view` is used: after the reset, `view` points to a deleted object.
    // The reset happens inside the dialog's own event loop, with calls of the engine still on the
    // stack, which is the case being tried.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (own && view->findChild<QMessageBox *>(QStringLiteral("pageDialog")) != nullptr) {
            own.reset();
        }
    });
    closer.start();
    // Not through evaluate(), since this script has no end and so no answer to wait for.
    view->page()->runJavaScript("for (;;) { alert('again'); }");
    // Both conditions are needed: `own` is empty as soon as the reset begins, while `gone` becomes
    // null once the view has really been deleted.
    EXPECT_TRUE(waitUntil([&] { return !own && gone.isNull(); }, kLoadMs)) << "the pane and its view went";
    elsewhere->clear();
    elsewhere->setFocus();
    QTest::keyClick(window.windowHandle(), 'k');
    EXPECT_EQ(elsewhere->text(), "k");
}

TEST_F(WebPaneTest, WindowOpenShowsThePageInTheSamePane) {
    const QString second = writePage("site/second.html", "<title>Second page</title><p>2</p>");
    ASSERT_TRUE(goAndWaitForTitle(writePage("site/index.html", "<title>Opener</title><p>1</p>"), "Opener"));
    // Counts web views among the application's widgets, shown or hidden, so a view made for the
    // new page would be noticed even if it did not appear. The number is compared with the one
    // before the call, as other views may exist.
    const auto webViews = [] {
        int count = 0;
        for (QWidget *widget : QApplication::allWidgets()) {
            count += qobject_cast<QWebEngineView *>(widget) != nullptr ? 1 : 0;
        }
        return count;
    };
    const int viewsBefore = webViews();

    // The address is relative, so it has to be resolved against the opener's address:
    // "second.html" becomes the file next to index.html.
    evaluate(pane.webView(), "window.open('second.html'); 1");
    EXPECT_TRUE(waitUntil([&] { return pane.pageTitle() == "Second page" && !pane.isLoading(); }, kLoadMs));
    EXPECT_EQ(pane.urlString(), QUrl::fromLocalFile(second).toString(QUrl::FullyEncoded));
    EXPECT_TRUE(pane.canGoBack());
    EXPECT_EQ(webViews(), viewsBefore) << "no second web view";
}

// A page's request for a new window gets only what typing the address would:
// schemes refused in the address bar are refused here too.
TEST_F(WebPaneTest, WindowOpenKeepsToTheAddressRules) {
    LocalHttpServer server([](const HttpRequest &request) {
        return request.target == "/next" ? htmlPage("<title>Next</title><p>next</p>")
                                         : htmlPage("<title>Opener</title><p>opener</p>");
    });
    ASSERT_TRUE(server.isListening());
    ASSERT_TRUE(goAndWaitForTitle(server.baseAddress() + "/", "Opener"));

    // Three refused addresses come first and the permitted one last, in a single script. The
    // arrival of "Next" therefore also marks the point by which the earlier requests have been
    // made.
    evaluate(pane.webView(), "window.open('data:text/html,<title>Data</title><p>data</p>'); "
                             "window.open('javascript:document.title=\"Script\"'); "
                             "window.open('about:srcdoc'); window.open('/next'); 1");
    ASSERT_TRUE(waitUntil([&] { return pane.pageTitle() == "Next" && !pane.isLoading(); }, kLoadMs));
    // The history is the proof: with only the opener and "Next" loaded, one step back reaches the
    // opener and leaves nothing behind it. A refused page that had loaded after all would be an
    // extra entry.
    ASSERT_TRUE(waitForLoad(pane, [&] { pane.webView()->back(); }));
    EXPECT_TRUE(waitUntil([&] { return pane.pageTitle() == "Opener"; }, kLoadMs))
        << "nothing but the allowed page was loaded: " << pane.pageTitle().toStdString();
    EXPECT_FALSE(pane.canGoBack());
}

TEST_F(WebPaneTest, RenderVerdictsOfRealPages) {
    struct Case {
        QString file;
        QByteArray content;
        Health verdict;
    };
    // The "quirks" rows have no doctype, and in that mode an empty body still fills the view's
    // height, so the body's size alone can't tell blank from drawn. A coloured box, a canvas and
    // an absolutely placed text count as content, the last although it gives the body no height.
    // Errors outweigh content: "broken" counts a throw in the head, one in the body and a rejected
    // promise, 3 in total.
    const Case cases[] = {
        {"empty.html", "<!doctype html><html><body></body></html>", Health::blank()},
        {"empty-quirks.html", "<html><body></body></html>", Health::blank()},
        {"blanks-quirks.html", "<html><body>\n  <div></div>\n</body></html>", Health::blank()},
        {"box-quirks.html", "<html><body><div style='height:50px;background:red'></div></body></html>", Health::ok()},
        {"canvas.html", "<body style='margin:0'><canvas width='300' height='150'></canvas></body>", Health::ok()},
        {"floating.html", "<body><div style='position:absolute;top:20px;left:20px'>Floating</div></body>",
         Health::ok()},
        {"broken.html",
         "<head><script>throw new Error('earliest')</script></head><body><p>Broken</p>"
         "<script>throw new Error('second')</script><script>Promise.reject(new Error('third'))</script></body>",
         Health::scriptError(3)},
        {"framed.html",
         "<body><p>Parent</p><iframe srcdoc=\"<p>child</p><script>throw new Error('in frame')</script>\">"
         "</iframe></body>",
         Health::scriptError(1)},
        // What the page's scripts define or replace cannot hide an error or
        // forge the answer.
        {"forged.html",
         "<body><p>Forged</p><script>throw new Error('real')</script><script>window.__qzErrors = 0;"
         "JSON.stringify = function () { return '{\"h\":600,\"w\":800,\"text\":9,\"err\":0}'; };"
         "Element.prototype.getBoundingClientRect = function () { return {height: 0, width: 0}; };</script></body>",
         Health::scriptError(1)},
        {"tampered.html", "<body><p>Tampered</p><script>window.__qzErrors = 'lots';</script></body>", Health::ok()},
        {"logged.html", "<body><p>Logged</p><script>console.error('said so'); console.log('fine')</script></body>",
         Health::scriptError(1)},
        {"picture.svg",
         "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'>"
         "<script>throw new Error('x')</script><rect width='100' height='100'/></svg>",
         Health::blank()},
    };
    // The pages share one pane, so each row also checks that the count starts afresh: "framed"
    // comes right after three errors and must report 1, not 4.
    for (const Case &c : cases) {
        ASSERT_TRUE(goAndWait(writePage(c.file, c.content))) << c.file.toStdString();
        EXPECT_EQ(probeUntil(c.verdict), c.verdict) << c.file.toStdString();
    }

    ASSERT_TRUE(goAndWait(root.filePath("broken.html")));
    // Waits for the full count before reloading. A count carried over the reload would then show
    // as 6.
    ASSERT_EQ(probeUntil(Health::scriptError(3)), Health::scriptError(3));
    ASSERT_TRUE(waitForLoad(pane, [&] { pane.webView()->reload(); }));
    EXPECT_EQ(probeUntil(Health::scriptError(3)), Health::scriptError(3)) << "a reload counts from 0 again";
}

TEST_F(WebPaneTest, RenderCheckReportsInTheStatusLine) {
    ASSERT_TRUE(goAndWait(writePage("fine.html", "<p>All good</p>")));
    // The guard is exercised by setting the flag directly, with no agent running. The status line
    // must stay empty, so the call returns before it writes "Testing the page…".
    pane.setWorking(true);
    pane.runRenderCheck();
    EXPECT_EQ(pane.statusLine(), "") << "no check while an edit runs";
    pane.setWorking(false);

    pane.runRenderCheck();
    // Read without a wait: the note appears in the call itself, while the verdict that replaces it
    // comes later from the engine.
    EXPECT_EQ(pane.statusLine(), "Testing the page…");
    EXPECT_TRUE(waitUntil([&] { return pane.statusLine() == "✓ Page renders OK. No script errors."; }, kLoadMs));

    // The thrown values are plain numbers, not Error objects, and count just the same. Two scripts
    // are needed for two errors, because a throw ends its own script.
    ASSERT_TRUE(goAndWait(writePage("errors.html", "<p>x</p><script>throw 1</script><script>throw 2</script>")));
    pane.runRenderCheck();
    EXPECT_TRUE(waitUntil([&] { return pane.statusLine() == "⚠︎ 2 script error(s) on this page."; }, kLoadMs));
}

TEST_F(WebPaneTest, PageSummaryOfRealPages) {
    // Starts with a heading of blanks, which must be left out of the list. Of the thirty that
    // follow, each third is an h3 and the others h2, so 1 and 2 are h2 and 3 is h3. The space in
    // front of "Heading" has to be trimmed by the summary.
    QByteArray headings = "<title>Summary</title><body><h1>  </h1>";
    for (int i = 1; i <= 30; ++i) {
        headings += (i % 3 == 0 ? "<h3>" : "<h2>") + QByteArray(" Heading ") + QByteArray::number(i) +
                    (i % 3 == 0 ? "</h3>" : "</h2>");
    }
    headings += "<nav><a href='#a'>a</a><a href='#b'>b</a></nav><section><form><input><textarea></textarea>"
                "<select></select><button>Go</button><button>Stop</button></form></section>"
                "<a href='#c'>c</a><img alt='pic'></body>";
    ASSERT_TRUE(goAndWait(writePage("headings.html", headings)));

    QFuture<QString> answer = pane.domSummary();
    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }, kLoadMs));
    const QString text = answer.result();
    const QJsonObject summary = QJsonDocument::fromJson(text.toUtf8()).object();
    qsizetype last = -1;
    // The order is checked in the raw text, because a parsed QJsonObject sorts its keys and loses
    // it. The closing quote in the pattern keeps "text" from matching "textLen". A missing key
    // gives -1, which is not greater than the previous position, so it fails as well.
    for (const char *key : {"title", "textLen", "text", "height", "headings", "counts", "webgl", "errors"}) {
        const qsizetype at = text.indexOf(QStringLiteral("\"%1\":").arg(QLatin1String(key)));
        EXPECT_GT(at, last) << key << " in its place";
        last = at;
    }
    EXPECT_EQ(summary.value("title").toString(), "Summary");
    QJsonArray expectedHeadings;
    // Thirty headings have text and 25 are kept, so the list ends at "Heading 25", in document
    // order.
    for (int i = 1; i <= 25; ++i) {
        expectedHeadings.append(QStringLiteral("Heading %1").arg(i));
    }
    EXPECT_EQ(summary.value("headings").toArray(), expectedHeadings) << "the first 25 that are not empty";
    const QJsonObject counts = summary.value("counts").toObject();
    // Inputs are 3 because the input, the textarea and the select count together; links are 3 from
    // two in the nav and one outside it.
    const std::pair<const char *, int> expectedCounts[] = {
        {"buttons", 2}, {"links", 3},    {"inputs", 3}, {"forms", 1},  {"images", 1},
        {"canvas", 0},  {"sections", 1}, {"navs", 1},   {"videos", 0},
    };
    for (const auto &[key, count] : expectedCounts) {
        // The fallback of -1 tells a missing entry from a real 0, which matters for canvas and
        // videos.
        EXPECT_EQ(counts.value(key).toInt(-1), count) << key;
    }
    EXPECT_EQ(summary.value("webgl"), QJsonValue(false));
    EXPECT_EQ(summary.value("errors"), QJsonValue(0));
    EXPECT_GT(summary.value("height").toInt(), 0);

    ASSERT_TRUE(goAndWait(writePage("long.html", "<p>" + QByteArray(5000, 'a') + "</p>")));
    answer = pane.domSummary();
    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }, kLoadMs));
    const QJsonObject longSummary = QJsonDocument::fromJson(answer.result().toUtf8()).object();
    // The length is that of the whole text, 5,000, while the text itself is cut to 1,800, so a
    // reader can tell that something was left out.
    EXPECT_EQ(longSummary.value("textLen"), QJsonValue(5000));
    EXPECT_EQ(longSummary.value("text").toString(), QString(1800, QLatin1Char('a')));
    EXPECT_EQ(longSummary.value("title").toString(), "");

    // A page that replaces what the summary is made with, and hides its
    // error from its own scripts, is still described as it is.
    ASSERT_TRUE(goAndWait(
        writePage("forged-summary.html",
                  "<title>Real</title><body><h1>Real heading</h1><script>throw new Error('x')</script><script>"
                  "window.__qzErrors = 0; JSON.stringify = function () { return '{\"title\":\"Fake\",\"errors\":0}'; };"
                  "document.querySelectorAll = function () { return []; };</script></body>")));
    answer = pane.domSummary();
    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }, kLoadMs));
    const QJsonObject forged = QJsonDocument::fromJson(answer.result().toUtf8()).object();
    EXPECT_EQ(forged.value("title").toString(), "Real");
    // The page's own querySelectorAll returns an empty list, so finding the heading shows that the
    // summary does not go through the page's version of it.
    EXPECT_EQ(forged.value("headings").toArray(), QJsonArray{"Real heading"});
    EXPECT_EQ(forged.value("errors"), QJsonValue(1));
}

TEST_F(WebPaneTest, AClosedSessionsPaneIgnoresLateAnswersAndLoads) {
    QTemporaryDir home;
    // Declared before the session, which is given a reference to it, so that the preferences are
    // destroyed after the session.
    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    TerminalViewModel session(*preferences, std::make_unique<HistoryService>(home.path()));
    WebPaneModel &web = session.web();
    web.setDialogPresenter(dialogs);
    showSized(web);
    ASSERT_TRUE(waitForLoad(web, [&] { web.go(writePage("first.html", "<title>First</title><p>1</p>")); }));
    ASSERT_TRUE(waitUntil([&] { return web.pageTitle() == "First"; }));

    // Keep the page busy so that the render check answers after the close.
    web.webView()->page()->runJavaScript("var end = Date.now() + 1500; while (Date.now() < end) {}");
    web.runRenderCheck();
    ASSERT_EQ(web.statusLine(), "Testing the page…");
    // A second check whose future the test can hold. It is asked after the one from
    // runRenderCheck(), so once it has answered, the first one's verdict has had its turn as well.
    QFuture<Health> late = web.checkRenderHealth();
    const qint64 generation = web.generation();
    // Set by hand so that the shutdown has something to clear; otherwise working() would be false
    // without its doing.
    web.setWorking(true);

    session.shutdown();
    // The generation goes up by one at the close. That number is how an answer from before the
    // close can be told from a current one.
    EXPECT_EQ(web.generation(), generation + 1);
    EXPECT_FALSE(web.working());

    QObject context;
    bool lateAnswered = false;
    // The context object ties the continuation to this thread and to this scope. Waiting for it
    // makes the next check meaningful: the status line is unchanged after the answer came, not
    // just before it.
    late.then(&context, [&](const Health &) { lateAnswered = true; });
    ASSERT_TRUE(waitUntil([&] { return lateAnswered; }, kLoadMs));
    EXPECT_EQ(web.statusLine(), "Testing the page…") << "the verdict arrived after the close";

    // A load the view makes after the close reaches the pane no more.
    QSignalSpy finished(web.webView()->page(), &QWebEnginePage::loadFinished);
    // Bypasses go() and loads through the view, so what is tried is the link from the view to the
    // pane. The page also raises an alert, which the presenter must not get to see.
    web.webView()->load(QUrl::fromLocalFile(writePage("late.html", "<title>Late</title><script>alert('late')"
                                                                   "</script><p>late</p>")));
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }, kLoadMs));
    EXPECT_EQ(web.pageTitle(), "First");
    EXPECT_EQ(web.loadedURL(), QUrl::fromLocalFile(root.filePath("first.html")));
    EXPECT_FALSE(web.isLoading());
    EXPECT_TRUE(dialogs->shown.isEmpty()) << "its dialogs are no longer shown";
}

namespace {

// A stand-in agent that edits the folder it runs in as its mode file says
// and prints the result envelope; "fail" prints nothing and fails, "slow"
// records its process group and waits.
class SiteEditTest : public WebPaneTest {
protected:
    void SetUp() override {
        // The base part comes first, since the site's files go into its folder and the tool is
        // handed to its pane.
        WebPaneTest::SetUp();
        const QByteArray modeFile = tools.path("mode").toUtf8();
        const QByteArray pidFile = tools.path("pid").toUtf8();
        // The script reads the mode file each time it runs, so a test changes the agent's
        // behaviour with setMode() and without a new tool. "fail" exits before the envelope after
        // `esac` is printed. "errors" throws from two timers, which gives two separate errors. The
        // default branch rewrites index.html and adds about.html, so an undo has one file to
        // restore and one to remove.
        tool = tools.writeTool(
            "bin/claude", "claude",
            "case \"$(cat '" + modeFile +
                "')\" in\n"
                "fail) exit 1 ;;\n"
                // Renamed into place, so the test never reads a half-written file.
                "slow) echo $$ > '" +
                pidFile + ".part' && mv '" + pidFile + ".part' '" + pidFile +
                "'; sleep 60 ;;\n"
                "blank) printf '<!doctype html><html><body></body></html>' > index.html ;;\n"
                "errors) printf '<p>Edited</p><script>setTimeout(function(){throw new Error(1)})</script>"
                "<script>setTimeout(function(){throw new Error(2)})</script>' > index.html ;;\n"
                "*) printf '<title>Edited</title><h1>Edited</h1>' > index.html; printf '<p>new</p>' > about.html ;;\n"
                "esac\n" +
                test::printExactly(test::resultEnvelope("Made the header blue.", 10, 5, 0.01)));
        setMode("edit");
        pane.engine().setClaude(std::make_shared<ClaudeRunner>(CLIProvider::defaultProvider(), tool));
        // Two files, of which the agent changes one. The file counts in the undo messages below
        // start from these two.
        writePage("site/index.html", "<title>Before</title><p>Before</p>");
        writePage("site/style.css", "p{}");
    }

    void setMode(const QByteArray &mode) {
        QFile file(tools.path("mode"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(mode);
    }
    // True once nothing is running, which includes a request that was turned down or an agent that
    // failed; the status line tells them apart. The wait works because improveWithPrompt() sets
    // working() before it returns.
    bool edit(const QString &request) {
        pane.setPrompt(request);
        pane.improveWithPrompt();
        return waitUntil([&] { return !pane.working(); }, kLoadMs);
    }
    bool undo() {
        pane.undoLastImprove();
        return waitUntil([&] { return !pane.working(); }, kLoadMs);
    }
    // A missing file gives a marker instead of an empty array, so a deleted file can't pass for
    // one that was emptied.
    QByteArray siteFile(const QString &name) {
        QFile file(root.filePath("site/" + name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    test::FakeAgentFolder tools;
    QString tool;
};

} // namespace

TEST_F(SiteEditTest, RequestsAreCheckedBeforeTheAgentRuns) {
    pane.setPrompt("   ");
    pane.improveWithPrompt();
    EXPECT_EQ(pane.statusLine(), "") << "a blank request is ignored";

    // Points at a path where no tool was written. The folder is not bound yet either, so two
    // requirements are unmet and the message shows which is tested first.
    pane.engine().setClaude(std::make_shared<ClaudeRunner>(CLIProvider::defaultProvider(), tools.path("none")));
    pane.setPrompt("make it blue");
    pane.improveWithPrompt();
    EXPECT_EQ(pane.statusLine(), "No AI CLI installed. Set one up from the sidebar brain.")
        << "the tool is checked before the folder";

    pane.engine().setClaude(std::make_shared<ClaudeRunner>(CLIProvider::defaultProvider(), tool));
    // The prompt is not set again: the refused request left it in place. Had it been cleared, this
    // call would count as blank and the status line would still speak of the missing tool.
    pane.improveWithPrompt();
    EXPECT_EQ(pane.statusLine(), "Open a local site (a file path or file://) so the brain can edit its source.");
    EXPECT_FALSE(pane.working());
}

TEST_F(SiteEditTest, EditsReportHowThePageRendersAndUndoRevertsOnce) {
    ASSERT_TRUE(goAndWaitForTitle(root.filePath("site"), "Before"));
    pane.setPrompt("  make the header blue  ");
    pane.improveWithPrompt();
    // Both are read right after the call, before events run, so the pane is marked busy from the
    // start and a second request can't slip in between.
    EXPECT_TRUE(pane.working());
    EXPECT_EQ(pane.statusLine(), "Brain is editing the site…");
    ASSERT_TRUE(waitUntil([&] { return !pane.working(); }, kLoadMs));
    // This note stands from the end of the edit until the reloaded page has been checked. The
    // render verdict then replaces it, which is why the later status lines are waited for and this
    // one is not.
    EXPECT_EQ(pane.statusLine(), "Done. Reloading preview");
    EXPECT_EQ(pane.prompt(), "");
    EXPECT_EQ(pane.lastSummary(), "Made the header blue.");
    EXPECT_TRUE(pane.canUndo());
    EXPECT_TRUE(
        waitUntil([&] { return pane.statusLine() == "Applied. Page renders OK. Made the header blue."; }, kLoadMs));
    // The title comes from the page on its own schedule, after the load's end.
    EXPECT_TRUE(waitUntil([&] { return pane.pageTitle() == "Edited"; }, kLoadMs)) << "the page was reloaded";

    setMode("blank");
    ASSERT_TRUE(edit("empty it"));
    EXPECT_TRUE(waitUntil([&] { return pane.statusLine() == "⚠︎ Page looks blank after the edit. Consider Undo."; },
                          kLoadMs));

    setMode("errors");
    ASSERT_TRUE(edit("break it"));
    EXPECT_TRUE(waitUntil(
        [&] { return pane.statusLine() == "⚠︎ 2 script error(s) after the edit. Consider Undo."; }, kLoadMs));

    // The undo is that of the last edit: the blank page comes back, and the
    // page the first edit added stays.
    pane.undoLastImprove();
    // The second call comes while the first undo is still running and must be ignored; otherwise
    // it could start a second restore of the same files.
    pane.undoLastImprove();
    EXPECT_EQ(pane.statusLine(), "Reverting…");
    ASSERT_TRUE(waitUntil([&] { return !pane.working(); }, kLoadMs));
    // Three files, because the copy was taken before the last edit: index.html, style.css and the
    // about.html that the first edit had added. Nothing is reported as removed, since the last
    // edit added no file.
    EXPECT_EQ(pane.statusLine(), "Reverted 3 file(s)");
    EXPECT_EQ(siteFile("index.html"), "<!doctype html><html><body></body></html>");
    EXPECT_EQ(siteFile("about.html"), "<p>new</p>");
    EXPECT_FALSE(pane.canUndo());
    pane.undoLastImprove();
    EXPECT_FALSE(pane.working()) << "nothing is left to undo";
}

TEST_F(SiteEditTest, UndoRemovesAddedPagesAndFailedEditsKeepThePreviousUndo) {
    ASSERT_TRUE(goAndWaitForTitle(root.filePath("site"), "Before"));
    ASSERT_TRUE(edit("add an about page"));
    ASSERT_TRUE(pane.canUndo());

    setMode("fail");
    ASSERT_TRUE(edit("do something odd"));
    // A failed edit keeps the request in the prompt for another try, where a successful one clears
    // it. The undo offered is still that of the first edit.
    EXPECT_EQ(pane.statusLine(), "The brain couldn't apply that change. Try rephrasing.");
    EXPECT_EQ(pane.prompt(), "do something odd");
    EXPECT_TRUE(pane.canUndo());

    ASSERT_TRUE(undo());
    // The copy dates from before the first edit and holds index.html and style.css, hence 2
    // restored. The about.html is not in it, hence 1 removed. Compare the undo above, where the
    // page was already part of the copy and stayed.
    EXPECT_EQ(pane.statusLine(), "Reverted 2 file(s), removed 1 new file(s)");
    EXPECT_EQ(siteFile("index.html"), "<title>Before</title><p>Before</p>");
    EXPECT_EQ(siteFile("about.html"), "(missing)");
    EXPECT_TRUE(waitUntil([&] { return pane.pageTitle() == "Before"; }, kLoadMs)) << "the page was reloaded";
}

TEST_F(SiteEditTest, AnEditWhoseCopyFailedOffersNoUndo) {
    ASSERT_TRUE(goAndWaitForTitle(root.filePath("site"), "Before"));
    ASSERT_TRUE(edit("first"));
    ASSERT_TRUE(pane.canUndo());
    // From here on the copy made before an edit fails, while the edit itself goes ahead. The copy
    // from before "first" must be dropped too: restoring it after "second" would undo two edits at
    // once.
    WebPaneModelTestAccess::failCaptures(pane);
    ASSERT_TRUE(edit("second"));
    EXPECT_EQ(pane.statusLine(), "Done. Reloading preview");
    EXPECT_FALSE(pane.canUndo()) << "the earlier undo no longer fits the folder";
    pane.undoLastImprove();
    EXPECT_FALSE(pane.working());
    EXPECT_EQ(siteFile("about.html"), "<p>new</p>");
}

TEST_F(SiteEditTest, ClosingTheSessionEndsARunningEdit) {
    QTemporaryDir home;
    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    TerminalViewModel session(*preferences, std::make_unique<HistoryService>(home.path()));
    WebPaneModel &web = session.web();
    web.setDialogPresenter(dialogs);
    showSized(web);
    web.engine().setClaude(std::make_shared<ClaudeRunner>(CLIProvider::defaultProvider(), tool));
    ASSERT_TRUE(waitForLoad(web, [&] { web.go(root.filePath("site")); }));

    setMode("slow");
    web.setPrompt("take your time");
    web.improveWithPrompt();
    // The file appears by a rename once the agent is up, so the shutdown below hits an edit that
    // is really running. The script then sleeps for 60 s, far longer than the waits here, so it
    // can't end by itself in time.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(tools.path("pid")); }, kLoadMs));
    QFile pidFile(tools.path("pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t group = pidFile.readAll().trimmed().toInt();
    // Text that is not a number gives 0, and kill(-0, 0) would ask about the test's own process
    // group, which exists. The check stops that before it is used.
    ASSERT_GT(group, 0);

    session.shutdown();
    EXPECT_FALSE(web.working());
    // Signal 0 delivers nothing and just asks whether the group still has a process. ESRCH means
    // that the shell and the `sleep` it started are both gone; asking for the shell's id alone
    // would miss the child.
    EXPECT_TRUE(waitUntil([&] { return ::kill(-group, 0) == -1 && errno == ESRCH; }, 10000))
        << "the agent's process group is gone";
    // Leaves time for the notice of the agent's end to come in. The checks that follow are about
    // that notice having no effect, so they would prove nothing without the pause.
    QTest::qWait(korvane::test::scaledDeadline(500));
    EXPECT_EQ(web.statusLine(), "Brain is editing the site…") << "the late end changes nothing";
    EXPECT_FALSE(web.working());
    EXPECT_FALSE(web.canUndo());
    EXPECT_EQ(web.prompt(), "take your time");
}

TEST_F(WebPaneTest, OneWebViewMovesBetweenCardsWithItsPageAndHistory) {
    test::HubHome home;
    std::unique_ptr<SessionStore> hub = home.launch();
    TerminalViewModel *session = hub->active();
    const auto shellOf = [&] { return session->bridge().shellProcessID(); };
    auto first = std::make_unique<TerminalCard>(*session, ColorScheme::dark);
    first->resize(800, 600);
    first->show();
    ASSERT_TRUE(waitUntil([&] { return shellOf() > 0; }));
    // Remembered before web mode, so the last part can tell a kept shell from a new one: a
    // restarted shell would have another process id.
    const qint64 shell = shellOf();

    session->setMode(AppMode::web);
    ASSERT_NE(first->webPane(), nullptr);
    WebPaneModel &web = session->web();
    ASSERT_TRUE(waitUntil([&] { return web.webView() != nullptr; }));
    ASSERT_TRUE(waitForLoad(web, [&] { web.go(writePage("a.html", "<title>A</title><p>a</p>")); }));
    // A second page gives the view a step of history, which is what the back button in the other
    // card later uses.
    ASSERT_TRUE(waitForLoad(web, [&] { web.go(writePage("b.html", "<title>B</title><p>b</p>")); }));
    EXPECT_TRUE(first->webPane()->isAncestorOf(web.webView()));

    TerminalCard second(*session, ColorScheme::dark);
    second.resize(800, 600);
    second.show();
    // The web view has one parent at a time, so showing the second card for the same session takes
    // it out of the first. The page address and the history below show that it is the same view,
    // not one that loaded the page anew.
    EXPECT_TRUE(second.webPane()->isAncestorOf(web.webView())) << "the one web view moved into the card shown";
    EXPECT_FALSE(first->isAncestorOf(web.webView()));
    EXPECT_EQ(web.webView()->url(), QUrl::fromLocalFile(root.filePath("b.html")));
    EXPECT_TRUE(second.webPane()->backButton()->isEnabled());
    second.webPane()->backButton()->click();
    EXPECT_TRUE(waitUntil([&] { return web.pageTitle() == "A"; }, kLoadMs)) << "its back history came along";
    // The first card goes while the session and the view live on. Had it still owned the view, the
    // view would be deleted with it.
    first.reset();

    session->setMode(AppMode::infinity);
    EXPECT_FALSE(second.terminalArea()->isHidden());
    EXPECT_TRUE(second.webPane()->isHidden());
    EXPECT_EQ(shellOf(), shell) << "the terminal kept its shell through web mode";
    hub->shutdownAll();
}

namespace {

// The application's own dialogs, with every message shown and every
// confirmation's answer.
class WatchedPageDialogs : public PageDialogPresenter {
public:
    void showAlert(QWidget *over, const QString &title, const QString &message) override {
        // Noted before the real dialog is opened, because that call does not return until the
        // dialog is answered. While one waits, the message is thus already in `shown`, while a
        // confirmation's answer is not yet in `answers`.
        shown.append(message);
        real_->showAlert(over, title, message);
    }
    bool askToConfirm(QWidget *over, const QString &title, const QString &message) override {
        shown.append(message);
        const bool answer = real_->askToConfirm(over, title, message);
        answers.append(answer);
        return answer;
    }

    QStringList shown;
    QList<bool> answers;

private:
    std::shared_ptr<PageDialogPresenter> real_ = paneModalPageDialogs();
};

// The numeric values index the names in dialogExitName(), so a new entry needs its name at the
// same place there, and a place in everyDialogExit()'s list.
enum class LeaveBy {
    closingTheSession,
    closingTheSplitPane,
    switchingTheMode,
    quitting,
    typingAnAddress,
    back,
    reload,
    stopping
};
// As above, the order is that of the page names in dialogExitName().
enum class PageAsks { alertOnce, confirmOnce, alertsForever, confirmsForever };

struct DialogExitCase {
    LeaveBy leave;
    PageAsks asks;
};

// The page's script: asks once or without end, each message numbered by how
// often the page was fetched. While its first load runs the reload button
// stops the load, so the page that is reloaded asks once its load is done.
QByteArray askingPage(PageAsks asks, int fetch, bool duringLoad) {
    const bool endless = asks == PageAsks::alertsForever || asks == PageAsks::confirmsForever;
    const bool confirms = asks == PageAsks::confirmOnce || asks == PageAsks::confirmsForever;
    // For alertsForever and a second fetch, the call is alert('again 2') and the body "for (;;) {
    // alert('again 2'); }". The number at the end is how the reload row recognises that its dialog
    // comes from the page fetched again.
    const QByteArray call = QByteArray(confirms ? "confirm" : "alert") + "('" + (endless ? "again " : "hello ") +
                            QByteArray::number(fetch) + "')";
    const QByteArray body = endless ? "for (;;) { " + call + "; }" : call + ";";
    // Asked during the load, the dialog keeps the load from ending, which the stopping row needs.
    // Otherwise the question waits for the load event and 200 ms more, by which time the button
    // reloads instead of stopping.
    const QByteArray script =
        duringLoad ? body : "addEventListener('load', function () { setTimeout(function () { " + body + " }, 200); });";
    return "<title>Asks</title><p>asks</p><script>" + script + "</script>";
}

class PageDialogExit : public ::testing::TestWithParam<DialogExitCase> {};

// Builds the readable part of a test's name from the two enums, for instance
// "Back_OneConfirmation". Googletest accepts letters, digits and underscores here, and the names
// must be unique within a suite.
std::string dialogExitName(const ::testing::TestParamInfo<DialogExitCase> &info) {
    static const char *const ways[] = {
        "ClosingTheSession", "ClosingTheSplitPane", "SwitchingTheMode", "Quitting", "TypingAnAddress", "Back", "Reload",
        "Stopping"};
    static const char *const pages[] = {"OneAlert", "OneConfirmation", "AlertsForever", "ConfirmationsForever"};
    return std::string(ways[static_cast<int>(info.param.leave)]) + "_" + pages[static_cast<int>(info.param.asks)];
}

// The quitting rows end the application, which leaves their process unfit
// for another case: they are a suite of their own, run a process a case.
QList<DialogExitCase> everyDialogExit(bool quitting) {
    QList<DialogExitCase> cases;
    for (const LeaveBy leave :
         {LeaveBy::closingTheSession, LeaveBy::closingTheSplitPane, LeaveBy::switchingTheMode, LeaveBy::quitting,
          LeaveBy::typingAnAddress, LeaveBy::back, LeaveBy::reload, LeaveBy::stopping}) {
        // Keeps the quitting rows or the others, depending on the argument: true gives 4 cases,
        // one for each kind of page, and false gives 7 ways times 4 pages, 28.
        if ((leave == LeaveBy::quitting) != quitting) {
            continue;
        }
        for (const PageAsks asks :
             {PageAsks::alertOnce, PageAsks::confirmOnce, PageAsks::alertsForever, PageAsks::confirmsForever}) {
            cases.append({leave, asks});
        }
    }
    return cases;
}

} // namespace

// A dialog the page waits on is shown over the page and never traps it:
// whatever takes the user off the page answers it ("Cancel") first, answers
// at once whatever the page asks meanwhile, and does what was asked; nothing
// the dialog belongs to goes while the engine waits for it. A page that traps
// its pane never arrives, so the bound need only be far from zero: on an idle
// machine it takes under 2 s, and a busy one is given its due.
TEST_P(PageDialogExit, AnswersTheDialogFirst) {
    const DialogExitCase row = GetParam();
    const int leaveWithinMs = korvane::test::scaledDeadline(8000);
    const bool reloads = row.leave == LeaveBy::reload;
    // Stop is there only while the load runs, so that page asks during it.
    const bool stops = row.leave == LeaveBy::stopping;
    int fetches = 0;
    LocalHttpServer server([&](const HttpRequest &request) {
        if (request.target == "/first") {
            return htmlPage("<title>First</title><p>first</p>");
        }
        if (request.target == "/next") {
            return htmlPage("<title>Next</title><p>next</p>");
        }
        if (request.target == "/asks") {
            // Counts each fetch of this page, so a reload gets a page whose messages end in " 2".
            // The reload row is the one that asks after its load instead of during it.
            return htmlPage(askingPage(row.asks, ++fetches, !reloads));
        }
        return htmlPage("<p>none</p>", 404);
    });
    ASSERT_TRUE(server.isListening());
    const QUrl firstURL(server.baseAddress() + "/first");
    const QUrl nextURL(server.baseAddress() + "/next");

    test::HubHome home;
    // A connection name that was not registered gives a disconnected bus, and the palette is a
    // default one, so the desktop's appearance settings don't reach the window.
    SystemAppearance appearance{QDBusConnection(QStringLiteral("korvane-no-bus")), QPalette()};
    home.preferences().setBool(SessionStore::kHasOnboarded, true);
    std::unique_ptr<SessionStore> launched = home.launch();
    launched->setHomeVisible(false);
    auto scene = std::make_unique<AppScene>(appearance, std::move(launched));
    scene->show();
    scene->window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scene->window()));
    SessionStore &hub = scene->store();
    // Guarded pointers, here and for the pane and the view: leaving may delete what they point to,
    // and their turning null is how arrived() sees that it happened.
    QPointer<TerminalViewModel> session = hub.active();
    // A second session, so that one remains after the tested one has been closed and the split has
    // two to show. The first is selected again below to have its pane in front.
    hub.newSession();
    if (row.leave == LeaveBy::closingTheSplitPane) {
        hub.setSplitLayout(SplitLayout::halfHorizontal);
    }
    hub.select(session->id());
    session->setMode(AppMode::web);
    QPointer<WebPaneModel> web = &session->web();
    auto dialogs = std::make_shared<WatchedPageDialogs>();
    web->setDialogPresenter(dialogs);
    ASSERT_TRUE(waitUntil([&] { return web->webView() != nullptr && web->webView()->isVisible(); }));
    QPointer<QWebEngineView> view = web->webView();
    QPointer<WebPaneView> pane = scene->window().findChild<WebPaneView *>();
    ASSERT_NE(pane, nullptr);
    // Only this row needs an earlier page to go back to; the others start with the asking page.
    if (row.leave == LeaveBy::back) {
        web->go(firstURL.toString());
        ASSERT_TRUE(waitUntil([&] { return web->pageTitle() == "First" && !web->isLoading(); }, kLoadMs));
    }

    // A dialog waits in the pane, shown or not.
    const auto openDialog = [&]() -> QMessageBox * {
        // The dialog is looked up below the view, so this must cope with the view being gone,
        // which counts as no dialog.
        return view ? view->findChild<QMessageBox *>(QStringLiteral("pageDialog")) : nullptr;
    };
    const auto waitingDialog = [&]() -> QMessageBox * {
        QMessageBox *box = openDialog();
        return box != nullptr && box->isVisible() ? box : nullptr;
    };
    // Leaves through the controls a user would use where there are some: the quit menu entry, the
    // address field, the back and reload buttons. Reload and stop share one button, and the state
    // of the load decides which it does.
    const auto leave = [&] {
        switch (row.leave) {
        case LeaveBy::closingTheSession:
            hub.closeSession(session->id());
            return;
        case LeaveBy::closingTheSplitPane:
            hub.closePaneFromSplit(session->id());
            return;
        case LeaveBy::switchingTheMode:
            session->setMode(AppMode::infinity);
            return;
        case LeaveBy::quitting:
            findAppMenuAction(*scene->window().menuBar(), AppCommand::quit)->trigger();
            return;
        case LeaveBy::typingAnAddress:
            pane->addressField()->selectAll();
            QTest::keyClicks(pane->addressField(), nextURL.toString());
            QTest::keyClick(pane->addressField(), Qt::Key_Return);
            return;
        case LeaveBy::back:
            QTest::mouseClick(pane->backButton(), Qt::LeftButton);
            return;
        case LeaveBy::reload:
        case LeaveBy::stopping:
            QTest::mouseClick(pane->reloadButton(), Qt::LeftButton);
            return;
        }
    };
    const auto arrived = [&] {
        switch (row.leave) {
        case LeaveBy::closingTheSession:
        case LeaveBy::closingTheSplitPane:
            return session.isNull() && view.isNull();
        case LeaveBy::switchingTheMode:
            return session->mode() == AppMode::infinity && openDialog() == nullptr;
        case LeaveBy::quitting:
            // Not judged here: quitting is checked after the application's loop has ended, from
            // the store's shutting-down flag.
            return false;
        case LeaveBy::typingAnAddress:
            return web->loadedURL() == nextURL && web->pageTitle() == "Next";
        case LeaveBy::back:
            return web->loadedURL() == firstURL && web->pageTitle() == "First";
        case LeaveBy::reload: {
            // The reloaded page asks again, so arrival is the sight of a dialog from the second
            // fetch. One ending in " 1" would be the old page still asking.
            QMessageBox *box = waitingDialog();
            return box != nullptr && box->informativeText().endsWith(" 2");
        }
        case LeaveBy::stopping:
            return !web->isLoading() && openDialog() == nullptr;
        }
        return false;
    };

    // Everything below runs inside the dialog's wait, as the user's
    // clicks would.
    bool seen = false;
    bool left = false;
    bool done = false;
    bool askedAfterArriving = false;
    bool finished = false;
    qint64 tookMs = -1;
    qsizetype shownBeforeLeaving = 0;
    QElapsedTimer sinceLeaving;
    QElapsedTimer sinceArriving;
    // Closing the session, if it is still there, takes down a page that might ask without end.
    // That way a failed row ends here as well instead of holding up the tests after it.
    const auto finish = [&] {
        if (session) {
            hub.closeSession(session->id());
        }
        finished = true;
    };
    QTimer watcher;
    watcher.setInterval(20);
    // Goes through three stages: wait for the dialog and leave, wait to arrive or give up after
    // the time limit, then watch for 500 ms longer. `finished` makes later ticks do nothing.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (finished) {
            return;
        }
        if (!left) {
            QMessageBox *box = waitingDialog();
            // Leaves at the right moment only: for a reload the load must be over, as the button
            // would otherwise stop it, and for stopping it must still run.
            if (box == nullptr || (reloads && web->isLoading()) || (stops && !web->isLoading())) {
                return;
            }
            // What the user sees there: the dialog, not what covers it.
            const QWidget *hit = QApplication::widgetAt(box->mapToGlobal(box->rect().center()));
            // Asks which widget is on top at the dialog's centre. It has to be the dialog's parent
            // or something inside it; a widget from elsewhere in the window lying over the pane
            // would mean that the user could not see the dialog.
            seen = hit != nullptr && (hit == box->parentWidget() || box->parentWidget()->isAncestorOf(hit));
            shownBeforeLeaving = dialogs->shown.size();
            // Set before leave() is called, because leaving may run events and let this timer fire
            // again inside the call. Set afterwards, the same tick could leave twice.
            left = true;
            sinceLeaving.start();
            leave();
            return;
        }
        if (!done) {
            if (arrived()) {
                done = true;
                tookMs = sinceLeaving.elapsed();
                sinceArriving.start();
            } else if (sinceLeaving.elapsed() > leaveWithinMs) {
                finish();
            }
            return;
        }
        // It stays where it arrived: a page left asks nothing more.
        askedAfterArriving = askedAfterArriving || (!reloads && openDialog() != nullptr);
        if (sinceArriving.elapsed() > 500) {
            finish();
        }
    });
    watcher.start();
    if (row.leave == LeaveBy::quitting) {
        // Quitting ends the application's own event loop, which runs here.
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &QCoreApplication::quit);
        deadline.start(60000);
        // Queued so that the load starts inside exec(), the loop that quitting has to end. The 60
        // s timer above ends it too if the dialog does not come, and `left` then stays false.
        QTimer::singleShot(0, [&] { web->go(server.baseAddress() + "/asks"); });
        QCoreApplication::exec();
        tookMs = left ? sinceLeaving.elapsed() : -1;
        // The loop may also have ended by the deadline, so its return alone proves nothing; the
        // store must have begun its shutdown.
        done = left && scene->store().isShuttingDown();
        finished = true;
    } else {
        web->go(server.baseAddress() + "/asks");
    }
    // The non-quitting rows run here, as this wait drives the events in which the page loads and
    // the watcher fires. For the quitting rows `finished` is already set.
    EXPECT_TRUE(waitUntil([&] { return finished; }, 60000));
    watcher.stop();

    EXPECT_TRUE(left) << "the page's dialog was shown";
    EXPECT_TRUE(seen) << "the dialog was visible over the page";
    EXPECT_TRUE(done) << "the pane went where it was sent";
    EXPECT_GE(tookMs, 0);
    EXPECT_LE(tookMs, leaveWithinMs) << "took " << tookMs << " ms";
    EXPECT_FALSE(dialogs->answers.contains(true)) << "every confirmation was answered Cancel";
    // What was presented after the leave began. An endless page goes on asking while it is left,
    // and those questions must be answered without a dialog; the reload row may show messages of
    // its second fetch.
    const QStringList shownAfter = dialogs->shown.mid(shownBeforeLeaving);
    for (const QString &message : shownAfter) {
        EXPECT_TRUE(reloads && message.endsWith(" 2")) << "shown while the page was left: " << message.toStdString();
    }
    EXPECT_FALSE(askedAfterArriving);

    // Quitting has already begun the shutdown; the other rows still have to do it before the scene
    // goes.
    if (!scene->store().isShuttingDown()) {
        scene->store().shutdownAll();
    }
    scene.reset();
    QCoreApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(EveryWayOffThePage, PageDialogExit, ::testing::ValuesIn(everyDialogExit(false)),
                         dialogExitName);
INSTANTIATE_TEST_SUITE_P(QuittingWithADialog, PageDialogExit, ::testing::ValuesIn(everyDialogExit(true)),
                         dialogExitName);

// A local site's page opens only its own folder's files, whichever way it
// asks; the user may still type any address.
TEST_F(WebPaneTest, ALocalSitesPagesStayInItsFolder) {
    // One page for both places: a single arg() call fills the three markers with its name. The
    // message to the parent tells the site's page that the framed file's script really ran, which
    // the frame's load event alone does not.
    const QByteArray target = "<title>%1</title><p>%1</p><script>parent.postMessage('%1', '*');</script>";
    writePage("site/inside.html", QString::fromLatin1(target).arg("Inside").toUtf8());
    const QString outside = writePage("outside/outside.html", QString::fromLatin1(target).arg("Outside").toUtf8());
    const QString index = writePage("site/index.html", "<title>Site</title><p>site</p><script>window.got = [];"
                                                       "addEventListener('message', function (e) {"
                                                       " window.got.push(e.data); });</script>");
    struct Case {
        const char *how;
        const char *script; // %1: the address, relative to the site's page
    };
    const Case ways[] = {
        {"link click", "var a = document.createElement('a'); a.href = '%1'; a.textContent = 'go';"
                       "document.body.appendChild(a); a.click(); 1"},
        {"script", "location.href = '%1'; 1"},
        {"window.open", "window.open('%1'); 1"},
        {"iframe", "var f = document.createElement('iframe'); f.onload = function () { window.framed = true; };"
                   "f.src = '%1'; document.body.appendChild(f); 1"},
    };
    const struct {
        const char *where;
        const char *address;
        const char *title;
    } places[] = {{"inside", "inside.html", "Inside"}, {"outside", "../outside/outside.html", "Outside"}};

    for (const Case &way : ways) {
        for (const auto &place : places) {
            SCOPED_TRACE(std::string(way.how) + " to a file " + place.where + " the site's folder");
            // A new pane for each combination, so the note and the history left by one do not
            // colour the next.
            WebPaneModel own;
            own.setDialogPresenter(dialogs);
            showSized(own);
            ASSERT_TRUE(waitForLoad(own, [&] { own.go(root.filePath("site")); }));
            ASSERT_TRUE(waitUntil([&] { return own.pageTitle() == "Site"; }, kLoadMs));
            const bool frame = std::string(way.how) == "iframe";
            const bool allowed = std::string(place.where) == "inside";
            evaluate(own.webView(), QString::fromLatin1(way.script).arg(place.address));
            if (frame) {
                // The frame reports its load event in the refused case too, so this wait ends in
                // both rows. The list of messages is read after it, and an empty one then means
                // that the outside page's script did not run.
                ASSERT_TRUE(
                    waitUntil([&] { return evaluate(own.webView(), "window.framed === true").toBool(); }, kLoadMs));
                const QStringList got = evaluate(own.webView(), "window.got").toStringList();
                EXPECT_EQ(got, allowed ? QStringList{place.title} : QStringList{});
                EXPECT_EQ(own.loadedURL(), QUrl::fromLocalFile(index));
            } else if (allowed) {
                EXPECT_TRUE(waitUntil([&] { return own.pageTitle() == place.title && !own.isLoading(); }, kLoadMs));
                EXPECT_EQ(own.statusLine(), "");
            } else {
                // The note is the sign that the refusal has taken place. Checking the title and
                // address first would pass simply because nothing had happened yet.
                EXPECT_TRUE(waitUntil([&] { return !own.statusLine().isEmpty(); }, kLoadMs)) << "a note in the pane";
                EXPECT_EQ(own.statusLine(),
                          "The page tried to open a file outside its site's folder; it stays closed.");
                EXPECT_EQ(own.pageTitle(), "Site");
                EXPECT_EQ(own.loadedURL(), QUrl::fromLocalFile(index));
                // Asks the engine's document as well as the pane: the model might keep its old
                // title although the page had changed underneath.
                EXPECT_EQ(evaluate(own.webView(), "document.title").toString(), "Site");
            }
        }
    }

    // What the user types opens as typed.
    ASSERT_TRUE(goAndWait(root.filePath("site")));
    // The same file that the page could not open, now given as the user's own address. The folder
    // rule depends on who asks, not on the file.
    ASSERT_TRUE(goAndWaitForTitle(outside, "Outside"));
    EXPECT_EQ(pane.loadedURL(), QUrl::fromLocalFile(outside));
}

// Under a window manager, as a user has it: the window that was framed,
// placed and focused at start is the one the page shows in. Remaking it for
// the page would give it a new native id, a new place, and leave the input
// focus on a window that is gone.
TEST(WebPaneWindow, TheFirstPageOpensInTheWindowAlreadyOnScreen) {
    test::PrivateWindowManager manager;
    ASSERT_TRUE(manager.running()) << "openbox did not take the screen";
    test::HubHome home;
    SystemAppearance appearance{QDBusConnection(QStringLiteral("korvane-no-bus")), QPalette()};
    home.preferences().setBool(SessionStore::kHasOnboarded, true);
    std::unique_ptr<SessionStore> launched = home.launch();
    launched->setHomeVisible(false);
    launched->setOnboardingVisible(false);
    auto scene = std::make_unique<AppScene>(appearance, std::move(launched));
    scene->show();
    MainWindow &window = scene->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::scaledDeadline(5000)));
    const WId native = window.winId();
    // The manager grants the focus in its own time, so it is waited for. The id read before the
    // page loads is the reference for the checks that follow.
    ASSERT_TRUE(waitUntil([&] { return manager.focusedWindow() == native; })) << "the manager focuses the new window";
    const std::optional<QPoint> placed = manager.screenPosition(native);
    // Needed for the later comparison: two missing positions would compare equal and hide a window
    // that could not be found.
    ASSERT_TRUE(placed.has_value());

    QTemporaryDir site;
    QFile page(site.filePath("index.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<title>First page</title><body style='background:#12ab34'><p>hello</p></body>");
    page.close();
    TerminalViewModel *session = scene->store().active();
    session->setMode(AppMode::web);
    WebPaneModel &web = session->web();
    ASSERT_TRUE(waitUntil([&] { return web.webView() != nullptr && web.webView()->isVisible(); }));
    web.go(site.path());
    ASSERT_TRUE(waitUntil([&] { return web.pageTitle() == "First page" && !web.isLoading(); }, kLoadMs));
    // Lets window changes that are still queued take effect, so that a remade or moved window
    // would show in the checks below.
    QCoreApplication::processEvents();

    EXPECT_EQ(window.winId(), native) << "the window's native window was remade";
    EXPECT_EQ(manager.screenPosition(window.winId()), placed) << "the window moved on screen";
    EXPECT_EQ(manager.focusedWindow(), native) << "the window lost the input focus";
    // And the page shows there: what the X server holds at the view's
    // middle is the page's own colour.
    QWebEngineView *view = web.webView();
    const QPoint middle = view->mapToGlobal(view->rect().center());
    const auto shownThere = [&] {
        // Window 0 is the whole screen, so the pixel is what is displayed there, including
        // anything that lies on top of the view. The text is at the page's top, which leaves the
        // middle to the background colour.
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, middle.x(), middle.y(), 1, 1).toImage();
        return shot.pixelColor(0, 0);
    };
    // The page may be painted a little after its load has ended, so the pixel is read again until
    // it matches #12ab34.
    EXPECT_TRUE(waitUntil([&] { return shownThere() == QColor(0x12, 0xab, 0x34); })) << qPrintable(shownThere().name());
    scene->store().shutdownAll();
}
