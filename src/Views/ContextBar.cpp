/*
 * Shows a percentage as an icon, a title, a gauge and a number, and animates how far the gauge is
 * filled. A new percentage goes through applyUsage, which changes texts and colours at once, and
 * then glideToTarget, which animates from the width drawn now to the new target. The animation
 * writes m_fillWidth on its steps, and the nested Gauge reads it back when it paints. Until the
 * first show event sets m_appeared, the target is the stub width, so neither a new percentage nor
 * a resize moves the fill.
 */
#include "Views/ContextBar.h"

#include "Views/CardColors.h"
#include "Views/ColorOpacity.h"
#include "Views/SymbolLabel.h"
#include "Views/Theme.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

namespace korvane {

// The track and its fill; it reads the fill width from the bar.
class ContextBar::Gauge : public QWidget {
public:
    explicit Gauge(ContextBar &bar) : QWidget(&bar), m_bar(bar) {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Mouse events over the gauge reach the bar, which carries the tooltip.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // The target depends on the gauge's own width, which the row layout sets, so the gauge reports
    // its resizes and not the bar.
    void resizeEvent(QResizeEvent *) override { m_bar.gaugeResized(); }

    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const Theme theme(m_bar.m_scheme);
        const QRectF track = rect();
        const qreal radius = track.height() / 2;
        painter.setBrush(withOpacity(theme.color(ThemeColor::primary), 0.08));
        painter.drawRoundedRect(track, radius, radius);

        const QColor tint = theme.color(m_bar.m_usage.tint());
        // Held to the track, because m_fillWidth can lag behind a resize: at 150 in a track just
        // narrowed to 100, it draws 100.
        const QRectF fill(track.left(), track.top(), std::min(m_bar.m_fillWidth, track.width()), track.height());
        // The gradient spans the fill and not the track, so the leading end has the full tint at
        // any percentage.
        QLinearGradient gradient(fill.topLeft(), fill.topRight());
        gradient.setColorAt(0, withOpacity(tint, 0.7));
        gradient.setColorAt(1, tint);
        painter.setBrush(gradient);
        painter.drawRoundedRect(fill, radius, radius);
    }

private:
    ContextBar &m_bar;
};

ContextBar::ContextBar(int percent, ColorScheme scheme, QWidget *parent)
    : QWidget(parent), m_usage{percent}, m_scheme(scheme) {
    setObjectName(QStringLiteral("contextBar"));
    const Theme theme(scheme);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(8);
    m_icon = new SymbolLabel(QStringLiteral("gauge.with.dots.needle.33percent"), 10, theme.color(m_usage.tint()), this);
    row->addWidget(m_icon);
    m_title = WidgetColors::label(QStringLiteral("Context"), UIFont::system(9.5, QFont::DemiBold),
                                  theme.color(ThemeColor::secondaryLabel), this);
    row->addWidget(m_title);
    m_gauge = new Gauge(*this);
    row->addWidget(m_gauge, 1);
    m_percent = new QLabel(this);
    m_percent->setObjectName(QStringLiteral("contextPercent"));
    m_percent->setFont(UIFont::system(10, QFont::Bold));
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed frame, so the gauge never shifts when the number gains a digit.
    m_percent->setFixedWidth(34);
    row->addWidget(m_percent);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kFillAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_fillWidth = value.toDouble();
        m_gauge->update();
    });
    // Runs last because it writes to the icon, the gauge and the number label. No glide is needed,
    // as m_fillWidth already starts at the stub.
    applyUsage();
}

void ContextBar::setPercent(int percent) {
    if (percent == m_usage.percent) {
        return;
    }
    m_usage.percent = percent;
    applyUsage();
    glideToTarget();
}

void ContextBar::setColorScheme(ColorScheme scheme) {
    if (scheme == m_scheme) {
        return;
    }
    m_scheme = scheme;
    WidgetColors::setInk(m_title, Theme(scheme).color(ThemeColor::secondaryLabel));
    applyUsage();
    // applyUsage repaints only the gauge and the labels; the strip's own background needs this
    // call.
    update();
}

double ContextBar::targetFillWidth() const {
    return m_usage.fillWidth(m_gauge->width(), m_appeared);
}

QString ContextBar::percentText() const {
    return m_percent->text();
}

void ContextBar::applyUsage() {
    const Theme theme(m_scheme);
    const QColor tint = theme.color(m_usage.tint());
    m_icon->setTint(tint);
    m_percent->setText(m_usage.label());
    WidgetColors::setInk(m_percent, tint);
    setToolTip(m_usage.toolTip());
    setAccessibleName(m_usage.accessibleName());
    m_gauge->update();
}

void ContextBar::glideToTarget() {
    const double target = targetFillWidth();
    // Equality alone is not enough to stop here. If a glide from 50 to 100 has just begun and the
    // target returns to 50, the running animation must still be replaced or it would carry on to
    // 100.
    if (target == m_fillWidth && m_animation->state() != QAbstractAnimation::Running) {
        return;
    }
    // start() does nothing on a running animation, so it is stopped first. The new glide then
    // begins at the width on screen, without a jump, and takes the full duration.
    m_animation->stop();
    m_animation->setStartValue(m_fillWidth);
    m_animation->setEndValue(target);
    m_animation->start();
}

void ContextBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!m_appeared) {
        // Set before the glide, since targetFillWidth returns the stub while this is false. Later
        // shows skip the block and keep the fill as it is.
        m_appeared = true;
        glideToTarget();
    }
}

void ContextBar::gaugeResized() {
    if (!m_appeared) {
        return;
    }
    // A glide under way heads for the new width; otherwise the fill follows
    // a new width at once (only value changes glide).
    if (m_animation->state() == QAbstractAnimation::Running) {
        m_animation->setEndValue(targetFillWidth());
    } else {
        m_fillWidth = targetFillWidth();
        m_gauge->update();
    }
}

void ContextBar::paintEvent(QPaintEvent *) {
    // Translucent strip with a faint rule along its bottom edge.
    QPainter painter(this);
    const Theme theme(m_scheme);
    painter.fillRect(rect(), theme.color(ThemeColor::ultraThinMaterial));
    painter.fillRect(QRect(0, height() - 1, width(), 1), withOpacity(theme.color(ThemeColor::separator), 0.4));
}

} // namespace korvane
