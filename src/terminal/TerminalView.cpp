/*
 * Draws a terminal's grid in a widget and turns keys, composed text, wheel and mouse into engine
 * input, scrolling or a selection. Changed contents lead through scheduleFrame() to flushFrame(),
 * which compares damaged rows with the copies in shownRows_ and asks Qt to repaint just the
 * differing parts; paintEvent() then draws rows and, on top, the cursor. Two coordinate systems
 * are in use: view rows for drawing and mouse reports, and buffer lines, which include the
 * scrollback, for the selection. Cell sizes from updateMetrics() underlie both drawing and hit
 * testing, so they must be set before either.
 */
#include "terminal/TerminalView.h"

#include "Services/KeyMap.h"
#include "terminal/LatencyTrace.h"
#include "terminal/TerminalKeyEncoder.h"
#include "terminal/TerminalPaste.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QWheelEvent>

#include <cmath>

namespace korvane {

namespace {

// 16 ms between frames allows about 60 a second.
constexpr int kFrameMs = 16;
constexpr int kBlinkMs = 530;
// About ten seconds of blinking after the last output, key or focus.
constexpr int kBlinksBeforeRest = 20;
constexpr int kTextBlinkMs = 600;
constexpr int kWheelLines = 3;

uint8_t mouseModifiers(Qt::KeyboardModifiers modifiers) {
    return TerminalKeyEncoder::modifiers(modifiers);
}

// The wheel is not handled here: wheelEvent() sends it as buttons 4 and 5. Zero tells
// reportMouseButton() to send nothing.
int mouseButtonNumber(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    default:
        return 0;
    }
}

// Mixes channel by channel, amount being the share of over: 200 over 100 at 0.3 gives 60 + 70 =
// 130.
QRgb blend(QRgb over, QRgb under, double amount) {
    auto mix = [amount](int a, int b) { return static_cast<int>(std::lround(a * amount + b * (1.0 - amount))); };
    return qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)), mix(qBlue(over), qBlue(under)));
}

} // namespace

// The 24 by 80 grid is just a starting size, as the other constructor fits it to the widget
// through updateMetrics().
TerminalView::TerminalView(QWidget *parent) : TerminalView(std::make_shared<ProcessTerminal>(24, 80), parent) {}

TerminalView::TerminalView(std::shared_ptr<ProcessTerminal> terminal, QWidget *parent)
    : QWidget(parent), terminal_(std::move(terminal)) {
    // Qt no longer clears the widget before painting, so paintEvent() has to fill its whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    // Moves then arrive without a button held, which programs that follow the pointer depend on.
    setMouseTracking(true);

    // One shot per start: scheduleFrame() arms it again when more output comes, so no timer runs
    // while nothing changes.
    frameTimer_.setSingleShot(true);
    connect(&frameTimer_, &QTimer::timeout, this, &TerminalView::flushFrame);
    connect(terminal_.get(), &ProcessTerminal::contentsChanged, this, &TerminalView::scheduleFrame);
    connect(terminal_.get(), &ProcessTerminal::bell, this, [this] {
        QApplication::beep();
        emit bellRang();
    });

    blinkTimer_.setInterval(kBlinkMs);
    connect(&blinkTimer_, &QTimer::timeout, this, [this] {
        blinkOn_ = !blinkOn_;
        // A terminal left alone stops blinking with its cursor shown: every
        // blink is a repaint, and an idle app should cost nothing. Output, a
        // key or focus starts it again.
        if (++blinks_ >= kBlinksBeforeRest && blinkOn_) {
            blinkTimer_.stop();
        }
        update(cursorRect());
    });
    textBlinkTimer_.setInterval(kTextBlinkMs);
    connect(&textBlinkTimer_, &QTimer::timeout, this, &TerminalView::blinkText);

    // The font has to be set first, since updateMetrics() measures font_.
    font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    updateMetrics();
}

TerminalView::~TerminalView() = default;

// --- appearance ---

void TerminalView::setTerminalFont(const QFont &font) {
    if (font == font_) {
        return;
    }
    font_ = font;
    updateMetrics();
}

// The order matters: cell sizes come first because the glyph cache, the size hint and the grid are
// all derived from them. The final redraw is needed because fitGridToSize() redraws only when the
// number of rows or columns changes.
void TerminalView::updateMetrics() {
    const QFontMetricsF metrics(font_);
    // Whole pixels keep columns aligned, column 10 starting exactly ten widths in. The minimum of
    // 1 protects the divisions by cell size in fitGridToSize() and cellAt().
    cellWidth_ = std::max(1, static_cast<int>(std::lround(metrics.horizontalAdvance(QLatin1Char('M')))));
    cellHeight_ = std::max(1, static_cast<int>(std::ceil(metrics.height())));
    ascent_ = static_cast<int>(std::lround(metrics.ascent()));
    glyphs_.setFont(font_, cellWidth_, cellHeight_, ascent_, devicePixelRatioF());
    updateGeometry();
    fitGridToSize();
    redrawAll();
}

void TerminalView::setForegroundColor(const QColor &color) {
    TerminalColorTable &colors = terminal_->colors();
    // The table takes both defaults at once, so the unchanged background is handed back to it.
    if (colors.defaultForeground() != color.rgb()) {
        colors.setDefaultColors(color.rgb(), colors.defaultBackground());
        redrawAll();
    }
}

void TerminalView::setBackgroundColor(const QColor &color) {
    TerminalColorTable &colors = terminal_->colors();
    if (colors.defaultBackground() != color.rgb()) {
        colors.setDefaultColors(colors.defaultForeground(), color.rgb());
        redrawAll();
    }
}

QColor TerminalView::foregroundColor() const {
    return QColor::fromRgb(terminal_->colors().defaultForeground());
}

QColor TerminalView::backgroundColor() const {
    return QColor::fromRgb(terminal_->colors().defaultBackground());
}

void TerminalView::setAnsiPalette(const std::array<QRgb, 16> &colors) {
    terminal_->setAnsiColors(colors);
}

// Room for 80 columns and 24 rows in the current font, with padding on both sides.
QSize TerminalView::sizeHint() const {
    return {80 * cellWidth_ + 2 * kPadding, 24 * cellHeight_ + 2 * kPadding};
}

// --- frames ---

void TerminalView::scheduleFrame() {
    // The pending frame collects damage when it runs, so it covers this change as well.
    if (frameTimer_.isActive()) {
        return;
    }
    // Before the first frame the clock is invalid and counts as a full interval, so that frame is
    // drawn at once. If the last one was 5 ms ago, the timer below waits the other 11.
    const qint64 since = sinceFrame_.isValid() ? sinceFrame_.elapsed() : kFrameMs;
    if (since >= kFrameMs) {
        // No frame for a while (a key's echo, the first output after a
        // pause): asked for now, not a turn of the event loop later. Output
        // that goes on is drawn at most once a frame from here.
        flushFrame();
        return;
    }
    frameTimer_.start(static_cast<int>(kFrameMs - since));
}

// Turns the damage since the last frame into one repaint request. update() only queues the
// painting, so several requests can end in a single paintEvent().
void TerminalView::flushFrame() {
    sinceFrame_.restart();
    const std::vector<int> rows = terminal_->screen().takeDamagedRows();
    QRegion region;
    // Past half the rows a full repaint replaces the row comparison: of 24 rows, 12 damaged ones
    // are still compared, 13 are not.
    if (static_cast<int>(rows.size()) * 2 > terminal_->rows()) {
        region = rect();
        // The full repaint shows rows that were not recorded, so the old copies must not serve the
        // next comparison.
        forgetShownRows();
    } else {
        for (const int row : rows) {
            region += changedPart(row);
        }
    }
    const int cursorRow = cursorViewRow();
    // A cursor can move or change shape without any cell being damaged, so it is tracked apart
    // from the rows.
    if (cursorRow != paintedCursorRow_ || terminal_->cursor() != paintedCursor_) {
        // The old area must be added before it is overwritten below, or the cursor would stay
        // painted at its former place.
        region += paintedCursorArea_;
        paintedCursorRow_ = cursorRow;
        paintedCursor_ = terminal_->cursor();
        paintedCursorArea_ = cursorArea();
        region += paintedCursorArea_;
        // A cursor that has just moved is shown solid for a full blink interval.
        restartBlink();
    }
    if (!region.isEmpty()) {
        latency::mark(latency::Mark::FrameQueued);
        update(region);
    }
}

// Finds the part of a row that differs from its recorded copy, then records the present contents.
// Because of that second step, a caller that drops the result loses the change.
QRect TerminalView::changedPart(int row) {
    const QRect whole = rowRect(row);
    // Without a record there is nothing to compare, so the whole row is repainted.
    if (row < 0 || row >= static_cast<int>(shownRows_.size())) {
        return whole;
    }
    TerminalRow scratch;
    const TerminalRow &now = terminal_->screen().visibleRow(row, scratch);
    ShownRow &shown = shownRows_[static_cast<size_t>(row)];
    QRect part = whole;
    // The column search works only for rows of normal width with equal cell counts. Combining
    // marks lie outside the cells, so a difference in them cannot be placed and also takes the
    // whole row.
    if (shown.valid && now.lineInfo == 0 && shown.cells.lineInfo == 0 && now.cells.size() == shown.cells.cells.size() &&
        now.combining == shown.cells.combining) {
        const auto size = static_cast<int>(now.cells.size());
        int first = 0;
        while (first < size && now.cells[static_cast<size_t>(first)] == shown.cells.cells[static_cast<size_t>(first)]) {
            ++first;
        }
        int last = size - 1;
        // The bound at first stops the scan when all cells are equal, leaving first greater than
        // last.
        while (last >= first && now.cells[static_cast<size_t>(last)] == shown.cells.cells[static_cast<size_t>(last)]) {
            --last;
        }
        if (first > last) {
            part = QRect();
        } else {
            // A cell either side and the glyphs' overhang: a wide or italic
            // glyph reaches into its neighbours.
            const int left = first == 0 ? 0 : kPadding + (first - 1) * cellWidth_ - glyphs_.padding();
            // With cells 8 wide and only column 5 changed, left lies 32 and right 56 past the
            // padding, so columns 4 to 6 are covered, plus the overhang.
            const int right = last + 1 >= size ? width() : kPadding + (last + 2) * cellWidth_ + glyphs_.padding();
            // QRect's corner points are inclusive while right is exclusive, hence the minus one.
            part = QRect(QPoint(std::max(0, left), whole.top()), QPoint(std::min(width(), right) - 1, whole.bottom()));
        }
    }
    // Recorded on all paths that get here, also when the whole row is returned; otherwise the next
    // frame would compare with outdated cells.
    shown.cells.cells = now.cells;
    shown.cells.combining = now.combining;
    shown.cells.lineInfo = now.lineInfo;
    shown.valid = true;
    return part;
}

// Fits the records to the present number of rows and makes changedPart() return whole rows until
// each is recorded again.
void TerminalView::forgetShownRows() {
    shownRows_.resize(static_cast<size_t>(terminal_->rows()));
    for (ShownRow &shown : shownRows_) {
        shown.valid = false;
    }
}

// The area a cursor repaint must cover. It is wider than cursorRect() because the glyph redrawn
// under a block cursor may overhang its cell.
QRect TerminalView::cursorArea() const {
    const int row = cursorViewRow();
    if (row < 0) {
        return {};
    }
    // Text being composed is drawn at the cursor as wide as it is.
    if (!preedit_.isEmpty()) {
        return rowRect(row);
    }
    return cursorRect().adjusted(-glyphs_.padding(), 0, glyphs_.padding(), 0) & rowRect(row);
}

// For changes that affect every cell, such as font or colours. Damage is taken and dropped since
// update() already covers the widget; left in place, it would make the next flushFrame() ask for
// the same rows again.
void TerminalView::redrawAll() {
    terminal_->screen().damageAll();
    terminal_->screen().takeDamagedRows();
    forgetShownRows();
    update();
}

QRect TerminalView::rowRect(int row) const {
    // Glyphs of a row may overhang into the padding at the left and right.
    return {0, kPadding + row * cellHeight_, width(), cellHeight_};
}

// Scrolling back moves the live rows down the view. With 24 rows and the cursor on row 20, an
// offset of 3 shows it on row 23, while 5 gives 25, out of view, so -1.
int TerminalView::cursorViewRow() const {
    const int row = terminal_->cursor().row + terminal_->scrollOffset();
    return row < terminal_->rows() ? row : -1;
}

// The cursor's box in pixels, empty when it is scrolled out of view. On a double-width line with
// cells 8 wide, column 3 starts 48 past the padding and is 16 wide.
QRect TerminalView::cursorRect() const {
    const int row = cursorViewRow();
    if (row < 0) {
        return {};
    }
    const TerminalCursor cursor = terminal_->cursor();
    TerminalRow scratch;
    const TerminalRow &cells = terminal_->screen().visibleRow(row, scratch);
    // The column is checked first because the cursor may stand past the row's last cell; it then
    // counts as narrow.
    const bool wide =
        cursor.col < static_cast<int>(cells.cells.size()) && cells.cells[static_cast<size_t>(cursor.col)].width == 2;
    const int scale = (cells.lineInfo & LineInfo::DoubleWidth) ? 2 : 1;
    return {kPadding + cursor.col * cellWidth_ * scale, kPadding + row * cellHeight_,
            cellWidth_ * (wide ? 2 : 1) * scale, cellHeight_};
}

// Text blink: rows that showed blinking text are drawn again in the other
// phase; the timer stops once no row shows any.
void TerminalView::blinkText() {
    textBlinkOn_ = !textBlinkOn_;
    bool any = false;
    for (int row = 0; row < static_cast<int>(blinkingRows_.size()); ++row) {
        if (blinkingRows_[static_cast<size_t>(row)]) {
            // The repaint also renews the row's entry in blinkingRows_, so a row whose blinking
            // text is gone drops out by a later tick.
            update(rowRect(row));
            any = true;
        }
    }
    if (!any) {
        textBlinkTimer_.stop();
        // Back to the visible phase, so the next blinking text does not start out hidden.
        textBlinkOn_ = true;
    }
}

// Double-width lines draw every cell twice as wide; double-height ones
// also twice as tall, the top or the bottom half in their row.
void TerminalView::scaleForLine(QPainter &painter, int row, uint8_t lineInfo) const {
    const int y = kPadding + row * cellHeight_;
    const bool doubleHeight = lineInfo & (LineInfo::DoubleHeightTop | LineInfo::DoubleHeightBottom);
    // The clip is set before scaling, while coordinates are still those of the view. Intersecting
    // keeps a narrower clip already set, as paintCursor() does for its box. The caller saves and
    // restores the painter.
    painter.setClipRect(rowRect(row), Qt::IntersectClip);
    // For a bottom half the origin moves up one row: the doubled text spans the row above and this
    // one, and the clip leaves its lower half.
    painter.translate(kPadding, (lineInfo & LineInfo::DoubleHeightBottom) ? y - cellHeight_ : y);
    painter.scale(2, doubleHeight ? 2 : 1);
    // Moves the row's origin back, so callers go on using unscaled positions: column 3 is passed
    // as three cell widths and lands at six.
    painter.translate(-kPadding, -y);
}

// Shows the cursor and begins a new count of blinks. start() on a running timer restarts its
// interval, so the cursor does not vanish right after a key.
void TerminalView::restartBlink() {
    blinkOn_ = true;
    blinks_ = 0;
    if (hasFocus() && terminal_->cursor().blink) {
        blinkTimer_.start();
    } else {
        blinkTimer_.stop();
    }
}

// --- painting ---

void TerminalView::paintEvent(QPaintEvent *event) {
    latency::mark(latency::Mark::PaintStarted);
    QPainter painter(this);
    const TerminalColorTable &colors = terminal_->colors();
    const bool reverse = terminal_->engine().reverseVideo();
    const QRgb background = reverse ? colors.defaultForeground() : colors.defaultBackground();
    const QRect area = event->rect();
    painter.fillRect(area, QColor::fromRgb(background));

    const int rows = terminal_->rows();
    // The padding above and below belongs to no row, so the clamp assigns it to the nearest one.
    const int first = std::clamp((area.top() - kPadding) / cellHeight_, 0, rows - 1);
    const int last = std::clamp((area.bottom() - kPadding) / cellHeight_, 0, rows - 1);
    TerminalRow scratch;
    // Entries of rows outside the painted area keep their value, since only paintRow() renews
    // them.
    blinkingRows_.resize(static_cast<size_t>(rows), 0);
    for (int row = first; row <= last; ++row) {
        const TerminalRow &cells = terminal_->screen().visibleRow(row, scratch);
        if (cells.lineInfo & LineInfo::DoubleWidth) {
            // The saved state undoes both the scaling and the clip before the next row.
            painter.save();
            scaleForLine(painter, row, cells.lineInfo);
            paintRow(painter, row, cells);
            painter.restore();
        } else {
            paintRow(painter, row, cells);
        }
    }
    // Looks at all rows, not just those painted now, and leaves a running timer alone so the phase
    // is not stretched.
    if (!textBlinkTimer_.isActive() &&
        std::find(blinkingRows_.begin(), blinkingRows_.end(), 1) != blinkingRows_.end()) {
        textBlinkTimer_.start();
    }
    // The cursor comes after the rows because a block cursor covers its cell and draws the
    // character again.
    const int cursorRow = cursorViewRow();
    if (cursorRow >= first && cursorRow <= last) {
        paintCursor(painter);
    }
    latency::mark(latency::Mark::PaintEnded);
}

// Paints one row in unscaled coordinates, backgrounds in a first pass and characters with their
// lines in a second, and notes whether it holds blinking text.
void TerminalView::paintRow(QPainter &painter, int row, const TerminalRow &cells) {
    const TerminalColorTable &colors = terminal_->colors();
    const bool reverseVideo = terminal_->engine().reverseVideo();
    const QRgb defaultBackground = reverseVideo ? colors.defaultForeground() : colors.defaultBackground();
    const QRgb defaultForeground = reverseVideo ? colors.defaultBackground() : colors.defaultForeground();
    const QRgb selectionBackground = blend(defaultForeground, defaultBackground, 0.3);
    const int y = kPadding + row * cellHeight_;
    int cols = std::min(static_cast<int>(cells.cells.size()), terminal_->cols());
    if (cells.lineInfo & LineInfo::DoubleWidth) {
        // Double-width lines show half as many columns, rounded up: 81 columns leave room for 41.
        cols = std::min(cols, (terminal_->cols() + 1) / 2);
    }
    bool blinking = false;
    const int line = terminal_->scrollbackLines() - terminal_->scrollOffset() + row;
    const auto selected = selection_.range();

    // Reverse is applied before the selection, so selected text keeps the foreground it has on
    // screen and only its background is replaced.
    auto colorsOf = [&](const TerminalCell &cell, int col, QRgb &fg, QRgb &bg) {
        fg = cell.fg.isDefault() ? defaultForeground : colors.resolve(cell.fg, true);
        bg = cell.bg.isDefault() ? defaultBackground : colors.resolve(cell.bg, false);
        if (cell.reverse()) {
            std::swap(fg, bg);
        }
        if (selected && selection_.contains({line, col})) {
            bg = selectionBackground;
        }
    };

    // Backgrounds first, in runs, so glyphs may overhang their cells.
    int runStart = 0;
    QRgb runColor = defaultBackground;
    // Runs in the default background are skipped because paintEvent() has already filled the area
    // with it.
    auto endRun = [&](int end) {
        if (runColor != defaultBackground && end > runStart) {
            painter.fillRect(kPadding + runStart * cellWidth_, y, (end - runStart) * cellWidth_, cellHeight_,
                             QColor::fromRgb(runColor));
        }
    };
    for (int col = 0; col < cols; ++col) {
        QRgb fg;
        QRgb bg;
        colorsOf(cells.cells[static_cast<size_t>(col)], col, fg, bg);
        if (bg != runColor) {
            endRun(col);
            runStart = col;
            runColor = bg;
        }
    }
    // The loop closes a run only when the colour changes, so the last one is closed here.
    endRun(cols);

    for (int col = 0; col < cols; ++col) {
        const TerminalCell &cell = cells.cells[static_cast<size_t>(col)];
        // The second half of a wide character was drawn with its first.
        if (cell.isContinuation()) {
            continue;
        }
        if (cell.blink()) {
            // Noted before the cell is skipped. Otherwise a row painted in the hidden phase would
            // seem free of blinking text, and the timer could stop.
            blinking = true;
            if (!textBlinkOn_) {
                continue;
            }
        }
        QRgb fg;
        QRgb bg;
        colorsOf(cell, col, fg, bg);
        const int x = kPadding + col * cellWidth_;
        const int width = cellWidth_ * std::max<int>(cell.width, 1);
        const std::u32string *marks = (cell.attrs & CellAttr::HasCombining) ? cells.combiningAt(col) : nullptr;
        // Concealed text hides its characters; its lines stay, as in xterm.
        if ((cell.ch > U' ' || marks) && !cell.concealed()) {
            uint8_t style = TerminalGlyphCache::Regular;
            if (cell.bold()) {
                style |= TerminalGlyphCache::Bold;
            }
            if (cell.italic()) {
                style |= TerminalGlyphCache::Italic;
            }
            // A blank cell with combining marks is drawn as a space carrying them.
            const QPixmap &glyph = glyphs_.glyph(cell.ch > U' ' ? cell.ch : U' ', marks, style, fg, cell.width);
            // The pixmap has a margin for overhang, so it starts that much left of the cell.
            painter.drawPixmap(x - glyphs_.padding(), y, glyph);
        }
        const int underline = cell.underline();
        if (underline != 0 || cell.strike()) {
            painter.setPen(QPen(QColor::fromRgb(fg), 1));
            // Two pixels below the baseline, but never below the cell: with an ascent of 14 and a
            // height of 16 the line is at 15, not 16.
            const int base = std::min(y + ascent_ + 2, y + cellHeight_ - 1);
            if (underline == 1) {
                painter.drawLine(x, base, x + width - 1, base);
            } else if (underline == 2) {
                painter.drawLine(x, base - 2, x + width - 1, base - 2);
                painter.drawLine(x, base, x + width - 1, base);
            } else if (underline == 3) {
                QPainterPath wave(QPointF(x, base));
                const qreal step = cellWidth_ / 2.0;
                // Points half a cell apart alternate between raised and base height. Each cell
                // starts and ends at the base, so the waves of neighbouring cells join.
                for (int i = 1; i <= 2 * std::max<int>(cell.width, 1); ++i) {
                    wave.lineTo(x + i * step, base + ((i % 2) ? -1.5 : 0.0));
                }
                painter.drawPath(wave);
            }
            if (cell.strike()) {
                const int middle = y + cellHeight_ / 2;
                painter.drawLine(x, middle, x + width - 1, middle);
            }
        }
    }
    if (row < static_cast<int>(blinkingRows_.size())) {
        blinkingRows_[static_cast<size_t>(row)] = blinking;
    }
}

// Draws composed text or the cursor, whichever applies. The order of the checks is the rule:
// composed text is shown even when the program hides its cursor.
void TerminalView::paintCursor(QPainter &painter) {
    const TerminalCursor cursor = terminal_->cursor();
    const QRect box = cursorRect();
    if (box.isEmpty()) {
        return;
    }
    const TerminalColorTable &colors = terminal_->colors();
    const bool reverseVideo = terminal_->engine().reverseVideo();
    const QColor background = QColor::fromRgb(reverseVideo ? colors.defaultForeground() : colors.defaultBackground());
    const QColor foreground = QColor::fromRgb(reverseVideo ? colors.defaultBackground() : colors.defaultForeground());

    if (!preedit_.isEmpty()) {
        // Composition in progress: show it at the cursor, underlined.
        QFont font = font_;
        font.setUnderline(true);
        const int width = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(preedit_)));
        const QRect area(box.left(), box.top(), std::max(width, box.width()), box.height());
        painter.fillRect(area, background);
        painter.setFont(font);
        painter.setPen(foreground);
        // drawText() at a point expects the baseline, hence the ascent.
        painter.drawText(QPointF(area.left(), area.top() + ascent_), preedit_);
        return;
    }
    if (!cursor.visible) {
        return;
    }
    const bool focused = hasFocus();
    // Only a focused cursor blinks. restartBlink() stops the timer without focus, and the outline
    // below ignores the phase.
    if (focused && cursor.blink && !blinkOn_) {
        return;
    }
    if (!focused) {
        painter.setPen(QPen(foreground, 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so the
        // box is reduced to keep it inside the cell.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        return;
    }
    switch (cursor.shape) {
    case TerminalCursor::Shape::Underline:
        // bottom() is the last pixel row within the box, so two rows from one above it end at the
        // cell's edge.
        painter.fillRect(box.left(), box.bottom() - 1, box.width(), 2, foreground);
        return;
    case TerminalCursor::Shape::Bar:
        painter.fillRect(box.left(), box.top(), 2, box.height(), foreground);
        return;
    case TerminalCursor::Shape::Block:
        break;
    }
    // The block hides the character painted earlier, which is then drawn again in the background
    // colour to stay readable.
    painter.fillRect(box, foreground);
    const int row = cursorViewRow();
    TerminalRow scratch;
    const TerminalRow &cells = terminal_->screen().visibleRow(row, scratch);
    if (cursor.col < static_cast<int>(cells.cells.size())) {
        const TerminalCell &cell = cells.cells[static_cast<size_t>(cursor.col)];
        // Concealed text and blinking text in its hidden phase must not show up through the
        // cursor.
        if (cell.ch > U' ' && !cell.concealed() && (textBlinkOn_ || !cell.blink())) {
            uint8_t style =
                (cell.bold() ? TerminalGlyphCache::Bold : 0) | (cell.italic() ? TerminalGlyphCache::Italic : 0);
            painter.save();
            // Without the clip, overhanging parts in the background colour would mark the
            // neighbouring cells.
            painter.setClipRect(box);
            if (cells.lineInfo & LineInfo::DoubleWidth) {
                scaleForLine(painter, row, cells.lineInfo);
            }
            painter.drawPixmap(
                kPadding + cursor.col * cellWidth_ - glyphs_.padding(), box.top(),
                glyphs_.glyph(cell.ch, cells.combiningAt(cursor.col), style, background.rgb(), cell.width));
            painter.restore();
        }
    }
}

// --- size ---

void TerminalView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitGridToSize();
}

// Takes as many whole cells as fit: 645 pixels between the paddings at 8 a cell give 80 columns,
// with 5 left over. Even a tiny widget keeps one row and one column.
void TerminalView::fitGridToSize() {
    const int cols = std::max(1, (width() - 2 * kPadding) / cellWidth_);
    const int rows = std::max(1, (height() - 2 * kPadding) / cellHeight_);
    if (rows != terminal_->rows() || cols != terminal_->cols()) {
        // The selection's lines and columns refer to the old grid, so it is dropped before the
        // size changes.
        selection_.clear();
        terminal_->resize(rows, cols);
        redrawAll();
    }
}

void TerminalView::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ScreenChangeInternal) {
        // Another screen may have a different pixel ratio, for which the cached glyphs were not
        // made. The cell size stays as it is.
        glyphs_.setFont(font_, cellWidth_, cellHeight_, ascent_, devicePixelRatioF());
        redrawAll();
    }
}

// --- keyboard ---

bool TerminalView::event(QEvent *event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Every key belongs to the shell except the application's own
        // shortcuts, which go on to the window's actions.
        auto *key = static_cast<QKeyEvent *>(event);
        if (KeyMap::isAppShortcut(*key)) {
            key->ignore();
        } else {
            key->accept();
        }
        // True in both cases: the event's accepted flag carries the decision, and an accepted
        // override comes back as a normal key press.
        return true;
    }
    return QWidget::event(event);
}

// Refusing to move the focus lets Tab and Shift+Tab reach keyPressEvent() like other keys.
bool TerminalView::focusNextPrevChild(bool) {
    return false;
}

void TerminalView::keyPressEvent(QKeyEvent *event) {
    latency::mark(latency::Mark::KeyEvent);
    if (const auto command = KeyMap::commandFor(*event)) {
        // Reaches here only when no window action took the shortcut.
        switch (*command) {
        case AppCommand::copy:
            copy();
            break;
        case AppCommand::cut:
            cut();
            break;
        case AppCommand::paste:
            paste();
            break;
        case AppCommand::selectAll:
            selectAll();
            break;
        default:
            // Commands that are not about text are left to the parent widget.
            event->ignore();
            return;
        }
        event->accept();
        return;
    }
    // The Linux terminal habit: Shift+Insert pastes the clipboard.
    if (event->key() == Qt::Key_Insert && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        // The keypad's Insert counts too, since its modifier is masked out above.
        paste();
        event->accept();
        return;
    }
    if ((event->modifiers() & Qt::ShiftModifier) && !terminal_->screen().altScreenActive()) {
        // One line less than the view, so a line of context stays: 23 of 24 rows.
        const int page = std::max(1, terminal_->rows() - 1);
        switch (event->key()) {
        case Qt::Key_PageUp:
            scrollBy(page);
            return;
        case Qt::Key_PageDown:
            scrollBy(-page);
            return;
        default:
            break;
        }
    }
    // Only keys that were sent return the view to the live screen and count as user input; the
    // rest go to the base class.
    if (TerminalKeyEncoder::send(*terminal_, *event)) {
        scrollToBottom();
        restartBlink();
        event->accept();
        emit userInput();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void TerminalView::inputMethodEvent(QInputMethodEvent *event) {
    const QString commit = event->commitString();
    // Going by code points keeps a character outside the 16-bit range whole instead of sending two
    // surrogates.
    for (const char32_t codepoint : commit.toUcs4()) {
        terminal_->engine().character(codepoint, KeyModifier::None);
    }
    if (!commit.isEmpty()) {
        scrollToBottom();
        emit userInput();
    }
    if (preedit_ != event->preeditString()) {
        preedit_ = event->preeditString();
        // The whole row is repainted because the old or new text may be wider than the cursor. A
        // cursor out of view gives -1, which is raised to a valid row.
        update(rowRect(std::max(cursorViewRow(), 0)));
    }
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        // Lets the input method place its window beside the cursor.
        return cursorRect();
    case Qt::ImFont:
        return font_;
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhMultiLine);
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        return 0;
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
        // The view offers the input method no text to edit, so the text is empty and the positions
        // above are 0.
        return QString();
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void TerminalView::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    terminal_->engine().focusChanged(true);
    // Runs after the base class because it reads hasFocus(), here and in focusOutEvent().
    restartBlink();
    // Repaints the cursor, which is an outline without focus.
    update(cursorRect());
}

void TerminalView::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    terminal_->engine().focusChanged(false);
    restartBlink();
    update(cursorRect());
}

// --- scrolling ---

void TerminalView::scrollToBottom() {
    if (terminal_->scrollOffset() != 0) {
        terminal_->setScrollOffset(0);
    }
}

// Positive values go back into the scrollback, negative ones towards the live screen.
void TerminalView::scrollBy(int lines) {
    terminal_->setScrollOffset(terminal_->scrollOffset() + lines);
}

void TerminalView::wheelEvent(QWheelEvent *event) {
    event->accept();
    // Lines scrolled, fractions kept for the next event: a notch (120 of
    // angle) is kWheelLines lines, and a touchpad's pixels are lines of the
    // cell's height, so a high-resolution wheel or a touchpad adds up to
    // what a notch does.
    const QPoint pixels = event->pixelDelta();
    // An angle of 40 adds one line and a full notch of 120 adds three; 8 pixels at a cell height
    // of 16 add half a line.
    wheelLines_ +=
        !pixels.isNull() ? static_cast<qreal>(pixels.y()) / cellHeight_ : event->angleDelta().y() / 120.0 * kWheelLines;
    TerminalEngine &engine = terminal_->engine();
    if (engine.mouseMode() != TerminalEngine::MouseMode::None && !(event->modifiers() & Qt::ShiftModifier)) {
        // A program that reads the mouse gets one report a notch, as from
        // xterm, and decides itself how far a notch scrolls.
        const int notches = static_cast<int>(wheelLines_ / kWheelLines);
        // Only whole notches are used up: 5 lines make one notch and leave 2 for the next event.
        // Rounding towards zero makes this work alike in both directions.
        wheelLines_ -= notches * kWheelLines;
        if (notches == 0) {
            return;
        }
        const QPoint cell = cellAt(event->position());
        // The position is passed first, so the button reports refer to the cell under the pointer.
        engine.mouseMove(cell.y(), cell.x(), mouseModifiers(event->modifiers()));
        // By xterm's numbering button 4 is the wheel turned up and 5 down; only presses are sent
        // for them.
        const int button = notches > 0 ? 4 : 5;
        for (int i = 0; i < std::abs(notches); ++i) {
            engine.mouseButton(button, true, mouseModifiers(event->modifiers()));
        }
        return;
    }
    const int lines = static_cast<int>(wheelLines_);
    // From 2.75 lines, 2 are scrolled and 0.75 wait for the next event.
    wheelLines_ -= lines;
    if (lines == 0) {
        return;
    }
    if (terminal_->screen().altScreenActive()) {
        // A full-screen program without mouse reporting: scroll it with keys,
        // a key a line.
        for (int i = 0; i < std::abs(lines); ++i) {
            engine.key(lines > 0 ? TerminalKey::Up : TerminalKey::Down, KeyModifier::None);
        }
        return;
    }
    scrollBy(lines);
}

// --- mouse and selection ---

QPoint TerminalView::cellAt(const QPointF &position) const {
    // Clamped so that a drag outside the view ends at its nearest cell. The row is needed before
    // the column, because its line decides how wide a cell is.
    const int row = std::clamp(static_cast<int>((position.y() - kPadding) / cellHeight_), 0, terminal_->rows() - 1);
    TerminalRow scratch;
    // At 8 pixels a cell, a point 40 past the padding is in column 5, or in column 2 of a
    // double-width line.
    const int scale = (terminal_->screen().visibleRow(row, scratch).lineInfo & LineInfo::DoubleWidth) ? 2 : 1;
    const int col =
        std::clamp(static_cast<int>((position.x() - kPadding) / (cellWidth_ * scale)), 0, terminal_->cols() - 1);
    return {col, row};
}

// Takes a cell as cellAt() gives it, with the column in x and the row in y, and converts the view
// row to a buffer line.
TerminalPoint TerminalView::bufferPoint(QPoint cell) const {
    return {terminal_->scrollbackLines() - terminal_->scrollOffset() + cell.y(), cell.x()};
}

TerminalPoint TerminalView::selectionPoint(const QPointF &position, TerminalSelection::Unit unit) const {
    const QPoint cell = cellAt(position);
    TerminalPoint point = bufferPoint(cell);
    if (unit == TerminalSelection::Unit::Cell) {
        // Cell selections snap to the nearest edge between cells: at 8 pixels a cell, 11 past the
        // padding gives 1 and 13 gives 2. The value may reach cols, as the end is exclusive and
        // the last cell could not be selected otherwise.
        point.col =
            std::clamp(static_cast<int>(std::lround((position.x() - kPadding) / cellWidth_)), 0, terminal_->cols());
    }
    return point;
}

// Supplies the selection with the contents of a buffer line. Lines outside the buffer come back
// empty, which the selection reads as a line without characters.
TerminalSelection::LineCells TerminalView::lineCells(int line) const {
    const TerminalScreen &screen = terminal_->screen();
    const int scrollback = screen.altScreenActive() ? 0 : screen.scrollback().size();
    TerminalRow scratch;
    const TerminalRow *row = nullptr;
    if (line < 0) {
        return {};
    }
    if (line < scrollback) {
        // Scrollback lines are written into scratch, which therefore has to outlive the row
        // pointer.
        screen.scrollback().line(line, screen.cols(), scratch);
        row = &scratch;
    } else if (line - scrollback < screen.rows()) {
        row = &screen.liveRow(line - scrollback);
    } else {
        return {};
    }
    TerminalSelection::LineCells cells;
    cells.reserve(row->cells.size());
    for (size_t col = 0; col < row->cells.size(); ++col) {
        const TerminalCell &cell = row->cells[col];
        if (cell.isContinuation()) {
            // The empty entry keeps later indexes equal to their columns.
            cells.emplace_back();
            continue;
        }
        // Cells never written hold 0 and are copied as spaces.
        std::u32string text(1, cell.ch == 0 ? U' ' : cell.ch);
        if (const std::u32string *marks = row->combiningAt(static_cast<int>(col))) {
            text += *marks;
        }
        cells.push_back(std::move(text));
    }
    return cells;
}

// Holding Shift keeps the mouse for selecting even when a program reads it.
bool TerminalView::reportsMouse(const QMouseEvent &event) const {
    return terminal_->engine().mouseMode() != TerminalEngine::MouseMode::None &&
           !(event.modifiers() & Qt::ShiftModifier);
}

void TerminalView::reportMouseButton(const QMouseEvent &event, bool pressed) {
    const int button = mouseButtonNumber(event.button());
    if (button == 0) {
        return;
    }
    const QPoint cell = cellAt(event.position());
    TerminalEngine &engine = terminal_->engine();
    engine.mouseMove(cell.y(), cell.x(), mouseModifiers(event.modifiers()));
    engine.mouseButton(button, pressed, mouseModifiers(event.modifiers()));
}

void TerminalView::mousePressEvent(QMouseEvent *event) {
    setFocus(Qt::MouseFocusReason);
    if (reportsMouse(*event)) {
        // A reported press leaves selecting_ alone, so its moves go to the program too.
        reportMouseButton(*event, true);
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        pasteClipboard(QClipboard::Selection);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint cell = cellAt(event->position());
    // Qt delivers a third click as an ordinary press, so it is recognised by the time since the
    // double click and by its row.
    const bool tripleClick = sinceDoubleClick_.isValid() &&
                             sinceDoubleClick_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                             cell.y() == doubleClickCell_.y();
    // Cleared on any left press that gets here, so a fourth click starts a plain selection instead
    // of selecting the line again.
    sinceDoubleClick_.invalidate();
    const auto lines = [this](int line) { return lineCells(line); };
    if (tripleClick) {
        selectionUnit_ = TerminalSelection::Unit::Line;
        selection_.begin(selectionPoint(event->position(), selectionUnit_), selectionUnit_, lines, terminal_->cols());
    } else if (event->modifiers() & Qt::ShiftModifier && !selection_.isEmpty()) {
        // Shift extends from the existing anchor and keeps the unit, so a selection by words goes
        // on growing by words.
        selection_.extend(selectionPoint(event->position(), selectionUnit_), lines, terminal_->cols());
    } else {
        selectionUnit_ = TerminalSelection::Unit::Cell;
        // The new range is empty, so a plain click also removes the former selection.
        selection_.begin(selectionPoint(event->position(), selectionUnit_), selectionUnit_, lines, terminal_->cols());
    }
    selecting_ = true;
    // The old and the new selection may lie on different rows, so the whole view is repainted.
    update();
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (reportsMouse(*event)) {
        reportMouseButton(*event, true);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint cell = cellAt(event->position());
    selectionUnit_ = TerminalSelection::Unit::Word;
    selection_.begin(
        bufferPoint(cell), selectionUnit_, [this](int line) { return lineCells(line); }, terminal_->cols());
    selecting_ = true;
    // Starts the clock by which the next press is judged to be a triple click.
    sinceDoubleClick_.start();
    doubleClickCell_ = cell;
    update();
}

void TerminalView::mouseMoveEvent(QMouseEvent *event) {
    // Tested before the mouse mode, so a drag begun as a selection stays one even if Shift is
    // released on the way.
    if (selecting_) {
        selection_.extend(
            selectionPoint(event->position(), selectionUnit_), [this](int line) { return lineCells(line); },
            terminal_->cols());
        update();
        return;
    }
    if (reportsMouse(*event)) {
        const QPoint cell = cellAt(event->position());
        terminal_->engine().mouseMove(cell.y(), cell.x(), mouseModifiers(event->modifiers()));
    }
}

void TerminalView::mouseReleaseEvent(QMouseEvent *event) {
    // Only the left button ends a selection; releasing another one during the drag leaves it
    // running.
    if (selecting_ && event->button() == Qt::LeftButton) {
        selecting_ = false;
        selectionFinished();
        return;
    }
    if (reportsMouse(*event)) {
        reportMouseButton(*event, false);
    }
}

void TerminalView::selectionFinished() {
    // A click without a drag ends here and leaves the clipboard as it was.
    if (selection_.isEmpty()) {
        selection_.clear();
        update();
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Not all platforms have a separate selection clipboard; where there is none, the text waits
    // for copy().
    if (clipboard->supportsSelection()) {
        clipboard->setText(selectedText(), QClipboard::Selection);
    }
}

QString TerminalView::selectedText() const {
    return selection_.text([this](int line) { return lineCells(line); }, terminal_->cols());
}

void TerminalView::selectAll() {
    const TerminalScreen &screen = terminal_->screen();
    const int scrollback = screen.altScreenActive() ? 0 : screen.scrollback().size();
    const auto lines = [this](int line) { return lineCells(line); };
    selection_.begin({0, 0}, TerminalSelection::Unit::Cell, lines, screen.cols());
    selection_.extend({scrollback + screen.rows() - 1, screen.cols()}, lines, screen.cols());
    selectionFinished();
    update();
}

void TerminalView::copy() {
    // Without this check an empty selection would replace the clipboard's contents with nothing.
    if (hasSelection()) {
        QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Clipboard);
    }
}

void TerminalView::cut() {
    // Terminal output cannot be removed by the user, so cutting only copies.
    copy();
}

void TerminalView::paste() {
    pasteClipboard(QClipboard::Clipboard);
}

void TerminalView::pasteClipboard(int mode) {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const auto clipboardMode = static_cast<QClipboard::Mode>(mode);
    // Keeps a middle click without effect where the platform has no selection clipboard.
    if (clipboardMode == QClipboard::Selection && !clipboard->supportsSelection()) {
        return;
    }
    pasteText(clipboard->text(clipboardMode));
}

void TerminalView::pasteText(const QString &text) {
    const QByteArray bytes = TerminalPaste::sanitized(text);
    // If nothing is left to send, the view does not scroll and no input is signalled.
    if (bytes.isEmpty()) {
        return;
    }
    scrollToBottom();
    // The view passed here points into bytes, which must therefore live until the call returns.
    terminal_->engine().paste(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    emit userInput();
}

} // namespace korvane
