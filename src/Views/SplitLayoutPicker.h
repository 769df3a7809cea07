#pragma once

#include "Models/SplitLayout.h"

#include <QFrame>
#include <QPointer>
#include <QToolButton>

#include <array>

class QLabel;
class QSpinBox;
class QPushButton;

namespace korvane {

class StageHub;

// The popover of the picker's "Custom Grid" item: rows and columns from 1
// to 4, the pane count they make, and "Apply".
class CustomGridPopover : public QFrame {
    Q_OBJECT
public:
    CustomGridPopover(int rows, int cols, QWidget *parent = nullptr);

    int rows() const;
    int cols() const;
    QSpinBox *rowsStepper() const { return rows_; }
    QSpinBox *colsStepper() const { return cols_; }
    QLabel *summary() const { return summary_; }
    QPushButton *applyButton() const { return apply_; }

    // "3 × 2 = 6 panes".
    static QString summaryText(int rows, int cols);

signals:
    void applied(int rows, int cols);
    void valuesChanged(int rows, int cols);
    void dismissed();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QSpinBox *rows_;
    QSpinBox *cols_;
    QLabel *summary_;
    QPushButton *apply_;
};

// The square button whose menu divides the stage: one pane, side by side,
// stacked, 2 × 2, or a custom grid of up to 4 × 4. It keeps no layout of its
// own; every choice is a call to the hub. Each picker remembers its own
// custom-grid values, starting at 2 × 2.
class SplitLayoutPicker : public QToolButton {
    Q_OBJECT
public:
    static constexpr const char *kToolTip = "Split terminals into a grid";

    struct Choice {
        SplitLayout layout;
        const char *title;
        const char *symbol;
    };
    // The menu, in the layouts' own order.
    static const std::array<Choice, 5> &choices();

    explicit SplitLayoutPicker(StageHub &hub, QWidget *parent = nullptr);

    bool showsCustom() const { return popover_ != nullptr && popover_->isVisible(); }
    CustomGridPopover *customPopover() const { return popover_; }
    int customRows() const { return customRows_; }
    int customCols() const { return customCols_; }

    // What choosing the menu item of `layout` does.
    void choose(SplitLayout layout);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openCustom();
    void rebuildMenu();

    StageHub &hub_;
    int customRows_ = 2;
    int customCols_ = 2;
    QPointer<CustomGridPopover> popover_;
};

} // namespace korvane
