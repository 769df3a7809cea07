/*
 * Wraps a line edit in a painted plate and animates the plate's edge as the edit gains or loses
 * the keyboard focus. The edit's focus events reach the wrapper through an event filter;
 * setFocused turns them into a motion of focusProgress_ and a focusChanged signal. Each step of
 * the motion stores the new progress and asks for a repaint, and paintEvent derives the edge's
 * colour and width from that one number.
 */
#include "Views/SheetTextField.h"

#include "Views/ColorOpacity.h"
#include "Views/MotionAnimation.h"
#include "Views/SheetColors.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace korvane {

namespace {

constexpr double kEdgeSeconds = 0.14;

QColor focusedBorder(const Theme &theme) {
    return withOpacity(theme.color(ThemeColor::brand), 0.85);
}

} // namespace

SheetTextField::SheetTextField(const QString &placeholder, bool secure, const Theme &theme, QWidget *parent)
    : QWidget(parent), theme_(theme), edit_(new QLineEdit(this)), edgeMotion_(new QVariantAnimation(this)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPaddingH, kPaddingV, kPaddingH, kPaddingV);
    row->setSpacing(0);
    edit_->setFrame(false);
    edit_->setPlaceholderText(placeholder);
    edit_->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
    edit_->setFont(UIFont::system(12.5));
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    paintEdit();
    // The keyboard focus lands on the inner edit, not on this widget, so its focus events have to
    // be watched from here.
    edit_->installEventFilter(this);
    row->addWidget(edit_);
    // Giving the focus to the field as a whole passes it on to the edit.
    setFocusProxy(edit_);
    connect(edgeMotion_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        focusProgress_ = value.toReal();
        update();
    });
}

void SheetTextField::setTheme(const Theme &theme) {
    theme_ = theme;
    paintEdit();
    update();
}

void SheetTextField::paintEdit() {
    // The plate is the field's background; the edit draws only its text.
    edit_->setPalette(theme_.palette());
    WidgetColors::setClearField(edit_, theme_.color(ThemeColor::ink), withOpacity(theme_.color(ThemeColor::ink), 0.4));
}

bool SheetTextField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == edit_) {
        if (event->type() == QEvent::FocusIn) {
            setFocused(true);
        } else if (event->type() == QEvent::FocusOut) {
            setFocused(false);
        }
    }
    // The focus events are only observed: the base result is returned, so the edit still handles
    // them itself.
    return QWidget::eventFilter(watched, event);
}

// A repeated state returns early, so focusChanged is emitted on real changes only. The motion
// starts from the present focusProgress_, so a focus lost halfway runs back from there instead of
// jumping to an end.
void SheetTextField::setFocused(bool focused) {
    if (focused == focused_) {
        return;
    }
    focused_ = focused;
    runMotion(*edgeMotion_, focusProgress_, focused ? 1.0 : 0.0, Motion::easeOut(kEdgeSeconds));
    emit focusChanged(focused);
}

QColor SheetTextField::borderColor() const {
    return mixed(SheetColors::hairline(theme_), focusedBorder(theme_), focusProgress_);
}

// Linear between the two widths: at a progress of 0.5 it gives 1 + 0.6 * 0.5 = 1.3.
qreal SheetTextField::borderWidth() const {
    return kBorder + (kFocusedBorder - kBorder) * focusProgress_;
}

void SheetTextField::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the plate is inset by half the width; at 1.6 that is 0.8 a
    // side, and the stroke is not cut off at the widget's rectangle.
    const qreal border = borderWidth();
    // The edge is drawn inside the plate's outline.
    const QRectF plate = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath shape;
    shape.addRoundedRect(plate, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, theme_.isDark() ? QColor::fromRgbF(0, 0, 0, 0.22f) : QColor::fromRgbF(1, 1, 1, 0.75f));
    painter.setPen(QPen(borderColor(), border));
    painter.drawPath(shape);
}

} // namespace korvane
