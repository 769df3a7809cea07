#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace korvane {

// A row of capsules, one per step, the current one wide and coloured, the
// others narrow and faint; moving to another step springs the widths and
// colours across. The progress dots of the first run and the coach marks.
class StepCapsules : public QWidget {
    Q_OBJECT
public:
    struct Look {
        int count = 4;
        qreal height = 7;
        qreal currentWidth = 20;
        qreal otherWidth = 7;
        qreal spacing = 7;
        QColor currentFill;
        QColor otherFill;
    };

    explicit StepCapsules(const Look &look, int current = 0, QWidget *parent = nullptr);

    int current() const { return current_; }
    void setCurrent(int index);
    // The same capsules in other colours.
    void setColors(const QColor &currentFill, const QColor &otherFill);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look look_;
    int current_;
    qreal position_; // where the wide capsule stands now, between two steps while it moves
    QVariantAnimation *move_;
};

} // namespace korvane
