/*
 * Shows a tab's mode as a symbol, or a breathing dot while its activity is working or in progress.
 * State changes and show and hide events all lead to syncPulse(), which alone starts and stops one
 * endless animation. Its ticks only ask for a repaint; paintEvent() then reads the current value
 * and works out the dot's size and opacity.
 */
#include "Views/TabActivityIcon.h"

#include "Models/Motion.h"
#include "Views/IconRegistry.h"

#include <QPainter>
#include <QVariantAnimation>

namespace korvane {

namespace {

constexpr int kActivityPulseHalfPeriodMs = 700;
constexpr qreal kActivityDotDiameter = 8;
constexpr int kActivitySymbolSize = 12;

} // namespace

TabActivityIcon::TabActivityIcon(QWidget *parent) : QWidget(parent), pulse_(new QVariantAnimation(this)) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // One loop is a breath in and out; each half eases in and out.
    pulse_->setStartValue(0.0);
    pulse_->setEndValue(1.0);
    pulse_->setDuration(2 * kActivityPulseHalfPeriodMs);
    // A count of -1 loops until stopped, so the pulse ends only through syncPulse(); one loop
    // lasts 2 * 700 = 1400 ms.
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void TabActivityIcon::setState(TabActivity activity, AppMode mode) {
    if (activity == activity_ && mode == mode_) {
        return;
    }
    activity_ = activity;
    mode_ = mode;
    // Must follow the assignments above, because showsPulse() decides from the stored activity.
    syncPulse();
    update();
}

void TabActivityIcon::setColors(const QColor &symbol, const QColor &dot) {
    if (symbol != symbolColor_ || dot != dotColor_) {
        symbolColor_ = symbol;
        dotColor_ = dot;
        update();
    }
}

bool TabActivityIcon::showsPulse() const {
    using Kind = TabActivity::Kind;
    return activity_.kind == Kind::working || activity_.kind == Kind::progress;
}

QString TabActivityIcon::symbol() const {
    // Empty while the dot stands in for the symbol, so a caller must expect an empty name.
    return showsPulse() ? QString() : modeSymbol(mode_);
}

QString TabActivityIcon::modeSymbol(AppMode mode) {
    switch (mode) {
    case AppMode::infinity:
        return QStringLiteral("terminal");
    case AppMode::goal:
        return QStringLiteral("target");
    case AppMode::web:
        return QStringLiteral("globe");
    case AppMode::device:
        return QStringLiteral("iphone");
    }
    // Reached only by a value outside the cases above, which gets the same symbol as infinity.
    return QStringLiteral("terminal");
}

void TabActivityIcon::syncPulse() {
    // The dot only breathes while it is on screen.
    const bool run = showsPulse() && isVisible();
    if (run && pulse_->state() != QAbstractAnimation::Running) {
        pulse_->start();
    } else if (!run && pulse_->state() != QAbstractAnimation::Stopped) {
        pulse_->stop();
    }
}

void TabActivityIcon::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Qt marks the widget visible before it delivers this event, so isVisible() already holds and
    // a pulse set while hidden starts now.
    syncPulse();
}

void TabActivityIcon::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    syncPulse();
}

void TabActivityIcon::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!showsPulse()) {
        const QRect box((width() - kActivitySymbolSize) / 2, (height() - kActivitySymbolSize) / 2, kActivitySymbolSize,
                        kActivitySymbolSize);
        painter.drawPixmap(box, IconRegistry::pixmap(symbol(), box.size(), symbolColor_, devicePixelRatioF()));
        return;
    }
    // Between small and faint (0) and full size (1), eased at both ends.
    const qreal phase = pulse_->state() == QAbstractAnimation::Running ? pulse_->currentValue().toReal() : 0.5;
    // Folds the loop into a rise and a fall: phases 0.25 and 0.75 both give 0.5 before easing. A
    // stopped pulse uses phase 0.5, which gives 1, so the dot rests at full size.
    const qreal breath = Motion::easeInOut(1).curve.valueForProgress(phase < 0.5 ? phase * 2 : (1 - phase) * 2);
    // A breath of 0 gives a diameter of 8 * 0.55 = 4.4 at half opacity; a breath of 1 gives 8,
    // fully opaque.
    const qreal scale = 0.55 + 0.45 * breath;
    painter.setOpacity(0.5 + 0.5 * breath);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor_);
    const qreal diameter = kActivityDotDiameter * scale;
    painter.drawEllipse(QRectF(rect()).center(), diameter / 2, diameter / 2);
}

} // namespace korvane
