/*
 * Paints a grid of labelled chips straight onto one widget and pulses the dots of the active ones.
 * chipRect() turns an index and a width into a rectangle, and painting, dot repaints and
 * heightForWidth() rest on the same column count. The animation sets m_pulsePhase, dotOpacity()
 * turns it into an opacity, and paintEvent() draws with that. Showing, hiding and new agents go
 * through updatePulse(), the one place that starts or stops the animation.
 */
#include "Views/FlowingChips.h"

#include "Views/ColorOpacity.h"
#include "Views/Theme.h"
#include "Views/UIFont.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace korvane {

namespace {

constexpr int kPadH = 7;
constexpr int kPadV = 3;
constexpr int kDot = 5;
constexpr int kDotToLabel = 4;
constexpr qreal kCorner = 7;
constexpr qreal kFaintest = 0.4;
constexpr qreal kLabelSize = 9.5;

QFont labelFont(bool active) {
    return UIFont::system(kLabelSize, active ? QFont::DemiBold : QFont::Normal);
}

} // namespace

FlowingChips::FlowingChips(const QList<WorkflowAgent> &agents, ColorScheme scheme, QWidget *parent)
    : QWidget(parent), m_agents(agents), m_scheme(scheme), m_pulseAnimation(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // One loop fades out and back; each way is eased in and out.
    m_pulseAnimation->setStartValue(0.0);
    m_pulseAnimation->setEndValue(2.0);
    m_pulseAnimation->setDuration(2 * kPulseMs);
    m_pulseAnimation->setLoopCount(-1);
    connect(m_pulseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        // The value runs from 0 to 2 and is folded at 1, so 1.5 counts as 0.5 on the way back; the
        // eased phase there is 0.5 as well, which dotOpacity() turns into 0.7.
        m_pulsePhase = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(t <= 1 ? t : 2 - t);
        for (int index = 0; index < m_agents.size(); ++index) {
            if (m_agents[index].active) {
                update(dotRect(index));
            }
        }
    });
}

void FlowingChips::setAgents(const QList<WorkflowAgent> &agents) {
    if (agents == m_agents) {
        return;
    }
    // Labels are elided to their column, so a new label can't change the height the grid needs,
    // while a new number of agents can.
    const bool reflow = agents.size() != m_agents.size();
    m_agents = agents;
    if (reflow) {
        updateGeometry();
    }
    updatePulse();
    update();
}

void FlowingChips::setColorScheme(ColorScheme scheme) {
    if (scheme != m_scheme) {
        m_scheme = scheme;
        update();
    }
}

// n columns take n - 1 gaps, hence the one spacing added to the width: 300 gives 305 / 95 = 3
// columns. A width under 90 still gives one column, so callers can divide by the result.
int FlowingChips::columnsFor(int width) {
    return std::max(1, (width + kSpacing) / (kMinColumn + kSpacing));
}

// Measured with the heavier font for all chips, so a chip keeps its height when its agent turns
// active or idle.
int FlowingChips::chipHeight() const {
    return kPadV + QFontMetrics(labelFont(true)).height() + kPadV;
}

QRect FlowingChips::chipRect(int index, int width) const {
    const int columns = columnsFor(width);
    // For 300 pixels in 3 columns, (300 - 10) / 3 gives 96 each, and index 4 lands in row 1,
    // column 1, at x = 101.
    const int columnWidth = std::min(kMaxColumn, (width - kSpacing * (columns - 1)) / columns);
    const int row = index / columns;
    const int column = index % columns;
    return {column * (columnWidth + kSpacing), row * (chipHeight() + kSpacing), columnWidth, chipHeight()};
}

QRect FlowingChips::chipRect(int index) const {
    return chipRect(index, width());
}

QRect FlowingChips::dotRect(int index) const {
    const QRect chip = chipRect(index);
    return {chip.left() + kPadH, chip.center().y() - kDot / 2, kDot, kDot};
}

qreal FlowingChips::dotOpacity(int index) const {
    if (index < 0 || index >= m_agents.size() || !m_agents[index].active || !m_pulse) {
        return 1;
    }
    return 1 - (1 - kFaintest) * m_pulsePhase;
}

bool FlowingChips::isPulsing() const {
    return m_pulseAnimation->state() == QAbstractAnimation::Running;
}

int FlowingChips::heightForWidth(int width) const {
    if (m_agents.isEmpty()) {
        return 0;
    }
    // Rounds up to whole rows: 4 agents in 3 columns give (4 + 3 - 1) / 3 = 2.
    const int rows = (static_cast<int>(m_agents.size()) + columnsFor(width) - 1) / columnsFor(width);
    return rows * chipHeight() + (rows - 1) * kSpacing;
}

QSize FlowingChips::sizeHint() const {
    return {kMaxColumn, heightForWidth(kMaxColumn)};
}

void FlowingChips::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_pulse = true;
    updatePulse();
}

void FlowingChips::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Shown again, the grid starts from its first look.
    m_pulse = false;
    m_pulsePhase = 0;
    updatePulse();
}

void FlowingChips::updatePulse() {
    // The pulse is only seen on an active agent's dot; without one there is
    // nothing to animate.
    const bool wanted =
        m_pulse && isVisible() && std::any_of(m_agents.begin(), m_agents.end(), [](const auto &a) { return a.active; });
    if (wanted && !isPulsing()) {
        m_pulseAnimation->start();
    } else if (!wanted && isPulsing()) {
        m_pulseAnimation->stop();
        m_pulsePhase = 0;
    }
}

void FlowingChips::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme(m_scheme);
    const QColor teal = theme.color(ThemeColor::teal);
    const QColor secondary = theme.color(ThemeColor::secondaryLabel);
    const QColor primary = theme.color(ThemeColor::label);
    for (int index = 0; index < m_agents.size(); ++index) {
        const QRect chip = chipRect(index);
        if (!event->region().intersects(chip)) {
            continue;
        }
        const WorkflowAgent &agent = m_agents[index];
        // Half a pixel in on each side puts the 1 pixel outline on pixel centres, where it stays
        // crisp and inside the chip.
        const QRectF plate = QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(agent.active ? QPen(withOpacity(teal, 0.4), 1) : Qt::NoPen);
        painter.setBrush(agent.active ? withOpacity(teal, 0.14) : withOpacity(secondary, 0.07));
        painter.drawRoundedRect(plate, kCorner, kCorner);

        painter.setPen(Qt::NoPen);
        painter.setBrush(agent.active ? teal : withOpacity(secondary, 0.4));
        painter.setOpacity(dotOpacity(index));
        painter.drawEllipse(dotRect(index));
        // Back to full opacity, or the label and the next chip's plate would fade with the dot.
        painter.setOpacity(1);

        const QFont font = labelFont(agent.active);
        painter.setFont(font);
        painter.setPen(agent.active ? primary : secondary);
        const QRect text = chip.adjusted(kPadH + kDot + kDotToLabel, 0, -kPadH, 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(agent.label, Qt::ElideRight, text.width()));
    }
}

} // namespace korvane
