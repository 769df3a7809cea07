#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

namespace korvane {

// A thin capsule track with a fill from its leading edge: a feature's share
// of the costliest feature's cost. The fill never shrinks below 2 pixels, so
// a feature without cost still shows a stub.
class CostBar : public QWidget {
    Q_OBJECT
public:
    CostBar(const QColor &track, const QColor &fill, QWidget *parent = nullptr);

    // Clamped to 0...1; not finite counts as 0.
    void setFraction(double fraction);
    double fraction() const { return m_fraction; }
    // The width of the fill at the bar's present width.
    double fillWidth() const;

    QSize sizeHint() const override { return {40, 4}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_track;
    QColor m_fill;
    double m_fraction = 0;
};

// Blocks side by side, one pixel apart, each as wide as its count's share of
// the total, clipped to a capsule: how a feature's tokens split up.
class SegmentBar : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        qint64 count = 0;
        QColor color;
    };

    explicit SegmentBar(QWidget *parent = nullptr);

    // Segments with a count below 1 are left out; the shares are of the sum
    // of the counts, or of 1 when that is below 2.
    void setSegments(const QList<Segment> &segments);
    // The widths of the drawn blocks at the bar's present width.
    QList<double> blockWidths() const;

    QSize sizeHint() const override { return {40, 5}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Segment> m_segments;
};

} // namespace korvane
