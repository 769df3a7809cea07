#include "Views/BulletSummary.h"

#include "Services/GoalEngine.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

namespace {

constexpr qreal kDot = 3.5;
constexpr int kRowSpacing = 4;
constexpr int kDotSpacing = 7;

// The dot of one bullet: its bottom sits a dot's height above the baseline
// of the first line of the text beside it.
class BulletDot : public QWidget {
public:
    BulletDot(const QColor &fill, const QFont &font, QWidget *parent) : QWidget(parent), fill_(fill) {
        const qreal baseline = QFontMetricsF(font).ascent();
        setFixedSize(int(std::ceil(kDot)), int(std::ceil(baseline)));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawEllipse(QRectF(0, height() - 2 * kDot, kDot, kDot));
    }

private:
    QColor fill_;
};

QLabel *textLabel(const QString &text, const QFont &font, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setContentsMargins(0, 0, 0, 0);
    return label;
}

} // namespace

BulletSummary::BulletSummary(const QString &text, const QFont &font, const QColor &color, const QColor &bulletColor,
                             const QString &placeholder, QWidget *parent)
    : QWidget(parent), bullets_(GoalEngine::summaryBullets(text, kMaxBullets)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRowSpacing);
    if (bullets_.isEmpty()) {
        QLabel *label = textLabel(placeholder, font, this);
        label->setObjectName(QStringLiteral("placeholder"));
        // The secondary style of the palette, not the bullets' colour.
        label->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(label);
        return;
    }
    for (const QString &bullet : std::as_const(bullets_)) {
        auto *row = new QHBoxLayout;
        row->setSpacing(kDotSpacing);
        row->addWidget(new BulletDot(bulletColor, font, this), 0, Qt::AlignTop);
        QLabel *label = textLabel(bullet, font, this);
        label->setObjectName(QStringLiteral("bullet"));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        row->addWidget(label, 1);
        column->addLayout(row);
    }
}

} // namespace korvane
