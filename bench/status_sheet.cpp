// The status sheet of an autonomous run, offscreen: one frame of the running
// border of the collapsed sheet at two widths (it is drawn about every 16 ms
// while the sheet is collapsed, so a frame must cost at most 1 ms), and one
// full refresh of the expanded sheet, painted, over 16 terminal states with
// checks and 200 logged calls (at most 8 ms, half a frame).
#include "Models/SessionStore.h"
#include "Services/BrainConsole.h"
#include "Services/InMemorySecretStore.h"
#include "Services/Preferences.h"
#include "Views/RunningBorder.h"
#include "Views/StatusSheetColors.h"
#include "Views/SupervisorSheet.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

using namespace korvane;

namespace {

void borderFrame(benchmark::State &state, int width) {
    QImage frame(width, 40, QImage::Format_ARGB32_Premultiplied);
    double seconds = 1000;
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        RunningBorder::paint(painter, QRectF(0, 0, width, 40), 12, StatusSheetColors::accentGreen(), seconds);
        painter.end();
        seconds += 0.016;
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_RunningBorderFrame800(benchmark::State &state) {
    borderFrame(state, 800);
}
BENCHMARK(BM_RunningBorderFrame800)->Unit(benchmark::kMillisecond);

void BM_RunningBorderFrame1600(benchmark::State &state) {
    borderFrame(state, 1600);
}
BENCHMARK(BM_RunningBorderFrame1600)->Unit(benchmark::kMillisecond);

// A run over 16 terminals whose states take turns between two versions, so
// that every refresh has new text, checks and marks to show.
QHash<QUuid, AFKMode::TerminalAFKState> statesOf(const QList<QUuid> &ids, int turn) {
    QHash<QUuid, AFKMode::TerminalAFKState> states;
    for (int i = 0; i < ids.size(); ++i) {
        AFKMode::TerminalAFKState state;
        state.title = QStringLiteral("Terminal %1").arg(i + 1);
        state.progress = QStringLiteral("Pass %1: writing the handlers for the %2 endpoint and their tests")
                             .arg(turn)
                             .arg(i % 2 == turn % 2 ? QStringLiteral("orders") : QStringLiteral("refunds"));
        state.lastPass = turn;
        state.supervising = (i + turn) % 4 == 0;
        state.complete = (i + turn) % 5 == 0;
        if ((i + turn) % 6 == 0) {
            state.blocker = QStringLiteral("Waits for the database password");
        }
        for (int t = 0; t < 2 + (i + turn) % 3; ++t) {
            state.tests.append({QStringLiteral("check %1").arg(t), (t + turn) % 2 == 0});
        }
        states.insert(ids[i], state);
    }
    return states;
}

void BM_ExpandedSheetRefresh(benchmark::State &state) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    InMemorySecretStore secrets;
    SessionStore hub(*preferences, secrets);
    BrainConsole console(*preferences);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 200; ++i) {
        const QUuid id = console.begin(QStringLiteral("AFK"), QStringLiteral("prompt %1").arg(i), i, start);
        console.finish(id, QStringLiteral("reply"), true, BrainUsage{1000, 200, 5000, 100, 0.01 * i},
                       start.addMSecs(1500));
    }
    QList<QUuid> ids;
    for (int i = 0; i < 16; ++i) {
        ids.append(QUuid::createUuid());
    }
    hub.afk().setRunning(true);
    hub.afk().setEndsAt(start.addSecs(1800));
    hub.afk().setAttachedSessionIDs(QSet<QUuid>(ids.begin(), ids.end()));
    hub.setSupervisorSheetExpanded(true);
    QWidget window;
    window.resize(1200, 600);
    auto *sheet = new SupervisorSheet(hub, console, Theme(ColorScheme::dark), &window);
    sheet->resize(1200, 560);
    window.show();
    QCoreApplication::processEvents();
    int turn = 0;
    for (auto _ : state) {
        hub.afk().setTerminalStates(statesOf(ids, ++turn));
        hub.afk().setPassCount(turn);
        sheet->refresh();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        sheet->repaint();
    }
    hub.shutdownAll();
}
BENCHMARK(BM_ExpandedSheetRefresh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
