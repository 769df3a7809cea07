#include "Views/PlainScrollArea.h"

#include <QEvent>
#include <QLayout>

#include <algorithm>

namespace korvane {

namespace {

// A scroll area that asks for the height of what it holds as it is now.
// Qt's own keeps the first height it measured, taken while the list was
// still empty, and a panel laid out by it squeezes its list to a sliver.
class FittingScrollArea : public QScrollArea {
public:
    FittingScrollArea(std::optional<int> givesWayTo, QWidget *parent) : QScrollArea(parent), givesWayTo_(givesWayTo) {}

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
        QSize least = QScrollArea::minimumSizeHint();
        if (givesWayTo_ && widget() != nullptr) {
            least.setHeight(std::min(*givesWayTo_, widget()->sizeHint().height() + 2 * frameWidth()));
        }
        return least;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
        }
        return QScrollArea::eventFilter(watched, event);
    }

private:
    std::optional<int> givesWayTo_;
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
