#pragma once

#include "terminal/ProcessTerminal.h"
#include "terminal/TerminalGlyphCache.h"
#include "terminal/TerminalSelection.h"

#include <QElapsedTimer>
#include <QFont>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

namespace korvane {

// The terminal on screen: draws a ProcessTerminal's screen and turns the
// user's keys, pastes, input-method text and mouse into what the program
// reads. The terminal belongs to whoever handed it over (a session keeps its
// own); the view only keeps it alive while it draws it, so a view can be
// destroyed and made again without touching the process.
//
// Painting: the screen reports changes; the view collects them and repaints
// only the cells that changed in the rows that did (and the cursor), at most
// once per frame, from a cache of rendered glyphs; the first change after a
// quiet spell is drawn at once rather than a frame later. Keys go through
// the escape engine's encoder; the application's own shortcuts (the key map)
// are let through to the window. The mouse is reported to programs that ask for it; otherwise it
// selects (drag, double-click word, triple-click line; Shift forces
// selection), and the middle button pastes the primary selection. The wheel
// scrolls the scrollback, or goes to a full-screen program: one report a
// notch to a program that reads the mouse, arrow keys to one that doesn't.
class TerminalView : public QWidget {
    Q_OBJECT
public:
    // A view of a terminal of its own, for a view that stands alone.
    explicit TerminalView(QWidget *parent = nullptr);
    explicit TerminalView(std::shared_ptr<ProcessTerminal> terminal, QWidget *parent = nullptr);
    ~TerminalView() override;

    ProcessTerminal &terminal() { return *terminal_; }
    const ProcessTerminal &terminal() const { return *terminal_; }

    void setTerminalFont(const QFont &font);
    QFont terminalFont() const { return font_; }
    void setForegroundColor(const QColor &color);
    void setBackgroundColor(const QColor &color);
    QColor foregroundColor() const;
    QColor backgroundColor() const;
    void setAnsiPalette(const std::array<QRgb, 16> &colors);

    QSize cellSize() const { return {cellWidth_, cellHeight_}; }
    // Space around the cell grid, in pixels.
    static constexpr int kPadding = 4;

    bool hasSelection() const { return !selection_.isEmpty(); }
    QString selectedText() const;

    // Repaints every row (after the view moved or was shown again).
    void redrawAll();
    // Schedules the repaint of what changed since the last frame now rather
    // than at the next frame tick.
    void flushFrame();

    QSize sizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

public slots:
    void copy();
    // A terminal's output cannot be cut; Cut copies the selection.
    void cut();
    void paste();
    void selectAll();
    // Sends text as a paste: inside the bracketed-paste markers when the
    // program asked for them, never able to end them early.
    void pasteText(const QString &text);

signals:
    void bellRang();
    // The user typed or pasted something that went to the program (the
    // engine's own answers to the program's queries are not input).
    void userInput();

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void scheduleFrame();
    // The part of a damaged row whose cells differ from those it showed at
    // the last frame (empty when none do), and notes what it shows now.
    QRect changedPart(int row);
    void forgetShownRows();
    // Where the cursor is drawn, with what it may overhang.
    QRect cursorArea() const;
    void updateMetrics();
    void fitGridToSize();
    QRect rowRect(int row) const;
    QRect cursorRect() const;
    // The cursor's row in view coordinates, or -1 when scrolled out of view.
    int cursorViewRow() const;
    void paintRow(QPainter &painter, int row, const TerminalRow &cells);
    void paintCursor(QPainter &painter);
    void scaleForLine(QPainter &painter, int row, uint8_t lineInfo) const;
    void restartBlink();
    void blinkText();
    void scrollToBottom();
    void scrollBy(int lines);

    // Mouse position to a cell in view coordinates, clamped to the grid.
    QPoint cellAt(const QPointF &position) const;
    TerminalPoint bufferPoint(QPoint cell) const;
    // Where a selection in `unit` starts or ends for a pointer position:
    // the nearest cell boundary when selecting cells, else the cell under it.
    TerminalPoint selectionPoint(const QPointF &position, TerminalSelection::Unit unit) const;
    TerminalSelection::LineCells lineCells(int line) const;
    bool reportsMouse(const QMouseEvent &event) const;
    void reportMouseButton(const QMouseEvent &event, bool pressed);
    void selectionFinished();
    void pasteClipboard(int mode);

    std::shared_ptr<ProcessTerminal> terminal_;
    QFont font_;
    int cellWidth_ = 8;
    int cellHeight_ = 16;
    int ascent_ = 12;
    TerminalGlyphCache glyphs_;

    QTimer frameTimer_;
    QElapsedTimer sinceFrame_;
    TerminalCursor paintedCursor_;
    int paintedCursorRow_ = -1;
    QRect paintedCursorArea_;
    // What each row held at the last frame, so that a frame repaints only
    // the cells that changed: a key's echo is two cells, not a whole row.
    struct ShownRow {
        TerminalRow cells;
        bool valid = false;
    };
    std::vector<ShownRow> shownRows_;

    QTimer blinkTimer_;
    bool blinkOn_ = true;
    int blinks_ = 0; // since the blinking last started
    QTimer textBlinkTimer_;
    bool textBlinkOn_ = true;
    std::vector<uint8_t> blinkingRows_; // rows last drawn with blinking text

    QString preedit_;

    TerminalSelection selection_;
    bool selecting_ = false;
    TerminalSelection::Unit selectionUnit_ = TerminalSelection::Unit::Cell;
    QElapsedTimer sinceDoubleClick_;
    QPoint doubleClickCell_;
    qreal wheelLines_ = 0; // scrolled and not yet acted on
};

} // namespace korvane
