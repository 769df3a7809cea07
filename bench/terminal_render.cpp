// Painting cost of the terminal view, offscreen: one full repaint of a
// 100-row, 250-column screen of coloured text, against the repaint after one
// row changed. Prints both and their ratio; the row update must cost at most
// a tenth of the full repaint.
#include "terminal/TerminalView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRows = 100;
constexpr int kCols = 250;
constexpr int kRounds = 60;

// Escape sequences take up no columns, so the line still fills exactly kCols cells. Changing seed
// by one changes every character and every colour: row 49, column 0 gives colour 31 and 'j' for
// seed 0, 32 and 'k' for seed 1.
QString colouredLine(int row, int seed) {
    QString line;
    for (int col = 0; col < kCols; ++col) {
        if (col % 10 == 0) {
            line += QStringLiteral("\x1b[3%1;%2m").arg((col / 10 + row + seed) % 8).arg(col % 20 == 0 ? 1 : 22);
        }
        line += QChar(u'!' + (row * 7 + col + seed) % 90);
    }
    return line + QStringLiteral("\x1b[0m");
}

// Sorts its own copy, so the caller's samples keep their order. An even count yields the upper
// middle value, index 30 of 60; samples must not be empty.
double medianMs(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    // Must come before QApplication is constructed, which is when Qt picks its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    korvane::TerminalView view;
    QFont font(QStringLiteral("JetBrains Mono"));
    font.setPixelSize(13);
    view.setTerminalFont(font);
    const QSize cell = view.cellSize();
    view.resize(kCols * cell.width() + 2 * korvane::TerminalView::kPadding,
                kRows * cell.height() + 2 * korvane::TerminalView::kPadding);
    view.show();
    QCoreApplication::processEvents();
    // The text and the row addressed below assume this exact grid, so another size would spoil the
    // comparison.
    if (view.terminal().rows() != kRows || view.terminal().cols() != kCols) {
        std::fprintf(stderr, "grid is %dx%d, not %dx%d\n", view.terminal().rows(), view.terminal().cols(), kRows,
                     kCols);
        return 1;
    }
    // Cursor addresses count from 1, hence row + 1; placing each line absolutely needs no line
    // feeds that could scroll the screen.
    for (int row = 0; row < kRows; ++row) {
        view.terminal().displayText(QStringLiteral("\x1b[%1;1H").arg(row + 1) + colouredLine(row, 0));
    }
    view.flushFrame();
    QCoreApplication::processEvents(); // warms the glyph cache

    std::vector<double> full;
    std::vector<double> oneRow;
    QElapsedTimer timer;
    for (int round = 0; round < kRounds; ++round) {
        timer.start();
        view.redrawAll();
        // Kept inside the timed span so that paint events still queued are counted.
        QCoreApplication::processEvents();
        full.push_back(timer.nsecsElapsed() / 1e6);

        // Built before the timer restarts, so string formatting is not measured. The alternating
        // seed makes each round after the first change the whole row.
        const QString row = QStringLiteral("\x1b[50;1H") + colouredLine(49, round % 2);
        timer.start();
        view.terminal().displayText(row);
        view.flushFrame();
        QCoreApplication::processEvents();
        oneRow.push_back(timer.nsecsElapsed() / 1e6);
    }

    const double fullMs = medianMs(full);
    const double rowMs = medianMs(oneRow);
    std::printf("terminal_render: %dx%d screen, median of %d rounds\n", kRows, kCols, kRounds);
    std::printf("  full repaint      %8.3f ms\n", fullMs);
    std::printf("  one-row update    %8.3f ms\n", rowMs);
    std::printf("  ratio             %8.3f (limit 0.100)\n", rowMs / fullMs);
    return rowMs <= fullMs / 10 ? 0 : 1;
}
