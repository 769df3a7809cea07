/*
 * Builds a column of bullet rows once, in the constructor, from the list that
 * GoalEngine::summaryBullets draws out of the text, or a single placeholder label when that list
 * is empty. Text and layout stay fixed after that. The dots and labels are kept in member lists so
 * that setColors can recolour them in place.
 */
#include "Views/BulletSummary.h"

#include "Services/GoalEngine.h"
#include "Views/WidgetColors.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

namespace {

constexpr int kRowSpacing = 4;
constexpr int kDotToText = 7;

// The dot of one bullet, in a column as tall as the text's first line above
// its baseline, so that it sits beside the first line however the text wraps.
class BulletDot : public QWidget {
public:
    BulletDot(const QColor &color, const QFont &font, QWidget *parent) : QWidget(parent), m_color(color) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The unrounded ascent places the dot in paintEvent, while the widget's height rounds it
        // up so that the dot is not cut off.
        m_baseline = QFontMetricsF(font).ascent();
        setFixedSize(static_cast<int>(std::ceil(BulletSummary::kDotSize)), static_cast<int>(std::ceil(m_baseline)));
    }

    void setColor(const QColor &color) {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        // Measured up from the baseline: with an ascent of 11 the dot's bottom lies at 7.5 and its
        // top at 4.
        const qreal bottom = m_baseline - BulletSummary::kDotLift;
        painter.drawEllipse(
            QRectF(0, bottom - BulletSummary::kDotSize, BulletSummary::kDotSize, BulletSummary::kDotSize));
    }

private:
    QColor m_color;
    qreal m_baseline = 0;
};

} // namespace

BulletSummary::BulletSummary(const QString &text, const Style &style, const QString &placeholder, QWidget *parent)
    : QWidget(parent), m_bullets(GoalEngine::summaryBullets(text, kMaxBullets)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRowSpacing);
    if (m_bullets.isEmpty()) {
        m_placeholder = WidgetColors::label(placeholder, style.font, style.placeholderColor, this);
        column->addWidget(m_placeholder);
        // m_dots and m_labels stay empty on this path, so setColors reaches only the placeholder.
        return;
    }
    for (const QString &bullet : std::as_const(m_bullets)) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kDotToText);
        auto *dot = new BulletDot(style.bulletColor, style.font, this);
        // Dot and label must share the row's top edge, since the dot's place is worked out from
        // the top of the first text line.
        row->addWidget(dot, 0, Qt::AlignTop);
        m_dots.append(dot);
        QLabel *label = WidgetColors::wrappingLabel(bullet, style.font, style.color, this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // A top margin here would push the first line down, away from its dot.
        label->setContentsMargins(0, 0, 0, 0);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(label, 1, Qt::AlignTop);
        column->addLayout(row);
        m_labels.append(label);
    }
    // Given more height than they need, the bullets stay together at the top.
    column->addStretch(1);
}

void BulletSummary::setColors(const Style &style) {
    if (m_placeholder != nullptr) {
        WidgetColors::setInk(m_placeholder, style.placeholderColor);
    }
    for (QLabel *label : std::as_const(m_labels)) {
        WidgetColors::setInk(label, style.color);
    }
    for (QWidget *dot : std::as_const(m_dots)) {
        // The cast holds because the constructor appends nothing but BulletDot objects to m_dots.
        static_cast<BulletDot *>(dot)->setColor(style.bulletColor);
    }
}

} // namespace korvane
