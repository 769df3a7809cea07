// Throughput of the chain a terminal's output tap runs on every chunk the
// shell prints: UTF-8 decode, window-title scan, notebook feed, escape clean
// plus control-sequence strip, and the capped capture append. Runs over
// 32 MiB of generated agent-like output in 4 KiB chunks and prints MB/s per
// stage and for the whole chain, next to a memcpy of the same data; then the
// whole chain of the bridge on that stream and on one command printing
// 64 MiB without a marker, whose cell output keeps passing its limit (target:
// within 20 % of the marked stream).
#include "Models/TerminalBridge.h"
#include "Services/ANSICleaner.h"
#include "Services/CappedByteBuffer.h"
#include "Services/IncrementalUTF8.h"
#include "Services/NotebookParser.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace {

using namespace korvane;

constexpr qsizetype kTotalBytes = 32 * 1024 * 1024;
constexpr qsizetype kSingleCommandBytes = 64 * 1024 * 1024;
constexpr qsizetype kChunkBytes = 4096;
constexpr qsizetype kCaptureBytes = 262144;

// Lines the way an agent CLI prints them: coloured tool headers, prose with
// accents, symbols and emoji, diff lines, and a command cell every few lines.
QByteArray generateOutput(qsizetype total, bool markers) {
    const char *lines[] = {
        "\x1b[1;36m\xe2\x8f\xba Read\x1b[0m(src/Services/NotebookParser.cpp) \x1b[2m\xe2\x8e\xbf  Read 214 "
        "lines\x1b[0m\r\n",
        "The parser keeps an unfinished escape sequence for the next chunk \xe2\x80\x94 caf\xc3\xa9, na\xc3\xafve, "
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x9a\x80\r\n",
        "\x1b[32m+    openIndex_ = cells_.size() - 1;\x1b[0m\r\n",
        "\x1b[31m-    openIndex.reset();\x1b[0m\r\n",
        "\x1b[38;5;244m  \xe2\x94\x82 \x1b[0m\x1b[1mBuilding\x1b[22m target korvane_core [42/97] \xe2\x9c\x93\r\n",
        "plain progress text with nothing special in it at all, just words and numbers 1234567890\r\n",
    };
    const char *cellStart = "\x1b]133;A\x07\x1b[1;32m~/src \xe2\x9d\xaf\x1b[0m \x1b]633;E;cmake --build build -j8\x07"
                            "\x1b]133;C\x07";
    const char *cellEnd = "\x1b]133;D;0\x07\x1b]7;file://host/home/user/src\x07";
    QByteArray out;
    out.reserve(total + 4096);
    if (!markers) {
        out += cellStart;
    }
    int n = 0;
    while (out.size() < total) {
        if (markers && n % 8 == 0) {
            out += cellStart;
        }
        out += lines[n % std::size(lines)];
        if (markers && n % 8 == 7) {
            out += cellEnd;
        }
        ++n;
    }
    out.truncate(total);
    return out;
}

QList<QByteArrayView> chunksOf(const QByteArray &data) {
    QList<QByteArrayView> chunks;
    for (qsizetype at = 0; at < data.size(); at += kChunkBytes) {
        chunks.append(QByteArrayView(data).sliced(at, std::min(kChunkBytes, data.size() - at)));
    }
    return chunks;
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Best of a few runs, in seconds of this thread's processor time, so that a
// busy machine taking the processor away does not count against a stage.
double timed(const std::function<void()> &run) {
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const double start = threadCpuSeconds();
        run();
        best = std::min(best, threadCpuSeconds() - start);
    }
    return best;
}

volatile qsizetype sink = 0;

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QByteArray data = generateOutput(kTotalBytes, true);
    const QByteArray single = generateOutput(kSingleCommandBytes, false);
    const QList<QByteArrayView> chunks = chunksOf(data);

    // Decoded chunks, so later stages can be timed on their own.
    QList<QString> decoded;
    {
        IncrementalUTF8 decoder;
        for (QByteArrayView chunk : chunks) {
            decoded.append(decoder.decode(chunk));
        }
    }
    QList<QString> cleaned;
    {
        ANSICleaner cleaner;
        for (const QString &text : decoded) {
            cleaned.append(TerminalBridge::stripSGR(cleaner.feed(text)));
        }
    }

    std::vector<char> target(std::size_t(data.size()));
    const double memcpySeconds = timed([&] {
        char *out = target.data();
        for (QByteArrayView chunk : chunks) {
            std::memcpy(out, chunk.data(), std::size_t(chunk.size()));
            out += chunk.size();
        }
        sink = sink + target.back();
    });
    const double decodeSeconds = timed([&] {
        IncrementalUTF8 decoder;
        for (QByteArrayView chunk : chunks) {
            sink = sink + decoder.decode(chunk).size();
        }
    });
    const double titleSeconds = timed([&] {
        for (const QString &text : decoded) {
            sink = sink + TerminalBridge::parseOSCTitle(text).has_value();
        }
    });
    const double notebookSeconds = timed([&] {
        NotebookParser notebook;
        for (const QString &text : decoded) {
            notebook.feed(text);
        }
        sink = sink + notebook.cells().size();
    });
    const double cleanSeconds = timed([&] {
        ANSICleaner cleaner;
        for (const QString &text : decoded) {
            sink = sink + TerminalBridge::stripSGR(cleaner.feed(text)).size();
        }
    });
    const double captureSeconds = timed([&] {
        CappedByteBuffer capture(kCaptureBytes, CappedByteBuffer::Cut::CharacterBoundary);
        for (const QString &text : cleaned) {
            capture.appendUtf8(text);
        }
        sink = sink + capture.size();
    });
    const double chainSeconds = timed([&] {
        IncrementalUTF8 decoder;
        NotebookParser notebook;
        ANSICleaner cleaner;
        CappedByteBuffer capture(kCaptureBytes, CappedByteBuffer::Cut::CharacterBoundary);
        QString title;
        for (QByteArrayView chunk : chunks) {
            const QString text = decoder.decode(chunk);
            if (text.isEmpty()) {
                continue;
            }
            if (auto found = TerminalBridge::parseOSCTitle(text); found && *found != title) {
                title = *found;
            }
            notebook.feed(text);
            const QString clean = TerminalBridge::stripSGR(cleaner.feed(text));
            if (!clean.isEmpty()) {
                capture.appendUtf8(clean);
            }
        }
        sink = sink + notebook.cells().size() + capture.size();
    });

    const auto bridgeSeconds = [](const QList<QByteArrayView> &pieces) {
        return timed([&] {
            TerminalBridge bridge;
            for (QByteArrayView chunk : pieces) {
                bridge.captureOutput(chunk);
            }
            sink = sink + bridge.notebookCells().size();
        });
    };
    const double bridgeMarkedSeconds = bridgeSeconds(chunks);
    const double bridgeSingleSeconds = bridgeSeconds(chunksOf(single));

    const double megabytes = double(data.size()) / 1e6;
    const auto report = [&](const char *stage, double seconds) {
        std::printf("%-34s %9.1f MB/s   %6.1fx memcpy time\n", stage, megabytes / seconds, seconds / memcpySeconds);
    };
    std::printf("%.1f MB of agent-like output in %lld-byte chunks (best of 5 runs, thread CPU time)\n", megabytes,
                static_cast<long long>(kChunkBytes));
    report("memcpy", memcpySeconds);
    report("UTF-8 decode", decodeSeconds);
    report("window-title scan", titleSeconds);
    report("notebook feed", notebookSeconds);
    report("escape clean + sequence strip", cleanSeconds);
    report("capture append (last 256 KiB)", captureSeconds);
    report("whole tap chain", chainSeconds);
    const double markedRate = megabytes / bridgeMarkedSeconds;
    const double singleRate = double(single.size()) / 1e6 / bridgeSingleSeconds;
    std::printf("%-34s %9.1f MB/s\n", "bridge tap, marked stream", markedRate);
    std::printf("%-34s %9.1f MB/s   %5.1f %% of the marked stream (target: at least 80 %%)\n",
                "bridge tap, one 64 MiB command", singleRate, 100.0 * singleRate / markedRate);
    return 0;
}
