/*
 * Runs a python3 child that serves one folder on the loopback address, and reports when it accepts
 * connections. start() picks a port and hands the child to a worker thread, which sets ended_ once
 * ProcessRunner::run returns. whenAnswering() tries TCP connections through probe() until one
 * succeeds, the child has ended or the time is up. stop() settles the pending wait, cancels the
 * child and joins the thread; start() and the destructor both go through it.
 */
#include "Services/StaticSiteServer.h"

#include "Services/ProcessHandle.h"
#include "Services/ProcessRunner.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace korvane {

namespace {

constexpr int kProbeIntervalMs = 100;

// python3's file server, less its listings of folders: a folder without an
// index answers "not found", so nothing loaded from the server is a list of
// the project's files in place of a page. The port and the folder follow
// the script on the command line.
constexpr char kServerWithoutListings[] = R"(import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def list_directory(self, path):
        self.send_error(404, "No page here")
        return None
handler = functools.partial(Handler, directory=sys.argv[2])
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), handler).serve_forever()
)";

} // namespace

// One pending whenAnswering() call. Socket handlers and retry timers share ownership of it, so it
// can outlive its place in wait_; serial is the value serial_ had when the wait began.
struct StaticSiteServer::Wait {
    quint64 serial = 0;
    std::chrono::milliseconds deadline{0};
    QElapsedTimer elapsed;
    std::function<void(bool)> done;
    QPointer<QTcpSocket> socket;
};

StaticSiteServer::StaticSiteServer(QObject *parent) : QObject(parent) {}

StaticSiteServer::~StaticSiteServer() {
    stop();
}

std::optional<quint16> StaticSiteServer::freeLoopbackPort(quint16 preferred) {
    for (const quint16 candidate : {preferred, quint16(0)}) {
        QTcpServer probe;
        // Port 0 lets the system choose. The listener closes when it goes out of scope, which
        // leaves the port free for the child to bind.
        if (probe.listen(QHostAddress::LocalHost, candidate)) {
            return probe.serverPort();
        }
    }
    return std::nullopt;
}

std::optional<quint16> StaticSiteServer::start(const QString &folder) {
    stop();
    const std::optional<quint16> port = freeLoopbackPort(kPreferredPort);
    if (!port) {
        return std::nullopt;
    }
    port_ = *port;
    // Reset before the thread starts: the worker sets it when the run returns, and a later reset
    // could wipe out a quick failure.
    ended_ = false;
    pid_ = 0;
    cancel_ = std::make_shared<ProcessCancelToken>();

    ProcessRequest request;
    request.program = QStringLiteral("python3");
    // Bound to the loopback address: the site under test is never offered
    // to the network.
    request.arguments = {QStringLiteral("-c"), QString::fromLatin1(kServerWithoutListings), QString::number(*port),
                         folder};
    request.workingDirectory = folder;
    request.endLeftoversAfterExit = true;
    worker_ = std::thread([this, request, cancel = cancel_] {
        ProcessRunner::run(request, cancel.get(),
                           [this](const std::shared_ptr<ProcessHandle> &handle) { pid_ = handle->pid(); });
        pid_ = 0;
        ended_ = true;
    });
    return port;
}

void StaticSiteServer::stop() {
    ++serial_;
    if (const std::shared_ptr<Wait> wait = std::exchange(wait_, nullptr)) {
        finishWait(wait, false);
    }
    if (!worker_.joinable()) {
        return;
    }
    cancel_->cancel();
    // Must come before a new start, since assigning to a std::thread that is still joinable
    // terminates the program.
    worker_.join();
    pid_ = 0;
    ended_ = true;
}

void StaticSiteServer::whenAnswering(std::chrono::milliseconds deadline, std::function<void(bool)> done) {
    if (const std::shared_ptr<Wait> earlier = std::exchange(wait_, nullptr)) {
        finishWait(earlier, false);
    }
    auto wait = std::make_shared<Wait>();
    wait->serial = serial_;
    wait->deadline = deadline;
    wait->elapsed.start();
    wait->done = std::move(done);
    wait_ = wait;
    // The first attempt is made at once, so done can be called with false before this returns, for
    // instance when no server runs.
    probe(wait);
}

void StaticSiteServer::probe(const std::shared_ptr<Wait> &wait) {
    if (wait_ != wait || wait->serial != serial_) {
        return;
    }
    // Time is checked only between attempts: with a 250 ms deadline and immediate refusals, tries
    // fall near 0, 100 and 200 ms, and the call near 300 ms gives up.
    if (!isRunning() || wait->elapsed.elapsed() >= wait->deadline.count()) {
        finishWait(wait, false);
        return;
    }
    auto *socket = new QTcpSocket(this);
    wait->socket = socket;
    connect(socket, &QTcpSocket::connected, this, [this, wait, socket] {
        socket->abort();
        socket->deleteLater();
        if (wait_ == wait) {
            finishWait(wait, true);
        }
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, wait, socket] {
        socket->deleteLater();
        QTimer::singleShot(kProbeIntervalMs, this, [this, wait] { probe(wait); });
    });
    socket->connectToHost(QHostAddress::LocalHost, port_);
}

void StaticSiteServer::finishWait(const std::shared_ptr<Wait> &wait, bool answering) {
    if (wait_ == wait) {
        wait_ = nullptr;
    }
    if (wait->socket) {
        // Disconnected first, so that the dropped socket cannot schedule another probe.
        wait->socket->disconnect(this);
        wait->socket->abort();
        wait->socket->deleteLater();
    }
    if (std::function<void(bool)> done = std::exchange(wait->done, nullptr)) {
        done(answering);
    }
}

} // namespace korvane
