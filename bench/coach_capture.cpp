// Window coaching's per-refresh and per-capture work: filtering and sorting a
// window list of 300 entries and reading one window's frame (both on every
// picker refresh, under 1 ms each), scaling a 3200 by 2000 capture down, and
// drawing the grid over a 1600 by 1000 image (under 100 ms). The frame is read
// from an X server of the benchmark's own.
#include "Services/GridOverlay.h"
#include "Services/WindowCapture.h"
#include "support/PrivateXvfb.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <optional>

using korvane::WindowCapture;
using WindowRecord = korvane::WindowListEntry;

namespace {

// Each field follows from the index alone, so every run filters and sorts the same 300 records.
QList<WindowRecord> windowRecords() {
    QList<WindowRecord> records;
    for (int i = 0; i < 300; ++i) {
        WindowRecord r;
        r.layer = i % 10 == 0 ? 1 : 0;
        // Seven owners, 1000 to 1006. The 1003 that BM_ParseWindowList passes owns 43 records (i =
        // 3, 10, up to 297), so that argument has matches in the list.
        r.ownerPID = 1000 + i % 7;
        r.number = quint32(0x400000 + i);
        // The remainders keep widths within 100 to 1599 and heights within 60 to 959, so no record
        // is empty: i = 41 gives 117 by 433.
        r.bounds = QRectF(i, i, 100 + (i * 37) % 1500, 60 + (i * 53) % 900);
        r.ownerName = i % 13 == 0 ? QStringLiteral("Dock") : QStringLiteral("Application %1").arg(i % 20);
        r.title = QStringLiteral("Window title number %1").arg(i);
        records.append(r);
    }
    return records;
}

void BM_ParseWindowList(benchmark::State &state) {
    const QList<WindowRecord> records = windowRecords();
    for (auto _ : state) {
        benchmark::DoNotOptimize(WindowCapture::parseWindowList(records, 1003));
    }
}
BENCHMARK(BM_ParseWindowList)->Unit(benchmark::kMicrosecond);

// Asks about a real window of this process, so it needs the platform that main picked before
// QApplication was built.
void BM_CurrentFrameRoundTrip(benchmark::State &state) {
    QWidget window;
    window.setGeometry(100, 100, 800, 600);
    window.show();
    QCoreApplication::processEvents();
    const auto id = static_cast<quint32>(window.winId());
    // One untimed probe first: without a frame the benchmark is reported as skipped, instead of
    // timing lookups that fail.
    if (!WindowCapture::currentFrame(id)) {
        state.SkipWithError("no X server to ask");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(WindowCapture::currentFrame(id));
    }
}
BENCHMARK(BM_CurrentFrameRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_DownscaleLargeCapture(benchmark::State &state) {
    QImage capture(3200, 2000, QImage::Format_RGB32);
    for (int y = 0; y < capture.height(); ++y) {
        // RGB32 keeps four bytes per pixel, which is what lets a row be written as QRgb values.
        auto *line = reinterpret_cast<QRgb *>(capture.scanLine(y));
        for (int x = 0; x < capture.width(); ++x) {
            // Neighbouring pixels differ, so the scaler gets no flat areas: x = 300, y = 3 gives
            // (44, 3, 47).
            line[x] = qRgb(x % 256, y % 256, (x ^ y) % 256);
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(WindowCapture::downscale(capture, 1600, 1000));
    }
}
BENCHMARK(BM_DownscaleLargeCapture)->Unit(benchmark::kMillisecond);

void BM_AnnotateCapture(benchmark::State &state) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("capture.png"));
    const QString destination = dir.filePath(QStringLiteral("grid.png"));
    QImage capture(1600, 1000, QImage::Format_RGB32);
    capture.fill(QColor(90, 120, 150));
    // Saved once, ahead of the timed loop, because annotate takes paths and not images. Both files
    // go when `dir` leaves scope.
    capture.save(source);
    for (auto _ : state) {
        benchmark::DoNotOptimize(korvane::GridOverlay::annotate(source, destination));
    }
}
BENCHMARK(BM_AnnotateCapture)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Declared before the application, so it is destroyed after it and the X server outlives its
    // client.
    std::optional<korvane::test::PrivateXvfb> xvfb;
    xvfb.emplace();
    if (xvfb->started()) {
        qputenv("DISPLAY", xvfb->display().toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        // Without a private server the other benchmarks can still run, as they need no window.
        // Either way the platform has to be set before QApplication reads it.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
