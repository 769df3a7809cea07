// One accessibility snapshot of a window of 2,000 widgets (one in ten a
// button) in another application, read over AT-SPI on a private X server and
// session bus: the time, the elements visited and the calls per element that
// libatspi's cache could not answer. Target: under 1 s.
#include "Services/AXTreeReader.h"
#include "support/CoachTarget.h"
#include "support/PrivateAccessibilityBus.h"
#include "support/PrivateSessionBus.h"
#include "support/PrivateXvfb.h"
#include "support/ReaderSnapshot.h"
#include "support/WaitUntil.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcessEnvironment>

#include <memory>
#include <optional>

using korvane::AXSnapshot;
using korvane::AXTreeReader;

namespace {

struct Fixture {
    korvane::test::PrivateSessionBus session;
    std::unique_ptr<korvane::test::PrivateAccessibilityBus> accessibility;
    std::unique_ptr<korvane::test::CoachTarget> target;
    std::unique_ptr<AXTreeReader> reader;

    Fixture() {
        if (!session.isRunning()) {
            return;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", session.address().toUtf8());
        accessibility = std::make_unique<korvane::test::PrivateAccessibilityBus>(session.address());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        target = std::make_unique<korvane::test::CoachTarget>(environment);
        target->openWindow(QStringLiteral("widgets w 2000"));
        reader = std::make_unique<AXTreeReader>();
    }

    std::optional<AXSnapshot> snapshot() { return korvane::test::takeSnapshot(*reader, target->pid(), 60000); }
};

void BM_SnapshotOf2000Widgets(benchmark::State &state) {
    Fixture fixture;
    if (!fixture.reader || !fixture.target->started()) {
        state.SkipWithError("no accessibility bus or target application");
        return;
    }
    // The application registers and lays out its window in its own time.
    korvane::test::waitUntil(
        [&] {
            const std::optional<AXSnapshot> taken = fixture.snapshot();
            return taken && taken->treeText.contains(QStringLiteral("\"button 1990\""));
        },
        60000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture.snapshot());
    }
    const AXTreeReader::Cost cost = fixture.reader->lastSnapshotCost();
    state.counters["visited"] = cost.visited;
    state.counters["calls_per_element"] = cost.visited > 0 ? double(cost.calls) / cost.visited : 0.0;
}
BENCHMARK(BM_SnapshotOf2000Widgets)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    korvane::test::PrivateXvfb xvfb(QSize(1920, 1200));
    if (xvfb.started()) {
        qputenv("DISPLAY", xvfb.display().toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
