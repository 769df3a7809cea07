#include "Views/CardShadow.h"

#include <QImage>
#include <QPainter>
#include <qdrawutil.h>

#include <cmath>
#include <vector>

namespace korvane {

namespace {

// One horizontal and one vertical box blur of the alpha channel; three
// passes approximate a gaussian.
void boxBlurAlpha(QImage &image, int radius) {
    if (radius < 1) {
        return;
    }
    const int width = image.width();
    const int height = image.height();
    std::vector<int> line(static_cast<size_t>(std::max(width, height)));
    const auto blurLine = [&](auto at, int length) {
        for (int i = 0; i < length; ++i) {
            line[static_cast<size_t>(i)] = qAlpha(at(i));
        }
        int sum = 0;
        const int window = 2 * radius + 1;
        for (int i = -radius; i <= radius; ++i) {
            sum += line[static_cast<size_t>(std::clamp(i, 0, length - 1))];
        }
        for (int i = 0; i < length; ++i) {
            at(i) = qRgba(0, 0, 0, sum / window);
            sum += line[static_cast<size_t>(std::min(i + radius + 1, length - 1))];
            sum -= line[static_cast<size_t>(std::max(i - radius, 0))];
        }
    };
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        blurLine([row](int x) -> QRgb & { return row[x]; }, width);
    }
    for (int x = 0; x < width; ++x) {
        blurLine([&image, x](int y) -> QRgb & { return reinterpret_cast<QRgb *>(image.scanLine(y))[x]; }, height);
    }
}

} // namespace

CardShadow::CardShadow(QWidget &card) : QWidget(card.parentWidget()), m_card(&card) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    renderPlate();
    follow();
}

void CardShadow::setStyle(const Style &style) {
    if (style == m_style) {
        return;
    }
    m_style = style;
    renderPlate();
    follow();
    update();
}

int CardShadow::margin() const {
    return static_cast<int>(std::ceil(m_style.radius + std::max(std::abs(m_style.offset.x()), std::abs(m_style.offset.y()))));
}

void CardShadow::follow() {
    if (!m_card) {
        return;
    }
    if (parentWidget() != m_card->parentWidget()) {
        setParent(m_card->parentWidget());
    }
    const int m = margin();
    setGeometry(m_card->geometry().adjusted(-m, -m, m, m));
    const bool shown = m_card->parentWidget() && !m_card->isHidden() && m_style.opacity > 0;
    setVisible(shown);
    if (shown) {
        stackUnder(m_card);
    }
}

void CardShadow::renderPlate() {
    // A card-cornered plate just big enough for its corners, blurred; its
    // middle row and column stretch to any size.
    const int blur = static_cast<int>(std::ceil(m_style.radius));
    const int corner = static_cast<int>(std::ceil(m_style.cornerRadius));
    const int inner = 2 * corner + 4;
    const int edge = inner + 2 * blur;
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(m_style.opacity)));
        painter.drawRoundedRect(QRectF(blur, blur, inner, inner), m_style.cornerRadius, m_style.cornerRadius);
    }
    const int passRadius = std::max(1, blur / 3);
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurAlpha(image, passRadius);
    }
    m_plate = QPixmap::fromImage(image);
}

void CardShadow::paintEvent(QPaintEvent *) {
    if (m_plate.isNull()) {
        return;
    }
    QPainter painter(this);
    const int m = margin();
    const int blur = static_cast<int>(std::ceil(m_style.radius));
    // The plate's frame lines up with the card's frame moved by the offset.
    const QRect target = rect().adjusted(m - blur, m - blur, -(m - blur), -(m - blur))
                             .translated(qRound(m_style.offset.x()), qRound(m_style.offset.y()));
    const int slice = blur + static_cast<int>(std::ceil(m_style.cornerRadius)) + 1;
    const QMargins margins(slice, slice, slice, slice);
    qDrawBorderPixmap(&painter, target, margins, m_plate);
}

} // namespace korvane
