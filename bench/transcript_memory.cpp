// A folder of 100,000 agent transcripts, read the way the app reads them: the
// hub's scan of past agent sessions (opening the search palette starts one),
// the scan the palette starts again with a search over its candidates, and
// the listing of the folder's transcripts that attributes a conversation to
// a terminal. Prints the process's anonymous memory before the reads and
// after them, as the app leaves it (nothing here gives freed memory back).
//
// Goal: under 50 MiB kept over the figure before the reads.
#include "Models/GlobalSearch.h"
#include "Models/SessionStore.h"
#include "Services/BackgroundWork.h"
#include "Services/ClaudeSessionScanner.h"
#include "Services/ClaudeTranscriptReader.h"

#include "support/AnonymousMemory.h"
#include "support/HubHome.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <cstdio>
#include <memory>

using namespace korvane;

namespace {

constexpr int kTranscripts = 100'000;
constexpr double kGoalMiB = 50;

void runEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray transcript(const QString &cwd, int i) {
    const auto line = [](const QJsonObject &record) {
        return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    };
    return line({{"type", "user"},
                 {"cwd", cwd},
                 {"message", QJsonObject{{"role", "user"},
                                         {"content", QStringLiteral("Fix the flaky test number %1 in the parser and "
                                                                    "explain what was wrong with it.")
                                                         .arg(i)}}}}) +
           line({{"type", "assistant"},
                 {"message",
                  QJsonObject{{"role", "assistant"}, {"content", QStringLiteral("Looking at test %1 now.").arg(i)}}}});
}

// Runs the event loop until `done`, for at most ten minutes.
template <typename Condition>
bool runEventsUntil(Condition done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 600'000) {
        runEventsFor(20);
    }
    return done();
}

// The scan the search palette starts when it opens, on a worker thread as
// the hub runs it; false when it did not end in time.
bool paletteScan() {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    BackgroundWork::start([finished] {
        ClaudeSessionScanner::scan(ClaudeSessionScanner::transcriptRoot());
        *finished = true;
    });
    return runEventsUntil([&] { return finished->load(); });
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    korvane::test::HubHome home;
    const QString cwd = home.home() + QStringLiteral("/project");
    const QString folder = ClaudeSessionScanner::projectFolder(ClaudeSessionScanner::transcriptRoot(), cwd);
    QDir().mkpath(folder);
    for (int i = 0; i < kTranscripts; ++i) {
        QFile file(folder + '/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".jsonl");
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "transcript memory: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        file.write(transcript(cwd, i));
    }
    std::unique_ptr<SessionStore> hub = home.launch();
    runEventsFor(3000);
    const double before = korvane::test::anonymousMemoryMiB();

    QElapsedTimer timer;
    timer.start();
    hub->loadClaudeSessionsIfNeeded();
    bool scanned = runEventsUntil([&] { return !hub->claudeSessions().isEmpty(); });
    const double scanMs = double(timer.nsecsElapsed()) / 1e6;
    const double afterScan = korvane::test::anonymousMemoryMiB();
    scanned = paletteScan() && scanned;
    const qsizetype hits = GlobalSearch::rank(hub->searchCandidates(), QStringLiteral("flaky parser")).size();
    const qsizetype listed = ClaudeTranscriptReader::transcripts(cwd, ClaudeSessionScanner::transcriptRoot()).size();
    runEventsFor(1000);
    const double after = korvane::test::anonymousMemoryMiB();

    std::printf("transcript memory: %d transcripts in one folder; the hub's scan took %.0f ms and found %lld "
                "sessions; a search gave %lld hits; %lld transcripts listed for attribution\n",
                kTranscripts, scanMs, static_cast<long long>(hub->claudeSessions().size()),
                static_cast<long long>(hits), static_cast<long long>(listed));
    std::printf("transcript memory: anonymous memory %.1f MiB before, %.1f MiB after the scan, %.1f MiB after the "
                "search: %.1f MiB kept (goal < %.0f MiB)\n",
                before, afterScan, after, after - before, kGoalMiB);
    hub->shutdownAll();
    return scanned && after - before < kGoalMiB ? 0 : 1;
}
