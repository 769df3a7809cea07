// How long the main thread is held while the remote-control links take in
// large or many messages. The dashboard connector and the chat-bot client run
// on the main thread against local servers on a thread of their own; a timer
// on the main thread ticks every 10 ms and each tick's lateness is one
// sample. Scenarios: a dashboard message just under the size limit, a 5 MB
// dashboard message, 1,000 small dashboard messages a second for 3 s, a Bot
// API reply just under its limit, and a 5 MB chat-bot update.
//
// Target: p99 lateness under 50 ms in every scenario.
#include "Services/InMemorySecretStore.h"
#include "Services/Preferences.h"
#include "Services/RealtimeSocket.h"
#include "Services/RemoteConnector.h"
#include "Services/TelegramBridge.h"

#include "support/FakeBotApi.h"
#include "support/LocalDashboardBackend.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace korvane;

namespace {

constexpr int kTickMs = 10;
const QString kToken = QStringLiteral("7301948265:AAH-bench-token");
constexpr qint64 kChat = 4242;

// Runs the servers on a thread of their own, so that what they do to send a
// message never counts against the main thread.
class ServerThread {
public:
    ServerThread() {
        thread_.start();
        context_.moveToThread(&thread_);
    }
    ~ServerThread() {
        run([this] { objects_.clear(); });
        thread_.quit();
        thread_.wait();
    }

    // Runs `work` on the server thread and waits for it.
    void run(std::function<void()> work) {
        QSemaphore done;
        QMetaObject::invokeMethod(&context_, [&] {
            work();
            done.release();
        });
        done.acquire();
    }
    // Runs `work` on the server thread without waiting.
    void post(std::function<void()> work) { QMetaObject::invokeMethod(&context_, std::move(work)); }

    // Makes a T on the server thread; it lives until the thread ends.
    template <typename T>
    T &make() {
        T *made = nullptr;
        run([&] {
            auto object = std::make_shared<T>();
            made = object.get();
            objects_.push_back(std::move(object));
        });
        return *made;
    }

private:
    QThread thread_;
    QObject context_;
    std::vector<std::shared_ptr<void>> objects_;
};

// The lateness of a 10 ms timer on the main thread while `isDone` is false,
// in milliseconds, one sample per tick.
std::vector<double> latenessWhile(const std::function<bool()> &isDone, int timeoutMs = 60000) {
    std::vector<double> samples;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        samples.push_back(std::max<double>(0, double(now - last - kTickMs)));
        last = now;
    });
    ticker.start();
    while (!isDone() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return samples;
}

void report(benchmark::State &state, std::vector<double> samples) {
    if (samples.empty()) {
        state.SkipWithError("no samples");
        return;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double share) { return samples[std::min(samples.size() - 1, size_t(share * samples.size()))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = samples.back();
    state.counters["ticks"] = double(samples.size());
}

// A signed-in connector joined to the room of a backend on the server thread.
struct JoinedConnector {
    explicit JoinedConnector(ServerThread &servers) : backend(servers.make<test::LocalDashboardBackend>()) {
        backend.configure(*preferences);
        connector =
            std::make_unique<RemoteConnector>(secrets, *preferences, DashboardEndpoint::fromPreferences(*preferences));
        connector->signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret"));
        latenessWhile([&] { return connector->state().kind == RemoteConnector::State::Kind::joined; });
    }

    test::LocalDashboardBackend &backend;
    InMemorySecretStore secrets;
    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    std::unique_ptr<RemoteConnector> connector;
};

// A dashboard note of about `bytes` bytes as sent on the wire.
QJsonObject noteOfSize(qint64 bytes) {
    return {{"type", "note"}, {"message", QString(std::max<qint64>(0, bytes - 160), QLatin1Char('m'))}};
}

// `count` messages of `bytes` each, one every `gapMs`; measured until the
// connector has counted them all (a dropped one is never counted, so the
// ping after them all ends the run).
void dashboardScenario(benchmark::State &state, qint64 bytes, int count, int gapMs, bool dropped) {
    for (auto _ : state) {
        ServerThread servers;
        JoinedConnector joined(servers);
        test::LocalRealtimeServer &realtime = joined.backend.realtime;
        const QJsonObject message = noteOfSize(bytes);
        const int before = joined.connector->messageCount();
        servers.post([&realtime, message, count, gapMs] {
            auto *sender = new QTimer(&realtime);
            sender->setTimerType(Qt::PreciseTimer);
            auto sent = std::make_shared<int>(0);
            QObject::connect(sender, &QTimer::timeout, &realtime, [&realtime, sender, sent, message, count] {
                if (*sent == count) {
                    realtime.sendBroadcast({{"type", "note"}, {"message", "last"}});
                    sender->deleteLater();
                    return;
                }
                realtime.sendBroadcast(message);
                ++*sent;
            });
            sender->start(gapMs);
        });
        const int expected = before + (dropped ? 0 : count) + 1;
        report(state, latenessWhile([&] { return joined.connector->messageCount() >= expected; }));
        if (joined.connector->messageCount() < expected) {
            state.SkipWithError("not every message arrived");
        }
    }
}

void BM_DashboardMessageJustUnderTheLimit(benchmark::State &state) {
    dashboardScenario(state, RealtimeSocket::kMaxMessageBytes - 64, 5, 300, false);
}
BENCHMARK(BM_DashboardMessageJustUnderTheLimit)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DashboardMessageOfFiveMegabytes(benchmark::State &state) {
    dashboardScenario(state, qint64(5) << 20, 3, 500, true);
}
BENCHMARK(BM_DashboardMessageOfFiveMegabytes)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DashboardThousandMessagesASecond(benchmark::State &state) {
    dashboardScenario(state, 200, 3000, 1, false);
}
BENCHMARK(BM_DashboardThousandMessagesASecond)->Iterations(1)->Unit(benchmark::kMillisecond);

// The bot's polls, one after the other as the link makes them, while the
// Bot API on the server thread hands out a text of `bytes` characters, then
// "done".
void chatBotScenario(benchmark::State &state, qint64 bytes) {
    for (auto _ : state) {
        ServerThread servers;
        test::FakeBotApi &api = servers.make<test::FakeBotApi>();
        TelegramBridge bridge(kToken, api.baseAddress());
        bool drained = false;
        bridge.drainBacklog([&](bool) { drained = true; });
        latenessWhile([&] { return drained; });
        servers.run([&api, bytes] {
            api.queue(kChat, QString(bytes, QLatin1Char('x')));
            api.queue(kChat, QStringLiteral("done"));
        });
        bool finished = false;
        std::function<void()> pollOnce = [&] {
            bridge.poll(0, [&](const TelegramBridge::PollResult &result) {
                const bool last = std::any_of(result.messages.cbegin(), result.messages.cend(),
                                              [](const TelegramMessage &message) { return message.text == "done"; });
                if (last) {
                    finished = true;
                } else {
                    QTimer::singleShot(50, pollOnce);
                }
            });
        };
        pollOnce();
        report(state, latenessWhile([&] { return finished; }));
        if (!finished) {
            state.SkipWithError("the last message never arrived");
        }
    }
}

void BM_ChatBotReplyJustUnderTheLimit(benchmark::State &state) {
    chatBotScenario(state, TelegramBridge::kMaxReplyBytes - 200);
}
BENCHMARK(BM_ChatBotReplyJustUnderTheLimit)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ChatBotUpdateOfFiveMegabytes(benchmark::State &state) {
    chatBotScenario(state, qint64(5) << 20);
}
BENCHMARK(BM_ChatBotUpdateOfFiveMegabytes)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
