// Each frame of a device mirror is a full PNG still read back from its file:
// decoded and fitted to the mirror area, then painted there. Measures both
// for a 1170 × 2532 phone screenshot shown in an 800 × 600 area (targets:
// under 50 ms to decode and fit, under 5 ms to paint), so a frame every
// 0.5 s leaves the main thread free.
#include "Services/DeviceFrameFile.h"
#include "Views/DevicePaneView.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

using namespace korvane;

namespace {

constexpr QSize kFrame(1170, 2532);
constexpr QSizeF kArea(800, 600);
constexpr double kDecodeTargetMs = 50;
constexpr double kPaintTargetMs = 5;

// A screenshot-like frame: gradients and text-like stripes, so the PNG does
// not compress to nothing.
QString writeFrame(const QTemporaryDir &dir) {
    QImage image(kFrame, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, kFrame.width(), kFrame.height());
    gradient.setColorAt(0, QColor(30, 60, 120));
    gradient.setColorAt(1, QColor(240, 200, 120));
    painter.fillRect(image.rect(), gradient);
    for (int y = 40; y < kFrame.height(); y += 36) {
        for (int x = 40; x < kFrame.width() - 80; x += 13 + (x * 7 + y) % 23) {
            painter.fillRect(x, y, 8 + (x + y) % 5, 14, QColor((x * 3) % 256, (y * 5) % 256, (x + y) % 256));
        }
    }
    painter.end();
    const QString path = dir.filePath(QStringLiteral("korvane-device-bench.png"));
    image.save(path, "PNG");
    return path;
}

QRectF decodeAndFit(const QString &path) {
    const QImage frame = readDeviceFrame(path);
    return DevicePaneView::fittedFrame(kArea, frame.size());
}

void paint(QImage &target, const QImage &frame) {
    QPainter painter(&target);
    painter.fillRect(target.rect(), Qt::black);
    DevicePaneView::paintFrame(painter, kArea, frame, 1.0);
}

struct Fixture {
    QTemporaryDir dir;
    QString path = writeFrame(dir);
    QImage frame = readDeviceFrame(path);
    QImage target{kArea.toSize(), QImage::Format_ARGB32_Premultiplied};
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

void BM_DecodeAndFit(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeAndFit(fixture().path));
    }
}
BENCHMARK(BM_DecodeAndFit)->Unit(benchmark::kMillisecond);

void BM_PaintInto800x600(benchmark::State &state) {
    for (auto _ : state) {
        paint(fixture().target, fixture().frame);
    }
}
BENCHMARK(BM_PaintInto800x600)->Unit(benchmark::kMillisecond);

template <typename Work>
double millisecondsPerRun(Work work, int runs) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        work();
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / runs;
}

void printSummary() {
    Fixture &f = fixture();
    const double decodeMs = millisecondsPerRun([&] { benchmark::DoNotOptimize(decodeAndFit(f.path)); }, 20);
    const double paintMs = millisecondsPerRun([&] { paint(f.target, f.frame); }, 50);
    std::printf("\n%dx%d frame: decode and fit %.1f ms (target: under %.0f ms) %s\n", kFrame.width(), kFrame.height(),
                decodeMs, kDecodeTargetMs, decodeMs < kDecodeTargetMs ? "MET" : "MISSED");
    std::printf("paint into %.0fx%.0f: %.2f ms (target: under %.0f ms) %s\n", kArea.width(), kArea.height(), paintMs,
                kPaintTargetMs, paintMs < kPaintTargetMs ? "MET" : "MISSED");
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
