/*
 * Draws a square button whose menu picks how the stage is split, and a popup that sets a grid by
 * its row and column counts. A menu item ends in choose(), which either hands a fixed layout
 * straight to the StageHub or opens the popup; the popup knows nothing of the hub and reports
 * through signals. The layout in force is not stored here: paintEvent() reads it from the hub, and
 * splitChanged asks for the repaint. What the picker does keep is the last grid numbers and a
 * guarded pointer to the popup, which deletes itself on closing.
 */
#include "Views/SplitLayoutPicker.h"

#include "Services/SystemAppearance.h"
#include "Views/ColorOpacity.h"
#include "Views/IconRegistry.h"
#include "Views/StageHub.h"
#include "Views/SystemFont.h"
#include "Views/Theme.h"
#include "Views/WidgetColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace korvane {

namespace {

constexpr int kSide = 30;
constexpr double kPickerCornerRadius = 8;
constexpr int kMaxGrid = 4;

QSpinBox *stepper(int value, QWidget *parent) {
    auto *box = new QSpinBox(parent);
    box->setRange(1, kMaxGrid);
    box->setSingleStep(1);
    box->setValue(value);
    box->setAlignment(Qt::AlignCenter);
    return box;
}

QLabel *caption(const char *text, QColor ink, QWidget *parent) {
    return WidgetColors::label(QString::fromLatin1(text), systemFont(10), ink, parent);
}

} // namespace

CustomGridPopover::CustomGridPopover(int rows, int cols, QWidget *parent) : QFrame(parent, Qt::Popup) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    const Theme theme(SystemAppearance::schemeOfPalette(palette()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Custom Grid"), this);
    title->setFont(systemFont(12, QFont::DemiBold));
    column->addWidget(title, 0, Qt::AlignHCenter);

    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    rows_ = stepper(rows, this);
    cols_ = stepper(cols, this);
    const QColor secondary = theme.color(ThemeColor::secondaryLabel);
    for (const auto &[text, box] : {std::pair{"Rows", rows_}, std::pair{"Cols", cols_}}) {
        auto *stack = new QVBoxLayout;
        stack->setSpacing(4);
        stack->addWidget(caption(text, secondary, this), 0, Qt::AlignHCenter);
        stack->addWidget(box, 0, Qt::AlignHCenter);
        row->addLayout(stack);
    }
    column->addLayout(row);

    summary_ = caption("", theme.color(ThemeColor::tertiaryLabel), this);
    column->addWidget(summary_, 0, Qt::AlignHCenter);

    apply_ = new QPushButton(QStringLiteral("Apply"), this);
    apply_->setDefault(true);
    column->addWidget(apply_, 0, Qt::AlignHCenter);

    // The this-> is needed: the constructor's parameters rows and cols hide the methods of the
    // same name, and the live values are wanted here, not the starting ones.
    const auto refresh = [this] {
        summary_->setText(summaryText(this->rows(), this->cols()));
        emit valuesChanged(this->rows(), this->cols());
    };
    // Connected after the steppers got their starting values, so opening the popup emits no
    // valuesChanged. For the same reason the first summary is set by hand below.
    connect(rows_, &QSpinBox::valueChanged, this, refresh);
    connect(cols_, &QSpinBox::valueChanged, this, refresh);
    summary_->setText(summaryText(rows, cols));
    // The numbers go out before close(), since WA_DeleteOnClose makes closing the end of this
    // object.
    connect(apply_, &QPushButton::clicked, this, [this] {
        emit applied(this->rows(), this->cols());
        close();
    });
}

int CustomGridPopover::rows() const {
    return rows_->value();
}
int CustomGridPopover::cols() const {
    return cols_->value();
}

QString CustomGridPopover::summaryText(int rows, int cols) {
    return QStringLiteral("%1 \u00D7 %2 = %3 panes").arg(rows).arg(cols).arg(rows * cols);
}

// Runs for Apply and for a click outside alike, since both hide the popup; dismissed() therefore
// does not tell whether the grid was applied.
void CustomGridPopover::hideEvent(QHideEvent *event) {
    QFrame::hideEvent(event);
    emit dismissed();
}

const std::array<SplitLayoutPicker::Choice, 5> &SplitLayoutPicker::choices() {
    static const std::array<Choice, 5> list{{
        {SplitLayout::single, "Single", "square"},
        {SplitLayout::halfHorizontal, "Side by Side", "rectangle.split.2x1"},
        {SplitLayout::halfVertical, "Stacked", "rectangle.split.1x2"},
        {SplitLayout::quad, "Quad", "rectangle.split.2x2"},
        {SplitLayout::custom, "Custom Grid", "square.grid.3x3"},
    }};
    return list;
}

// The hub is held by reference and must outlive the picker. The menu has to be set before
// rebuildMenu(), which fetches it through menu().
SplitLayoutPicker::SplitLayoutPicker(StageHub &hub, QWidget *parent) : QToolButton(parent), hub_(hub) {
    setToolTip(QString::fromLatin1(kToolTip));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    setMenu(new QMenu(this));
    rebuildMenu();
    // Only the tint follows the hub: split or not.
    connect(&hub_, &StageHub::splitChanged, this, qOverload<>(&QWidget::update));
}

// Clearing the menu deletes the actions it owns, and their connections go with them, so a rebuild
// leaves no item wired twice. The icons are made for the palette's scheme at the time of the call.
void SplitLayoutPicker::rebuildMenu() {
    QMenu *items = menu();
    items->clear();
    const Theme theme(SystemAppearance::schemeOfPalette(palette()));
    for (const Choice &choice : choices()) {
        QAction *action = items->addAction(IconRegistry::icon(QString::fromLatin1(choice.symbol), theme),
                                           QString::fromLatin1(choice.title));
        const SplitLayout layout = choice.layout;
        connect(action, &QAction::triggered, this, [this, layout] { choose(layout); });
    }
}

void SplitLayoutPicker::choose(SplitLayout layout) {
    if (layout == SplitLayout::custom) {
        openCustom();
        return;
    }
    // Also when that layout is in force: the hub re-seeds the panes.
    hub_.chooseSplitLayout(layout);
}

void SplitLayoutPicker::openCustom() {
    // The QPointer turns null once a closed popup is deleted, so this holds only while an earlier
    // one still exists.
    if (popover_) {
        popover_->close();
    }
    popover_ = new CustomGridPopover(customRows_, customCols_, this);
    // Each stepper change is remembered at once, not just on Apply. Set 3 by 4 and click
    // elsewhere: the hub is untouched, but the next popup starts at 3 by 4.
    connect(popover_, &CustomGridPopover::valuesChanged, this, [this](int rows, int cols) {
        customRows_ = rows;
        customCols_ = cols;
    });
    connect(popover_, &CustomGridPopover::applied, this,
            [this](int rows, int cols) { hub_.chooseCustomGrid(rows, cols); });
    // The size must be settled before the move, because centring uses the popup's width. For the
    // 30 by 30 button the anchor is 15 across and 34 down, which leaves a gap of 4.
    popover_->adjustSize();
    // Hangs below the button, centred on it.
    const QPoint below = mapToGlobal(QPoint(width() / 2, height() + 4));
    popover_->move(below.x() - popover_->width() / 2, below.y());
    popover_->show();
}

QSize SplitLayoutPicker::sizeHint() const {
    return {kSide, kSide};
}

// Paints everything itself without calling QToolButton's version, so the style adds no frame or
// menu arrow.
void SplitLayoutPicker::paintEvent(QPaintEvent *) {
    const Theme theme(SystemAppearance::schemeOfPalette(palette()));
    const bool single = hub_.split().layout == SplitLayout::single;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the one-pixel edge is not cut by the widget's bounds: 0.5
    // to 29.5 in a 30-pixel button.
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath rounded;
    rounded.addRoundedRect(plate, kPickerCornerRadius, kPickerCornerRadius);
    QColor fill = theme.color(ThemeColor::ultraThinMaterial);
    if (isDown()) {
        fill = fill.darker(115);
    }
    painter.fillPath(rounded, fill);
    const QColor edge = single ? withOpacity(theme.color(ThemeColor::primary), 0.12)
                               : withOpacity(theme.color(ThemeColor::accent), 0.5);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(rounded);

    const QColor tint = single ? theme.color(ThemeColor::secondaryLabel) : theme.color(ThemeColor::accent);
    const int side = 15; // a 13-point semibold symbol
    const QPixmap symbol =
        IconRegistry::pixmap(QStringLiteral("rectangle.split.2x2"), QSize(side, side), tint, devicePixelRatioF());
    painter.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0), symbol);
}

} // namespace korvane
