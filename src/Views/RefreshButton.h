#pragma once

#include <QPushButton>

namespace korvane {

class BusyIndicator;

// "Refresh" with its circular arrow; while a re-check runs, a small spinner
// stands in place of both and the button cannot be pressed again.
class RefreshButton : public QPushButton {
    Q_OBJECT
public:
    RefreshButton(const QColor &ink, qreal pointSize, QWidget *parent = nullptr);

    bool isRefreshing() const { return refreshing_; }
    void setRefreshing(bool refreshing);
    // The symbol and the spinner in another colour.
    void setInk(const QColor &ink);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    BusyIndicator *spinner_;
    QIcon icon_;
    QSize idleHint_;
    bool refreshing_ = false;
};

} // namespace korvane
