/*
 * Slides a short notice in and out over the top of its parent card. A single progress value from 0
 * to 1 drives everything: the animation writes it, place() turns it into a vertical position and
 * paintEvent() into an opacity. setNotice() only picks the end to head for, and the widget hides
 * itself once it has arrived at 0.
 */
#include "Views/CardToast.h"

#include "Views/CardColors.h"
#include "Views/ColorOpacity.h"
#include "Views/ReadableColour.h"
#include "Views/Theme.h"
#include "Views/UIFont.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVariantAnimation>

#include <optional>

namespace korvane {

namespace {

constexpr int kPaddingH = 14;
constexpr int kPaddingV = 8;
constexpr int kShadowRoom = 10; // the capsule's shadow is drawn inside the widget

} // namespace

CardToast::CardToast(QWidget *card) : QWidget(card), m_animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("cardToast"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(UIFont::system(12, QFont::DemiBold));
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        place();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // The entry finishes here as well, at progress 1, and must leave the toast shown.
        if (m_progress <= 0) {
            hide();
        }
    });
    hide();
}

// Each run starts at the current progress, so a notice withdrawn at 0.4 goes back from 0.4 without
// a jump. The old text is kept when there is no new one, because it is still drawn while the toast
// leaves.
void CardToast::setNotice(const std::optional<QString> &text) {
    m_animation->stop();
    m_animation->setStartValue(m_progress);
    if (text) {
        m_text = *text;
        resize(sizeHint());
        show();
        raise();
        m_animation->setEndValue(1.0);
    } else {
        m_animation->setEndValue(0.0);
    }
    place();
    m_animation->start();
}

QSize CardToast::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text) + 2 * kPaddingH + 2 * kShadowRoom,
            metrics.height() + 2 * kPaddingV + 2 * kShadowRoom};
}

void CardToast::place() {
    const QWidget *card = parentWidget();
    if (!card) {
        return;
    }
    const QSize size = sizeHint();
    const int inY = kTopInset - kShadowRoom;
    const int outY = -size.height();
    // Interpolates between fully above the card and the resting place, where the shadow's room is
    // taken off the inset: 14 - 10 = 4. A toast 50 high goes from -50 to 4 and is at -23 halfway.
    const int y = static_cast<int>(outY + (inY - outY) * m_progress);
    setGeometry((card->width() - size.width()) / 2, y, size.width(), size.height());
}

void CardToast::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(m_progress, 0.0, 1.0));
    const QRectF capsule = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
    const qreal radius = capsule.height() / 2;
    // A soft shadow under the capsule, 3 down.
    painter.setPen(Qt::NoPen);
    // The rings grow by 6, 4.5, 3 and 1.5. Shifted 3 down, the widest reaches 9 below the capsule,
    // which fits the 10 units of shadow room; a wider ring or a larger shift needs more room.
    for (int ring = 4; ring >= 1; --ring) {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.25f / 5));
        const qreal grow = ring * 1.5;
        painter.drawRoundedRect(capsule.translated(0, 3).adjusted(-grow, -grow, grow, grow), radius + grow,
                                radius + grow);
    }
    // The accent, all but opaque; where even a white card behind it leaves
    // it too light for its white text to read, a shade deeper and opaque.
    static const QColor plate =
        nearestReadable(withOpacity(Theme(ColorScheme::dark).color(ThemeColor::accent), 0.95), Qt::white);
    // The plate is worked out once, on the first paint, and from the dark theme's accent whatever
    // scheme is in use.
    painter.setBrush(plate);
    painter.drawRoundedRect(capsule, radius, radius);
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(capsule, Qt::AlignCenter, m_text);
}

} // namespace korvane
