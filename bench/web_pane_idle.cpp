// The app at rest with a page open: the window shown on a private X server
// (xcb) with a window manager, past onboarding, one terminal session. First
// the share of a core the process uses with no page open; then with a local
// page open in the session's web pane, its address typed into the address
// field and Enter pressed, the focus left in that field; then after one click
// into the page. Beside each, what the X server and the browser engine's own
// processes spent. Once a page joins the window, the window composes through
// OpenGL (in software where there is no GPU), so whatever repaints at rest
// costs a whole window's drawing each time.
//
// Goal: with the page open and the address field focused, at most 0.5 % of a
// core, as without a page.
#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Models/WebPaneModel.h"
#include "Services/SystemAppearance.h"
#include "Services/WebEngineStartup.h"
#include "Views/AppScene.h"
#include "Views/MainWindow.h"
#include "Views/WebPaneView.h"

#include "support/HubHome.h"
#include "support/PrivateWindowManager.h"
#include "support/PrivateXvfb.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace korvane;

namespace {

constexpr int kSettleMilliseconds = 12000;
constexpr int kMeasuredMilliseconds = 30000;
constexpr int kLoadDeadlineMilliseconds = 60000;
constexpr double kGoalPercent = 0.5;

double ownSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct ProcStat {
    pid_t parent = 0;
    double seconds = 0;
};

// A process's parent and CPU seconds from /proc; nothing when unreadable.
std::optional<ProcStat> procStat(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t afterName = stat.rfind(')');
    if (afterName == std::string::npos) {
        return std::nullopt;
    }
    // After the name: state (3), parent (4), then fields 5 to 13, then utime
    // and stime.
    std::istringstream fields(stat.substr(afterName + 2));
    std::string state;
    ProcStat result;
    fields >> state >> result.parent;
    std::string field;
    for (int i = 5; i <= 13 && fields >> field; ++i) {
    }
    double user = 0;
    double system = 0;
    fields >> user >> system;
    result.seconds = (user + system) / double(sysconf(_SC_CLK_TCK));
    return result;
}

// CPU seconds of every process descended from this one (the browser
// engine's renderer, GPU and utility processes) that is still running.
double descendantsSeconds() {
    std::map<pid_t, ProcStat> all;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (number) {
            if (const std::optional<ProcStat> stat = procStat(pid)) {
                all.emplace(pid, *stat);
            }
        }
    }
    double seconds = 0;
    for (const auto &[pid, stat] : all) {
        for (pid_t up = stat.parent; up > 1;) {
            if (up == getpid()) {
                seconds += stat.seconds;
                break;
            }
            const auto parent = all.find(up);
            up = parent == all.end() ? 0 : parent->second.parent;
        }
    }
    return seconds;
}

void runEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename Condition>
bool runEventsUntil(const Condition &done, int milliseconds) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < milliseconds) {
        runEventsFor(50);
    }
    return done();
}

struct Share {
    double process = 0;
    double server = 0;
    double engine = 0;
};

// Lets what the last step started settle (a caret or cursor that rests
// after a while included), then the share of a core each side uses.
Share measureIdle(pid_t server) {
    runEventsFor(kSettleMilliseconds);
    QElapsedTimer clock;
    clock.start();
    const double own = ownSeconds();
    const double serverStart = procStat(server) ? procStat(server)->seconds : 0;
    const double engine = descendantsSeconds();
    runEventsFor(kMeasuredMilliseconds);
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    Share share;
    share.process = 100.0 * (ownSeconds() - own) / wall;
    share.server = 100.0 * ((procStat(server) ? procStat(server)->seconds : 0) - serverStart) / wall;
    share.engine = 100.0 * (descendantsSeconds() - engine) / wall;
    return share;
}

void print(const char *state, const Share &share, bool withGoal) {
    std::printf("web pane idle: %s: %.2f %% of a core over %d s%s; the X server %.2f %%, the engine's processes "
                "%.2f %%\n",
                state, share.process, kMeasuredMilliseconds / 1000,
                withGoal ? QStringLiteral(" (goal <= %1 %)").arg(kGoalPercent, 0, 'f', 1).toLatin1().constData() : "",
                share.server, share.engine);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    korvane::test::PrivateXvfb xvfb;
    if (!xvfb.started()) {
        std::fputs("web pane idle: could not start a private Xvfb\n", stderr);
        return 1;
    }
    qputenv("DISPLAY", xvfb.display().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    korvane::test::HubHome home;
    // As the app's own main: the engine's context sharing before the
    // application object.
    prepareWebEngineBeforeApplication();
    QApplication app(argc, argv);
    korvane::test::PrivateWindowManager manager;
    if (!manager.running()) {
        std::fputs("web pane idle: the window manager did not start\n", stderr);
        return 1;
    }
    QTemporaryDir site;
    QFile page(site.filePath(QStringLiteral("index.html")));
    if (!page.open(QIODevice::WriteOnly) ||
        page.write("<!doctype html><title>Local page</title><body><h1>A local page</h1><p>Nothing moves here.</p>"
                   "</body>") <= 0) {
        std::fputs("web pane idle: could not write the page\n", stderr);
        return 1;
    }
    page.close();

    home.preferences().setBool(SessionStore::kHasOnboarded, true);
    std::unique_ptr<SessionStore> store = home.launch();
    store->setHomeVisible(false);
    SystemAppearance appearance(QDBusConnection(QStringLiteral("korvane-no-bus")), QPalette());
    AppScene scene(appearance, std::move(store));
    scene.show();
    MainWindow &window = scene.window();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window, 10000)) {
        std::fputs("web pane idle: the window did not become active\n", stderr);
        return 1;
    }
    int status = 0;
    print("no page open", measureIdle(xvfb.pid()), false);

    TerminalViewModel *session = scene.store().active();
    session->setMode(AppMode::web);
    WebPaneModel &web = session->web();
    auto *pane = window.findChild<WebPaneView *>();
    if (pane == nullptr || !runEventsUntil([&] { return web.webView() != nullptr && web.webView()->isVisible(); },
                                           kLoadDeadlineMilliseconds)) {
        std::fputs("web pane idle: the web pane did not show\n", stderr);
        return 1;
    }
    QLineEdit *address = pane->addressField();
    address->setFocus(Qt::MouseFocusReason);
    address->selectAll();
    QTest::keyClicks(address, site.path());
    QTest::keyClick(address, Qt::Key_Return);
    if (!runEventsUntil([&] { return web.pageTitle() == QStringLiteral("Local page") && !web.isLoading(); },
                        kLoadDeadlineMilliseconds)) {
        std::fputs("web pane idle: the page did not load\n", stderr);
        return 1;
    }
    const Share focusedField = measureIdle(xvfb.pid());
    const bool fieldKeptFocus = address->hasFocus();
    print("a page open, the address field focused", focusedField, true);
    if (!fieldKeptFocus) {
        std::fputs("web pane idle: the address field lost the focus\n", stderr);
        status = 1;
    }
    if (focusedField.process > kGoalPercent) {
        status = 1;
    }

    QWebEngineView *view = web.webView();
    QTest::mouseClick(view->focusProxy() != nullptr ? view->focusProxy() : view, Qt::LeftButton, {},
                      view->rect().center());
    print("a page open, clicked into", measureIdle(xvfb.pid()), false);
    scene.store().shutdownAll();
    return status;
}
