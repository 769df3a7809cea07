#pragma once

#include "Models/Motion.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace korvane {

class LayerBackdrop;

// Where a layer sits in the stack.
struct LayerPlacement {
    enum class Kind { fill, centered, topCenter, bottomLeading, bottomEdge };

    Kind kind = Kind::fill;
    int inset = 0; // topCenter: from the top edge; bottomLeading: from the leading and bottom edges
    // bottomEdge: height for the stack's size; fill: when given, the height
    // of the top part of the stack the layer fills.
    std::function<int(QSize stack)> height;

    static LayerPlacement fill() { return {}; }
    // Across the full width from the top, as high as `height` says.
    static LayerPlacement fillTop(std::function<int(QSize stack)> height) { return {Kind::fill, 0, std::move(height)}; }
    // At its own size (size hint), in the middle.
    static LayerPlacement centered() { return {Kind::centered, 0, {}}; }
    // At its own size, horizontally centred, `inset` below the top edge.
    static LayerPlacement topCenter(int inset) { return {Kind::topCenter, inset, {}}; }
    // At its own size in the bottom-leading corner, `inset` in from both edges.
    static LayerPlacement bottomLeading(int inset) { return {Kind::bottomLeading, inset, {}}; }
    // Across the full width, resting on the bottom edge.
    static LayerPlacement bottomEdge(std::function<int(QSize stack)> height) {
        return {Kind::bottomEdge, 0, std::move(height)};
    }
};

// How a layer enters or leaves: faded, scaled about an anchor, moved in from
// the bottom edge, or any mix of these.
struct LayerTransition {
    bool fade = true;
    qreal scaleFrom = 1.0;
    Qt::Alignment scaleAnchor = Qt::AlignCenter;
    bool fromBottomEdge = false;

    static LayerTransition none() { return {false, 1.0, Qt::AlignCenter, false}; }
    static LayerTransition opacity() { return {}; }
    static LayerTransition scale(qreal from, Qt::Alignment anchor = Qt::AlignCenter) {
        return {true, from, anchor, false};
    }
    static LayerTransition moveFromBottom() { return {true, 1.0, Qt::AlignCenter, true}; }

    bool isNone() const { return !fade && scaleFrom == 1.0 && !fromBottomEdge; }
};

// A dimming backdrop under a layer, stacked by its own z value. The click
// action may be empty: the backdrop then only keeps clicks from the layers
// behind.
struct LayerBackdropOptions {
    QColor color;
    double z = 0;
    std::function<void()> onClick;
};

struct LayerOptions {
    double z = 0;
    // Among layers of equal z the higher `order` lies in front, whatever the
    // order they were opened in. Backdrops lie behind layers of equal z and order.
    int order = 0;
    LayerPlacement placement;
    LayerTransition insertion = LayerTransition::opacity();
    std::optional<LayerTransition> removal; // the insertion transition when absent
    std::optional<LayerBackdropOptions> backdrop;
};

// Stacks the screens of a window by z value. Each layer is a widget shown
// under a key while the state it stands for holds; it enters and leaves with
// its transition and the motion given, and may bring a click-catching
// backdrop. A layer's widget is created by the caller for each showing and
// destroyed by the stack when it leaves, so its view state never outlives it.
class LayerStack : public QWidget {
    Q_OBJECT
public:
    explicit LayerStack(QWidget *parent = nullptr);
    ~LayerStack() override;

    // Takes ownership of `content`. Showing a key that is already present
    // replaces its widget at once, without a transition.
    void showLayer(const QString &key, QWidget *content, const LayerOptions &options,
                   const Motion &motion = Motion::standard());
    // Does nothing for a key that is not present.
    void hideLayer(const QString &key, const Motion &motion = Motion::standard());
    // Places every layer again, for placements that follow state of their
    // own rather than the stack's size.
    void relayout();

    bool hasLayer(const QString &key) const { return m_layers.contains(key); }
    QWidget *layer(const QString &key) const;
    LayerBackdrop *backdrop(const QString &key) const;
    // Keys of the present layers from back to front.
    QStringList keysBackToFront() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Layer {
        QPointer<QWidget> content;
        QPointer<LayerBackdrop> backdrop;
        QPointer<QWidget> entering; // the snapshot standing in while it enters
        LayerOptions options;
        quint64 sequence = 0;
    };
    // Everything that takes part in the stacking: contents, backdrops and the
    // snapshots that stand in for a layer while it enters or leaves.
    struct StackedWidget {
        QPointer<QWidget> widget;
        double z;
        int order;
        int rank; // 0 backdrop, 1 layer
        quint64 sequence;
        QString key; // empty for snapshots of layers that have left
    };

    QRect targetGeometry(const QWidget *content, const LayerPlacement &placement) const;
    void addStacked(QWidget *widget, double z, int order, int rank, quint64 sequence, const QString &key);
    void restack();
    void animateBackdrop(LayerBackdrop *backdrop, bool entering, const Motion &motion);
    void enterWithSnapshot(const QString &key, const Motion &motion);
    void leaveWithSnapshot(const Layer &layer, const Motion &motion);
    void removeImmediately(Layer &layer);

    QHash<QString, Layer> m_layers;
    std::vector<StackedWidget> m_stacked;
    quint64 m_nextSequence = 1;
};

} // namespace korvane
