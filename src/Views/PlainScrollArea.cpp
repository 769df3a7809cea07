#include "Views/PlainScrollArea.h"

#include <QEvent>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace korvane {

namespace {

// A scroll area that asks for the height of what it holds as it is now.
// Qt's own keeps the first height it measured, taken while the list was
// still empty, and a panel laid out by it squeezes its list to a sliver.
class FittingScrollArea : public QScrollArea {
public:
    FittingScrollArea(std::optional<int> givesWayTo, QWidget *parent) : QScrollArea(parent), givesWayTo_(givesWayTo) {
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { keepRowsWhole(); });
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { keepRowsWhole(); });
    }

    void setWholeRows(std::function<QList<QRect>()> rows) {
        rows_ = std::move(rows);
        keepRowsWhole();
    }

    QSize sizeHint() const override {
        QSize hint = QScrollArea::sizeHint();
        if (widget() != nullptr && widgetResizable()) {
            const int frame = 2 * frameWidth();
            const int whole = widget()->sizeHint().height() + frame;
            hint.setHeight(givesWayTo_ ? whole : std::min(whole, 24 * fontMetrics().height()));
        }
        return hint;
    }

    QSize minimumSizeHint() const override {
        // The room left empty below the last whole row is the area's own:
        // it asks nothing more of the layout for it.
        QSize least = QScrollArea::minimumSizeHint() - QSize(0, emptyBelow_);
        if (givesWayTo_ && widget() != nullptr) {
            least.setHeight(std::min(*givesWayTo_, widget()->sizeHint().height() + 2 * frameWidth()));
        }
        return least;
    }

    // One round of `keepRowsWhole`; true when nothing had to change.
    bool placeWholeRows(const QList<QRect> &rows, bool down) {
        QScrollBar *bar = verticalScrollBar();
        const int room = height() - 2 * frameWidth();
        const int end = rows.isEmpty() ? 0 : rows.last().bottom() + 1;
        int top = 0;
        int shown = room;
        // Only a list that must scroll has rows to cut.
        if (end > room && widget() != nullptr && widget()->minimumSizeHint().height() > room) {
            // The row the scroll stopped in: scrolling down goes on past
            // it, scrolling up shows it.
            top = bar->value();
            for (const QRect &row : rows) {
                if (row.top() < top && row.bottom() >= top) {
                    top = down ? row.bottom() + 1 : row.top();
                    break;
                }
            }
            // From a gap between rows, the next row's top.
            for (const QRect &row : rows) {
                if (row.bottom() >= top) {
                    top = top > rows.first().top() ? std::max(top, row.top()) : top;
                    break;
                }
            }
            // Near the end, the last rows fill the part that shows.
            for (const QRect &row : rows) {
                if (end - row.top() <= room && row.top() <= top) {
                    top = row.top();
                    shown = end - top;
                    break;
                }
            }
            if (end - top > room) {
                for (const QRect &row : rows) {
                    if (row.top() >= top && row.bottom() >= top + room) {
                        // A row taller than the room is shown cut rather
                        // than not at all.
                        shown = row.top() > top ? row.top() - top : room;
                        break;
                    }
                }
            }
        }
        // The content and the scroll range follow the viewport only when the
        // area itself is resized: so too when the margin changes, or when a
        // range is left from a margin there no longer is.
        const bool staleRange = widget() != nullptr && bar->maximum() > widget()->height() - viewport()->height();
        const bool changed = room - shown != emptyBelow_ || staleRange;
        if (changed) {
            emptyBelow_ = room - shown;
            setViewportMargins(0, 0, 0, emptyBelow_);
            QResizeEvent unchanged(size(), size());
            QScrollArea::resizeEvent(&unchanged);
        }
        bar->setValue(top);
        return bar->value() == top && !changed;
    }

    // Shows the rows whole or not at all: a scroll stops at a row's top,
    // and the part that shows ends with the last row it holds whole, the
    // room below it left empty.
    void keepRowsWhole() {
        if (!rows_ || fitting_) {
            return;
        }
        fitting_ = true;
        const QList<QRect> rows = rows_();
        QScrollBar *bar = verticalScrollBar();
        // Where the scroll stopped decides the part shown and the part shown
        // how far the list scrolls: a few rounds settle both.
        const bool down = bar->value() >= lastValue_;
        for (int round = 0; round < 3 && !placeWholeRows(rows, down); ++round) {
        }
        lastValue_ = bar->value();
        fitting_ = false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            // Once the content has laid its rows out anew.
            if (rows_) {
                QMetaObject::invokeMethod(this, &FittingScrollArea::keepRowsWhole, Qt::QueuedConnection);
            }
        }
        if (watched == widget() && event->type() == QEvent::Resize) {
            keepRowsWhole();
        }
        return QScrollArea::eventFilter(watched, event);
    }

    void resizeEvent(QResizeEvent *event) override {
        QScrollArea::resizeEvent(event);
        keepRowsWhole();
        // Again once the layout that resized the area has placed the rows.
        if (rows_) {
            QMetaObject::invokeMethod(this, &FittingScrollArea::keepRowsWhole, Qt::QueuedConnection);
        }
    }

private:
    std::optional<int> givesWayTo_;
    std::function<QList<QRect>()> rows_;
    int lastValue_ = 0;
    int emptyBelow_ = 0;
    bool fitting_ = false;
};

} // namespace

QScrollArea *makePlainScrollArea(QWidget *content, QWidget *parent, std::optional<int> givesWayTo) {
    auto *scroll = new FittingScrollArea(givesWayTo, parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // Set after: taking the widget turns its background filling on.
    content->setAutoFillBackground(false);
    return scroll;
}

void keepRowsWhole(QScrollArea *scroll, std::function<QList<QRect>()> rows) {
    if (auto *fitting = dynamic_cast<FittingScrollArea *>(scroll)) {
        fitting->setWholeRows(std::move(rows));
    }
}

void fitScrollAreaHeight(QScrollArea *scroll, int limit) {
    QWidget *content = scroll->widget();
    const auto inside = content->findChildren<QWidget *>();
    for (QWidget *child : inside) {
        // Hidden, but not by anyone's choice: waiting for its layout's show.
        if (!child->isWindow() && child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            child->show();
        }
    }
    if (content->layout() != nullptr) {
        content->layout()->activate();
    }
    content->adjustSize();
    const QMargins margins = scroll->contentsMargins();
    scroll->setFixedHeight(std::min(content->sizeHint().height() + margins.top() + margins.bottom(), limit));
}

} // namespace korvane
