#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QSizeF>

namespace korvane {

// Where a row of items wrapped into lines goes: each item keeps a gap of
// `spacing` to its right and below it; an item that would reach past the
// width (its gap included) starts a new line, which lies lower by that
// item's own height and gap. An item ending exactly at the edge stays.
struct WrapPlacement {
    QList<QPointF> origins;
    // Down to the gap below the lowest item; 0 without items.
    qreal height = 0;

    static WrapPlacement place(const QList<QSizeF> &sizes, qreal width, qreal spacing);
};

// A layout that places its widgets left to right in lines, by position in
// the order they were added, and is as tall as its lines need for the
// width it is given.
class FlexibleWrap : public QLayout {
public:
    explicit FlexibleWrap(qreal spacing, QWidget *parent = nullptr);
    ~FlexibleWrap() override;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QSizeF> itemSizes() const;

    QList<QLayoutItem *> items_;
    qreal gap_;
};

} // namespace korvane
