#pragma once

#include "Services/ProcessCancelToken.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <thread>

class QTcpSocket;

namespace korvane {

// A static file server over one folder for a finished site that has no
// server of its own: python3's http.server, a child of this process run
// through the process runner, listening on the loopback interface only. It
// lists no folder: one without an index is not found.
// Nothing is typed into any terminal for it. One site at a time: a new
// start ends the running server first. Main thread only.
class StaticSiteServer : public QObject {
    Q_OBJECT
public:
    // The port tried first; when it is taken another free one is used.
    static constexpr quint16 kPreferredPort = 4599;

    explicit StaticSiteServer(QObject *parent = nullptr);
    // Ends the server, if one runs.
    ~StaticSiteServer() override;

    StaticSiteServer(const StaticSiteServer &) = delete;
    StaticSiteServer &operator=(const StaticSiteServer &) = delete;

    // Starts serving `folder` and gives the port it will listen on; none
    // when no loopback port could be had. Whether the server really came
    // up tells whenAnswering().
    std::optional<quint16> start(const QString &folder);
    // Ends the server and waits until it is gone. Safe when none runs.
    void stop();

    bool isRunning() const { return worker_.joinable() && !ended_; }
    // The server's process id while it runs (0 before it started, and once
    // it ended).
    pid_t pid() const { return pid_; }
    quint16 port() const { return port_; }

    // Calls `done` once: true as soon as the server accepts a connection,
    // false when it ended or did not answer within `deadline`. A stop or
    // a new start before that also ends the wait with false.
    void whenAnswering(std::chrono::milliseconds deadline, std::function<void(bool)> done);

    // `preferred` when it is free on 127.0.0.1, else a port the system
    // hands out as free; none when neither can be had.
    static std::optional<quint16> freeLoopbackPort(quint16 preferred);

private:
    struct Wait;
    void probe(const std::shared_ptr<Wait> &wait);
    void finishWait(const std::shared_ptr<Wait> &wait, bool answering);

    std::thread worker_;
    std::shared_ptr<ProcessCancelToken> cancel_;
    std::atomic<pid_t> pid_{0};
    std::atomic<bool> ended_{false};
    quint16 port_ = 0;
    // Every start and stop advances it: a wait of an earlier server ends.
    quint64 serial_ = 0;
    std::shared_ptr<Wait> wait_;
};

} // namespace korvane
