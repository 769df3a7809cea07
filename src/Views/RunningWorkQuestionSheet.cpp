/*
 * Lays out a warning with two buttons and turns clicks and keys into one signal carrying yes or
 * no. Construction copies the words and theme, then builds the widgets; the theme-dependent ones
 * are registered with the ink list, which a later theme change goes through instead of rebuilding.
 * The sheet neither closes itself nor runs the action, so whoever listens to the signal must do
 * both.
 */
#include "Views/RunningWorkQuestionSheet.h"

#include "Views/ColorOpacity.h"
#include "Views/MaterialPanel.h"
#include "Views/ReadableColour.h"
#include "Views/SheetButton.h"
#include "Views/SheetColors.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace korvane {

// Only the words of the request are copied; its proceed callback stays with the caller.
RunningWorkQuestionSheet::RunningWorkQuestionSheet(const RunningWorkAsk &ask, const Theme &theme, QWidget *parent)
    : QWidget(parent), title_(ask.title), body_(ask.body), confirmTitle_(ask.confirm), theme_(theme) {
    setObjectName(QStringLiteral("runningWorkQuestion"));
    setFixedWidth(kWidth);
    setFocusPolicy(Qt::StrongFocus);
    // The ring around the button that has the keyboard follows it.
    connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
    build();
}

RunningWorkQuestionSheet::~RunningWorkQuestionSheet() = default;

void RunningWorkQuestionSheet::setTheme(const Theme &theme) {
    // In place: the button that has the keyboard keeps it.
    inks_.restyle(*this, theme_, theme);
}

void RunningWorkQuestionSheet::build() {
    using WidgetColors::label;
    setPalette(theme_.palette());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 18);
    column->setSpacing(14);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(
        inks_.tinted(QStringLiteral("exclamationmark.triangle.fill"), 18, theme_, ThemeColor::orange, this), 0,
        Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    QLabel *title = inks_.inked(title_, UIFont::system(14, QFont::Bold), theme_, ThemeColor::label, this);
    title->setObjectName(QStringLiteral("title"));
    texts->addWidget(title);
    QLabel *body = WidgetColors::wrappingLabel(body_, UIFont::system(12), QColor(), this);
    body->setObjectName(QStringLiteral("body"));
    // The label is created with an invalid colour; its ink comes from here, where it is also tied
    // to the theme.
    inks_.ink(body, theme_, ThemeColor::secondaryLabel);
    texts->addWidget(body);
    heading->addLayout(texts, 1);
    column->addLayout(heading);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto *confirm = new SheetButton({}, this);
    confirm->setObjectName(QStringLiteral("confirm"));
    // The look is a function of the theme passed in, not of theme_, so the same code serves any
    // theme. The title is captured by value, the button by pointer.
    inks_.add(confirm, theme_, [confirm, title = confirmTitle_](const Theme &now) {
        SheetButton::Look goAhead;
        goAhead.title = title;
        // Red as it reads on the button's wash over the panel.
        goAhead.ink =
            nearestReadable(now.color(ThemeColor::red), shownOver(SheetColors::wash(now), materialPanelColour(now)));
        goAhead.fill = SheetColors::wash(now);
        goAhead.stroke = SheetColors::hairline(now);
        confirm->setLook(goAhead);
    });
    auto *cancel = new SheetButton({}, this);
    cancel->setObjectName(QStringLiteral("cancel"));
    inks_.add(cancel, theme_, [cancel](const Theme &now) {
        SheetButton::Look keep;
        keep.title = QStringLiteral("Cancel");
        keep.ink = Qt::white;
        // Here the ink stays white and the fill is what gets adjusted for contrast, the reverse of
        // the confirm button.
        keep.fill = nearestReadable(now.color(ThemeColor::accent), Qt::white);
        cancel->setLook(keep);
    });
    // Both buttons accept focus by Tab and by click, which the Return handling and the ring depend
    // on.
    for (SheetButton *button : {confirm, cancel}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setMinimumWidth(88);
        button->setFocusPolicy(Qt::StrongFocus);
        buttons->addWidget(button);
    }
    connect(confirm, &QAbstractButton::clicked, this, [this] { emit answered(true); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { emit answered(false); });
    column->addLayout(buttons);
    confirm_ = confirm;
    cancel_ = cancel;
    // The width is already fixed, so this settles the height, and it has to follow the last layout
    // change.
    adjustSize();
}

void RunningWorkQuestionSheet::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        emit answered(false);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The button Tab moved to, else the default.
        emit answered(confirm_ && confirm_->hasFocus());
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void RunningWorkQuestionSheet::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintMaterialPanel(painter, QRectF(rect()), 16, theme_, 0.12);
    for (QAbstractButton *button : {confirm_.data(), cancel_.data()}) {
        if (button != nullptr && button->hasFocus()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(withOpacity(theme_.color(ThemeColor::accent), 0.6), 2));
            // The ring lies outside the button, so the button could not draw it within its own
            // bounds. With a 2 wide pen on a path 2.5 out, it covers 1.5 to 3.5 from the edge and
            // fits the spacing of 10 between the buttons.
            const QRectF ring = QRectF(button->geometry()).adjusted(-2.5, -2.5, 2.5, 2.5);
            painter.drawRoundedRect(ring, SheetButton::kCornerRadius + 2, SheetButton::kCornerRadius + 2);
        }
    }
}

} // namespace korvane
