// Throughput of the terminal engine (our parser and state machine drawing
// into our screen model) against libvterm's own screen layer, on the same
// 10 MiB of mixed output at three sizes; the engine on `yes` output (a line
// scrolled off per two or three bytes); and the memory of a full scrollback.
//
// Targets: at least 150 MB/s and 6x libvterm's screen at 50x160; at 100x250
// within 25% of our 24x80 figure; `yes` at least 20 MB/s; 10,000 lines of
// 120-column coloured scrollback in at most 8 MiB.
#include "terminal/TerminalEngine.h"

#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <random>
#include <string>

using namespace korvane;

namespace {

constexpr size_t kStreamSize = 10u << 20;
constexpr size_t kReadSize = 65536; // what one read from a pty delivers at most
// Largest piece libvterm takes at once: bigger writes overflow its stack in
// the Debian build.
constexpr size_t kLibvtermWrite = 4096;

// Lines as build tools, test runners and agent CLIs print them (up to 72
// columns of coloured words, CJK and emoji), and now and then a status block
// redrawn by cursor addressing. The same bytes go to every size.
std::string mixedOutput(size_t size) {
    std::mt19937 random(42);
    static const char *const kWords[] = {"compiling",
                                         "src/terminal/TerminalScreen.cpp",
                                         "ok",
                                         "warning:",
                                         "PASSED",
                                         "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97",
                                         "\xf0\x9f\x9a\x80",
                                         "\xe2\x9c\x94",
                                         "[=====>    ]",
                                         "42.7%",
                                         "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88",
                                         "error[E0382]"};
    std::string out;
    out.reserve(size + 1024);
    int line = 0;
    while (out.size() < size) {
        if (++line % 40 == 0) {
            // A status panel at the top right, then back to the bottom.
            out += "\x1b"
                   "7";
            for (int r = 1; r <= 4; ++r) {
                out += "\x1b[" + std::to_string(r) + ";50H\x1b[7m";
                out += " job " + std::to_string(line + r) + " running \xe2\x96\x88\xe2\x96\x88\xe2\x96\x91 ";
                out += "\x1b[0m\x1b[K";
            }
            out += "\x1b"
                   "8";
            continue;
        }
        int width = 0;
        const int target = static_cast<int>(random() % 72);
        while (width < target) {
            const int colour = static_cast<int>(random() % 10);
            if (colour < 6) {
                out += "\x1b[" + std::to_string(31 + colour) + 'm';
            } else if (colour < 8) {
                out += "\x1b[38;5;" + std::to_string(random() % 256) + 'm';
            } else {
                out += "\x1b[1;38;2;" + std::to_string(random() % 256) + ';' + std::to_string(random() % 256) + ";200m";
            }
            const char *word = kWords[random() % std::size(kWords)];
            out += word;
            out += "\x1b[0m ";
            width += static_cast<int>(std::string_view(word).size()) + 1;
        }
        out += "\r\n";
    }
    return out;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double ourThroughput(const std::string &stream, int rows, int cols) {
    TerminalEngine engine(rows, cols);
    const auto start = std::chrono::steady_clock::now();
    for (size_t offset = 0; offset < stream.size(); offset += kReadSize) {
        engine.feed(stream.data() + offset, std::min(kReadSize, stream.size() - offset));
    }
    return static_cast<double>(stream.size()) / seconds(std::chrono::steady_clock::now() - start) / 1e6;
}

double libvtermScreenThroughput(const std::string &stream, int rows, int cols) {
    VTerm *vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(
        vt, [](const char *, size_t, void *) {}, nullptr);
    VTermScreen *screen = vterm_obtain_screen(vt);
    static const VTermScreenCallbacks callbacks = {
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        [](int, const VTermScreenCell *, void *) { return 1; }, // keeps no scrollback: favours libvterm
        nullptr,
    };
    vterm_screen_set_callbacks(screen, &callbacks, nullptr);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    const auto start = std::chrono::steady_clock::now();
    for (size_t offset = 0; offset < stream.size(); offset += kLibvtermWrite) {
        vterm_input_write(vt, stream.data() + offset, std::min(kLibvtermWrite, stream.size() - offset));
    }
    vterm_screen_flush_damage(screen);
    const double rate = static_cast<double>(stream.size()) / seconds(std::chrono::steady_clock::now() - start) / 1e6;
    vterm_free(vt);
    return rate;
}

size_t residentBytes() {
    FILE *statm = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<size_t>(resident) * 4096;
}

void scrollbackMemory() {
    // 120 columns of coloured text on every line, 10,000 lines past the screen.
    std::string stream;
    std::mt19937 random(7);
    for (int line = 0; line < 10000 + 40; ++line) {
        for (int word = 0; word < 12; ++word) {
            stream += "\x1b[38;5;" + std::to_string(random() % 256) + "m";
            for (int i = 0; i < 9; ++i) {
                stream += static_cast<char>('a' + random() % 26);
            }
            stream += ' ';
        }
        stream += "\x1b[0m\r\n";
    }
    const size_t heapBefore = mallinfo2().uordblks;
    const size_t residentBefore = residentBytes();
    auto *engine = new TerminalEngine(40, 120);
    engine->feed(stream.data(), stream.size());
    const size_t heapAfter = mallinfo2().uordblks;
    const size_t residentAfter = residentBytes();
    std::printf("scrollback: %d lines of 120 coloured columns: %.2f MiB stored, %.2f MiB heap, %.2f MiB resident "
                "(target <= 8 MiB)\n",
                engine->screen().scrollback().size(),
                static_cast<double>(engine->screen().scrollback().storedBytes()) / (1 << 20),
                static_cast<double>(heapAfter - heapBefore) / (1 << 20),
                static_cast<double>(residentAfter - residentBefore) / (1 << 20));
    delete engine;
}

} // namespace

int main() {
    struct Size {
        int rows;
        int cols;
    };
    const Size sizes[] = {{24, 80}, {50, 160}, {100, 250}};
    double ours24x80 = 0;
    const std::string stream = mixedOutput(kStreamSize);
    for (const Size size : sizes) {
        // Best of five runs each, to keep a loaded machine's noise out.
        double ours = 0;
        double theirs = 0;
        for (int run = 0; run < 5; ++run) {
            ours = std::max(ours, ourThroughput(stream, size.rows, size.cols));
            theirs = std::max(theirs, libvtermScreenThroughput(stream, size.rows, size.cols));
        }
        if (size.rows == 24) {
            ours24x80 = ours;
        }
        std::printf("%dx%d: engine %.1f MB/s, libvterm screen %.1f MB/s, ratio %.2fx, %.0f%% of our 24x80 (targets at "
                    "50x160: >= 150 MB/s, >= 6x)\n",
                    size.rows, size.cols, ours, theirs, ours / theirs, 100.0 * ours / ours24x80);
    }
    // `yes` as a pty delivers it (the line discipline turns "\n" into
    // "\r\n"), and bare line feeds, which walk each 'y' one column right so
    // that every scrolled line holds a 'y' further out.
    for (const char *line : {"y\r\n", "y\n"}) {
        std::string yes;
        while (yes.size() < kStreamSize) {
            yes += line;
        }
        double yesRate = 0;
        for (int run = 0; run < 5; ++run) {
            yesRate = std::max(yesRate, ourThroughput(yes, 50, 160));
        }
        std::printf("yes (lines of %s) at 50x160: engine %.1f MB/s (target >= 20 MB/s)\n",
                    std::string_view(line) == "y\r\n" ? "y CR LF, as through a pty" : "y LF", yesRate);
    }
    scrollbackMemory();
    return 0;
}
