/*
 * Draws a scrolling list of one-line entries by hand, without a widget per row. setEntries()
 * stores the rows and updateRange() sizes the scroll bar to them; painting then asks rowsInView()
 * which rows to draw and textRect() where. All positions come from rowTop() and rowHeight(), so
 * drawing and scrolling agree. The surrounding box is painted separately, in event().
 */
#include "Views/ConnectorFeedList.h"

#include "Models/Motion.h"
#include "Views/ColorOpacity.h"
#include "Views/SheetColors.h"
#include "Views/UIFont.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <cmath>

namespace korvane {

namespace {

QFont lineFont() {
    return UIFont::monospaced(10.5);
}

QFont placeholderFont() {
    return UIFont::system(10.5);
}

} // namespace

QString ConnectorFeedList::placeholderText() {
    return QStringLiteral("Connection and task requests will appear here.");
}

QColor ConnectorFeedList::color(ConnectorServer::Entry::Kind kind, const Theme &theme) {
    using Kind = ConnectorServer::Entry::Kind;
    switch (kind) {
    case Kind::incoming:
        return theme.color(ThemeColor::brand);
    case Kind::outgoing:
        return theme.color(ThemeColor::success);
    case Kind::system:
        // System entries leave the switch and get the faint ink at the end.
        break;
    case Kind::command:
        return theme.color(ThemeColor::warning);
    }
    return withOpacity(theme.color(ThemeColor::ink), 0.4);
}

ConnectorFeedList::ConnectorFeedList(const Theme &theme, QWidget *parent) : QAbstractScrollArea(parent), theme_(theme) {
    setObjectName(QStringLiteral("connectorFeed"));
    setFixedHeight(kHeight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the box painted by event() show through behind the rows.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(rowHeight() + kRowSpacing);
}

// Rounded up to whole pixels so that rows fall on whole positions, and never lower than the dot.
int ConnectorFeedList::rowHeight() const {
    return std::max(kDot, static_cast<int>(std::ceil(QFontMetricsF(lineFont()).height())));
}

// Counted from the top of the content, before scrolling; textRect() takes the scroll position off.
int ConnectorFeedList::rowTop(int index) const {
    return kInset + index * (rowHeight() + kRowSpacing);
}

void ConnectorFeedList::setTheme(const Theme &theme) {
    theme_ = theme;
    viewport()->update();
}

// An equal list costs no repaint. The scroll position isn't moved to new rows here; that is left
// to scrollToEnd().
void ConnectorFeedList::setEntries(const QList<ConnectorServer::Entry> &entries) {
    if (entries == entries_) {
        return;
    }
    entries_ = entries;
    updateRange();
    viewport()->update();
}

void ConnectorFeedList::updateRange() {
    // rowTop() of the size is where one more row would start, so the spacing before it is taken
    // off and the bottom inset added. Three rows give two insets, three heights and two spacings.
    const int content = entries_.isEmpty() ? 0 : rowTop(int(entries_.size())) - kRowSpacing + kInset;
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, content - viewport()->height()));
}

// The target is the bar's maximum at the time of the call, so new entries have to be set before
// it.
void ConnectorFeedList::scrollToEnd() {
    QScrollBar *bar = verticalScrollBar();
    // A scroll still under way is ended first, so that two animations don't drive the bar at once.
    if (scroll_) {
        scroll_->stop();
        delete scroll_;
    }
    // Nobody would see the movement, so the bar jumps straight to the end.
    if (!isVisible()) {
        bar->setValue(bar->maximum());
        return;
    }
    const Motion motion = Motion::standard();
    scroll_ = new QPropertyAnimation(bar, "value", this);
    scroll_->setStartValue(bar->value());
    scroll_->setEndValue(bar->maximum());
    scroll_->setEasingCurve(motion.curve);
    scroll_->setDuration(motion.durationMs);
    scroll_->start(QAbstractAnimation::DeleteWhenStopped);
}

// Gives the first and last index, both inclusive. Rows cut by the upper or lower edge count too,
// or they would be missing while scrolling.
std::optional<std::pair<int, int>> ConnectorFeedList::rowsInView() const {
    if (entries_.isEmpty()) {
        return std::nullopt;
    }
    const int pitch = rowHeight() + kRowSpacing;
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    // The clamp covers a position inside the top inset as well as one past the last row.
    const int first = std::clamp((top - kInset) / pitch, 0, int(entries_.size()) - 1);
    int last = first;
    while (last + 1 < entries_.size() && rowTop(last + 1) < bottom) {
        ++last;
    }
    return std::make_pair(first, last);
}

QRectF ConnectorFeedList::textRect(int index) const {
    const qreal left = kInset + kDot + kDotSpacing;
    // In a very narrow viewport the width stops at 0 instead of going negative.
    return {left, qreal(rowTop(index) - verticalScrollBar()->value()),
            std::max<qreal>(0, viewport()->width() - left - kInset), qreal(rowHeight())};
}

QString ConnectorFeedList::shownText(int index) const {
    // Shortened in the middle, so both the start and the end of a long line stay readable.
    return QFontMetricsF(lineFont()).elidedText(entries_.value(index).text, Qt::ElideMiddle, textRect(index).width());
}

// A scroll area's paintEvent() receives the viewport's painting; the paint event of the area
// itself is caught here.
bool ConnectorFeedList::event(QEvent *event) {
    if (event->type() == QEvent::Paint) {
        // The box lies under the lines and the scroll bar alike.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moved in by half a pixel so that the one-pixel outline falls on whole pixels and isn't
        // cut at the edge.
        const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(plate, kCornerRadius, kCornerRadius);
        painter.fillPath(shape, SheetColors::wash(theme_));
        painter.setPen(QPen(SheetColors::hairline(theme_), 1));
        painter.drawPath(shape);
    }
    return QAbstractScrollArea::event(event);
}

void ConnectorFeedList::paintEvent(QPaintEvent *) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = theme_.color(ThemeColor::ink);
    if (entries_.isEmpty()) {
        painter.setFont(placeholderFont());
        painter.setPen(withOpacity(ink, 0.4));
        painter.drawText(QRectF(kInset, kInset, viewport()->width() - 2 * kInset, viewport()->height() - 2 * kInset),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholderText());
        return;
    }
    // Has a value here, because the empty list has returned above.
    const auto range = rowsInView();
    painter.setFont(lineFont());
    for (int index = range->first; index <= range->second; ++index) {
        const QRectF text = textRect(index);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color(entries_[index].kind, theme_));
        painter.drawEllipse(QRectF(kInset, text.center().y() - kDot / 2.0, kDot, kDot));
        painter.setPen(withOpacity(ink, 0.85));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shownText(index));
    }
}

void ConnectorFeedList::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // The range depends on the viewport's height: a taller one leaves less to scroll.
    updateRange();
}

} // namespace korvane
