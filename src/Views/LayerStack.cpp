/*
 * Keeps keyed widgets stacked and placed inside one parent, and animates them in and out through
 * pictures rather than the live widgets. Two collections carry the state: m_layers holds the
 * layers that are present, while m_stacked lists every widget that needs a place in the z order,
 * including snapshots and backdrops still fading after their layer has gone. showLayer and
 * hideLayer change both and finish with restack, which turns the list into the actual sibling
 * order. Widgets are held through QPointer and deleted with deleteLater, so entries may turn null
 * between calls.
 */
#include "Views/LayerStack.h"

#include "Views/LayerBackdrop.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace korvane {

namespace {

// Point of `rect` that stays fixed while scaling. An axis without an edge flag keeps its centre:
// for a rect at (100, 50) sized 200 by 100, AlignTop alone gives (200, 50).
QPointF anchorPoint(const QRectF &rect, Qt::Alignment anchor) {
    qreal x = rect.center().x();
    qreal y = rect.center().y();
    if (anchor.testFlag(Qt::AlignLeft)) {
        x = rect.left();
    } else if (anchor.testFlag(Qt::AlignRight)) {
        x = rect.right();
    }
    if (anchor.testFlag(Qt::AlignTop)) {
        y = rect.top();
    } else if (anchor.testFlag(Qt::AlignBottom)) {
        y = rect.bottom();
    }
    return {x, y};
}

// Stands in for a layer while it enters or leaves: a picture of the layer,
// drawn faded, scaled and moved by how present the layer is (0 gone, 1 in
// place). Springs may carry presence past 1 and below 0. Clicks pass through:
// the layer is either not there yet or already gone.
class LayerSnapshot : public QWidget {
public:
    LayerSnapshot(QPixmap picture, QRect target, LayerTransition transition, QWidget *parent)
        : QWidget(parent), m_picture(std::move(picture)), m_target(target), m_transition(transition) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    qreal presence() const { return m_presence; }

    void setPresence(qreal presence) {
        m_presence = presence;
        update();
    }

    // Runs presence from `from` to `to`; `done` runs once at the end.
    void animate(qreal from, qreal to, const Motion &motion, std::function<void()> done) {
        // Applied before the animation starts, since the default presence of 1 would otherwise let
        // a layer that is entering be painted fully in place first.
        setPresence(from);
        auto *animation = new QVariantAnimation(this);
        animation->setStartValue(from);
        animation->setEndValue(to);
        animation->setDuration(motion.durationMs);
        animation->setEasingCurve(motion.curve);
        connect(animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { setPresence(value.toReal()); });
        // With the snapshot as context object, `done` is not called once the snapshot has been
        // destroyed, so it may capture the snapshot pointer.
        connect(animation, &QVariantAnimation::finished, this, std::move(done));
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_transition.fade) {
            // Opacity is clamped because a spring can leave the 0 to 1 range; scale and drop below
            // use the raw presence, so the overshoot shows as movement.
            painter.setOpacity(std::clamp(m_presence, 0.0, 1.0));
        }
        const QRectF target(m_target);
        // From scaleFrom 0.9, presence 0.5 gives 0.95 and an overshoot to 1.1 gives 1.01.
        const qreal scale = m_transition.scaleFrom + (1.0 - m_transition.scaleFrom) * m_presence;
        // At presence 0 the picture's top sits exactly on the bottom edge: in a stack 800 high
        // with the target's top at 500 the drop is 300, then 150 at presence 0.5 and 0 in place.
        const qreal drop = m_transition.fromBottomEdge ? (1.0 - m_presence) * (height() - target.top()) : 0.0;
        const QPointF anchor = anchorPoint(target, m_transition.scaleAnchor);
        // Read from the last call back: the anchor is moved to the origin, the picture is scaled
        // there, then put back with the drop added. The drop is therefore not scaled itself.
        painter.translate(anchor.x(), anchor.y() + drop);
        painter.scale(scale, scale);
        painter.translate(-anchor);
        painter.drawPixmap(target, m_picture, QRectF(m_picture.rect()));
    }

private:
    QPixmap m_picture;
    QRect m_target;
    LayerTransition m_transition;
    qreal m_presence = 1.0;
};

// A picture of a layer at its place, also when it is not shown yet.
QPixmap pictureOf(QWidget *content) {
    // A widget that was never shown may not be styled or laid out yet; both are forced here so the
    // picture matches what will appear later.
    content->ensurePolished();
    if (QLayout *layout = content->layout()) {
        layout->activate();
    }
    return content->grab();
}

} // namespace

LayerStack::LayerStack(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

LayerStack::~LayerStack() = default;

// Null for an unknown key, for a layer whose hiding has begun even if its snapshot is still
// visible, and for content that was destroyed elsewhere.
QWidget *LayerStack::layer(const QString &key) const {
    const auto it = m_layers.constFind(key);
    return it == m_layers.constEnd() ? nullptr : it->content.data();
}

LayerBackdrop *LayerStack::backdrop(const QString &key) const {
    const auto it = m_layers.constFind(key);
    return it == m_layers.constEnd() ? nullptr : it->backdrop.data();
}

// The order of steps matters: the content gets its geometry and the layer enters m_layers before
// the transition starts, because enterWithSnapshot looks the layer up by key and takes its picture
// at that geometry. restack comes last so that it also covers the snapshot.
void LayerStack::showLayer(const QString &key, QWidget *content, const LayerOptions &options, const Motion &motion) {
    Q_ASSERT(content != nullptr);
    bool replacing = false;
    if (auto it = m_layers.find(key); it != m_layers.end()) {
        removeImmediately(*it);
        m_layers.erase(it);
        replacing = true;
    }

    Layer layer;
    layer.options = options;
    // Grows with every showing, so it orders layers of equal z and order by opening time and tells
    // two showings of the same key apart.
    layer.sequence = m_nextSequence++;
    layer.content = content;
    content->setParent(this);
    // The filter lets the stack see the content's layout requests and place it again when its size
    // hint changes.
    content->installEventFilter(this);
    addStacked(content, options.z, options.order, 1, layer.sequence, key);

    if (options.backdrop) {
        auto *backdrop = new LayerBackdrop(options.backdrop->color, options.backdrop->onClick, this);
        backdrop->setGeometry(rect());
        layer.backdrop = backdrop;
        addStacked(backdrop, options.backdrop->z, options.order, 0, layer.sequence, key);
        backdrop->show();
    }

    content->setGeometry(targetGeometry(content, options.placement));
    m_layers.insert(key, layer);

    // A replacement skips the motion for the backdrop too, so swapping the widget under a key does
    // not make the dimming flicker.
    const bool animated = motion.isAnimated() && !replacing;
    if (layer.backdrop) {
        animateBackdrop(layer.backdrop, true, animated ? motion : Motion::immediate());
    }
    if (animated && !options.insertion.isNone()) {
        enterWithSnapshot(key, motion);
    } else {
        content->show();
    }
    restack();
}

// The key is gone from m_layers before anything is animated, so hasLayer turns false at once and a
// second call for the same key returns early. What remains visible is a fading backdrop and a
// snapshot, neither of which belongs to a layer any more.
void LayerStack::hideLayer(const QString &key, const Motion &motion) {
    auto it = m_layers.find(key);
    if (it == m_layers.end()) {
        return;
    }
    Layer layer = *it;
    m_layers.erase(it);

    const LayerTransition removal = layer.options.removal.value_or(layer.options.insertion);
    if (!motion.isAnimated()) {
        removeImmediately(layer);
        restack();
        return;
    }
    if (layer.backdrop) {
        for (StackedWidget &stacked : m_stacked) {
            if (stacked.widget == layer.backdrop) {
                // relayout can no longer reach this backdrop through m_layers; the empty key makes
                // it resize the backdrop from m_stacked instead.
                stacked.key.clear();
            }
        }
        animateBackdrop(layer.backdrop, false, motion);
        // Clearing the pointer keeps removeImmediately from deleting the backdrop in mid-fade; the
        // end of its animation deletes it.
        layer.backdrop = nullptr;
    }
    // The picture has to be taken before removeImmediately, which hides the content and clears the
    // entering snapshot whose presence is the starting point.
    if (!removal.isNone() && layer.content) {
        leaveWithSnapshot(layer, motion);
    }
    removeImmediately(layer);
    restack();
}

QStringList LayerStack::keysBackToFront() const {
    QList<QPair<QString, const Layer *>> entries;
    for (auto it = m_layers.constBegin(); it != m_layers.constEnd(); ++it) {
        entries.append({it.key(), &it.value()});
    }
    // Same order as restack without the rank, since only layers are listed here. The entries point
    // into m_layers, which must not change until the keys are copied out.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        const LayerOptions &x = a.second->options;
        const LayerOptions &y = b.second->options;
        if (x.z != y.z) {
            return x.z < y.z;
        }
        if (x.order != y.order) {
            return x.order < y.order;
        }
        return a.second->sequence < b.second->sequence;
    });
    QStringList keys;
    for (const auto &entry : entries) {
        keys << entry.first;
    }
    return keys;
}

void LayerStack::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Only observes: the event still goes on to the content, which needs it for its own layout.
bool LayerStack::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::LayoutRequest) {
        for (const Layer &layer : std::as_const(m_layers)) {
            if (layer.content == watched) {
                layer.content->setGeometry(targetGeometry(layer.content, layer.options.placement));
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Computes a rectangle without applying it, so showLayer, relayout and eventFilter place a layer
// by the same rules.
QRect LayerStack::targetGeometry(const QWidget *content, const LayerPlacement &placement) const {
    const QSize stack = size();
    QSize own = content->sizeHint();
    if (!own.isValid()) {
        own = content->size();
    }
    // The stack's size wins over the minimum size: a hint of 420 by 600 in a stack of 800 by 500
    // becomes 420 by 500, which `centered` places at (190, 0).
    own = own.expandedTo(content->minimumSize()).boundedTo(stack);
    switch (placement.kind) {
    case LayerPlacement::Kind::fill:
        return placement.height ? QRect(0, 0, stack.width(), std::clamp(placement.height(stack), 0, stack.height()))
                                : rect();
    case LayerPlacement::Kind::centered:
        return QRect(QPoint((stack.width() - own.width()) / 2, (stack.height() - own.height()) / 2), own);
    case LayerPlacement::Kind::topCenter:
        return QRect(QPoint((stack.width() - own.width()) / 2, placement.inset), own);
    case LayerPlacement::Kind::bottomLeading:
        return QRect(QPoint(placement.inset, stack.height() - own.height() - placement.inset), own);
    case LayerPlacement::Kind::bottomEdge: {
        // In a stack 600 high, a height of 200 gives a top of 400; a callback result of 900 is cut
        // to 600 and a negative one to 0.
        const int height = std::clamp(placement.height ? placement.height(stack) : own.height(), 0, stack.height());
        return QRect(0, stack.height() - height, stack.width(), height);
    }
    }
    return rect();
}

void LayerStack::addStacked(QWidget *widget, double z, int order, int rank, quint64 sequence, const QString &key) {
    m_stacked.push_back({widget, z, order, rank, sequence, key});
}

// Must run after widgets are added for them to take their place. It is also where entries of
// destroyed widgets are dropped, which the unchecked raise() below relies on.
void LayerStack::restack() {
    std::erase_if(m_stacked, [](const StackedWidget &stacked) { return stacked.widget.isNull(); });
    // Rank is compared before sequence, so two layers equal in z and order have both backdrops
    // behind both contents. A snapshot ties with its own content on all four values; the stable
    // sort keeps it in front because it was added later.
    std::stable_sort(m_stacked.begin(), m_stacked.end(), [](const StackedWidget &a, const StackedWidget &b) {
        if (a.z != b.z) {
            return a.z < b.z;
        }
        if (a.order != b.order) {
            return a.order < b.order;
        }
        if (a.rank != b.rank) {
            return a.rank < b.rank;
        }
        return a.sequence < b.sequence;
    });
    // Raising from back to front leaves the last entry on top.
    for (const StackedWidget &stacked : m_stacked) {
        stacked.widget->raise();
    }
}

void LayerStack::relayout() {
    for (const Layer &layer : std::as_const(m_layers)) {
        if (layer.content) {
            layer.content->setGeometry(targetGeometry(layer.content, layer.options.placement));
        }
        if (layer.backdrop) {
            layer.backdrop->setGeometry(rect());
        }
    }
    // Destroyed widgets can still be listed until the next restack, hence the null check.
    // Snapshots are resized as a canvas only; the picture keeps the target it was made for.
    for (const StackedWidget &stacked : m_stacked) {
        if (stacked.widget && stacked.key.isEmpty()) {
            stacked.widget->setGeometry(rect()); // snapshots and leaving backdrops
        }
    }
}

void LayerStack::animateBackdrop(LayerBackdrop *backdrop, bool entering, const Motion &motion) {
    if (!entering) {
        // A backdrop that is fading out lets clicks through to what lies behind and cannot run its
        // action again.
        backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (!motion.isAnimated()) {
        backdrop->setVisibility(entering ? 1.0 : 0.0);
        if (!entering) {
            backdrop->hide();
            backdrop->deleteLater();
        }
        return;
    }
    auto *animation = new QVariantAnimation(backdrop);
    animation->setStartValue(entering ? 0.0 : backdrop->visibility());
    animation->setEndValue(entering ? 1.0 : 0.0);
    animation->setDuration(motion.durationMs);
    animation->setEasingCurve(motion.curve);
    // The backdrop may already be showing at its default visibility of 1, so the start value is
    // set before its first paint.
    backdrop->setVisibility(animation->startValue().toReal());
    connect(animation, &QVariantAnimation::valueChanged, backdrop,
            [backdrop](const QVariant &value) { backdrop->setVisibility(value.toReal()); });
    if (!entering) {
        connect(animation, &QVariantAnimation::finished, backdrop, &QObject::deleteLater);
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void LayerStack::enterWithSnapshot(const QString &key, const Motion &motion) {
    // The key must already be present, as operator[] would otherwise insert an empty layer. The
    // reference is needed so that `entering` is stored in the map, where hideLayer finds it.
    Layer &layer = m_layers[key];
    QWidget *content = layer.content;
    // An explicit hide also keeps Qt from showing the content along with its parent while the
    // snapshot stands in.
    content->hide();
    auto *snapshot = new LayerSnapshot(pictureOf(content), content->geometry(), layer.options.insertion, this);
    snapshot->setGeometry(rect());
    addStacked(snapshot, layer.options.z, layer.options.order, 1, layer.sequence, QString());
    snapshot->show();
    layer.entering = snapshot;
    const quint64 sequence = layer.sequence;
    snapshot->animate(0.0, 1.0, motion, [this, snapshot, key, sequence] {
        // Hand over to the live widget only if the layer is still the one
        // this snapshot stood for.
        const auto it = m_layers.constFind(key);
        if (it != m_layers.constEnd() && it->sequence == sequence && it->content) {
            it->content->show();
        }
        snapshot->hide();
        snapshot->deleteLater();
    });
}

void LayerStack::leaveWithSnapshot(const Layer &layer, const Motion &motion) {
    QWidget *content = layer.content;
    const LayerTransition removal = layer.options.removal.value_or(layer.options.insertion);
    auto *snapshot = new LayerSnapshot(pictureOf(content), content->geometry(), removal, this);
    snapshot->setGeometry(rect());
    addStacked(snapshot, layer.options.z, layer.options.order, 1, layer.sequence, QString());
    snapshot->show();
    // A layer closed while still entering leaves from where it got to.
    const auto *entering = dynamic_cast<const LayerSnapshot *>(layer.entering.data());
    // No entering snapshot means the layer was fully in place, so it leaves from 1. One closed at
    // presence 0.4 leaves from 0.4, and an overshoot of 1.08 counts as 1.
    const qreal from = entering != nullptr ? std::clamp(entering->presence(), 0.0, 1.0) : 1.0;
    snapshot->animate(from, 0.0, motion, [snapshot] {
        snapshot->hide();
        snapshot->deleteLater();
    });
}

// Leaves m_layers alone, so it works both on an entry of the map and on the copy hideLayer has
// taken out; erasing the entry is up to the caller. Null pointers are skipped.
void LayerStack::removeImmediately(Layer &layer) {
    // Deferred deletion: the layer is often closed from inside one of its own
    // event handlers (a close button, a backdrop click).
    for (QWidget *widget :
         {static_cast<QWidget *>(layer.content.data()), static_cast<QWidget *>(layer.backdrop.data())}) {
        if (widget != nullptr) {
            widget->removeEventFilter(this);
            // Deletion waits for the event loop, so hiding is what makes the widget disappear now.
            widget->hide();
            widget->deleteLater();
        }
    }
    // A snapshot still bringing this layer in goes with it.
    if (layer.entering) {
        layer.entering->hide();
        layer.entering->deleteLater();
        layer.entering = nullptr;
    }
    // Only the content and the backdrop are unlisted. A leaving snapshot matches neither and keeps
    // its place in the order, and the entry of an entering one is dropped by a restack after its
    // widget is destroyed.
    std::erase_if(m_stacked, [&layer](const StackedWidget &stacked) {
        return stacked.widget == layer.content || (layer.backdrop && stacked.widget == layer.backdrop);
    });
}

} // namespace korvane
