/*
 * Paints the strip that reports what a session's agent is doing: a headline row with a token
 * badge, a row of action chips that scrolls sideways, and a lane of agents for workflows. One
 * function, geometryFor(), derives the place of each piece from a width and the current activity,
 * and sizing, painting, hit tests and tooltips all ask it, so they agree. A new activity replaces
 * the old one, then the scroll offset, the agent lane, the spin and the height are brought in line
 * with it. The agent lane is a child widget that exists only for workflows; the rest is painted
 * here.
 */
#include "Views/TerminalActivityHUD.h"

#include "Views/CardColors.h"
#include "Views/ColorOpacity.h"
#include "Views/FlowingChips.h"
#include "Views/IconRegistry.h"
#include "Views/SymbolLabel.h"
#include "Views/Theme.h"
#include "Views/UIFont.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

namespace korvane {

namespace {

constexpr int kHudPadH = 12;
constexpr int kHudPadV = 9;
constexpr int kSectionSpacing = 7;
constexpr qreal kHudCorner = 12;
constexpr int kIconDisc = 22;
constexpr int kHudRowSpacing = 8;
// The least gap kept free beside the headline and subtitle, on top of the row spacing.
constexpr int kMinFlexible = 6;
constexpr int kChipSpacing = 5;
constexpr int kChipPadH = 7;
constexpr int kChipPadV = 3;
constexpr int kChipSymbolGap = 4;
constexpr int kBadgePadH = 7;
constexpr int kBadgePadV = 3;
constexpr int kBadgeGap = 3;
constexpr int kLaneTop = 2;
constexpr int kLaneSpacing = 4;
constexpr int kLaneHeaderGap = 5;

const QString kBadgeTooltip = QStringLiteral("Live worker tokens. Open Brain Console");
const QString kLaneTitle = QStringLiteral("WORKFLOW AGENTS");

QFont headlineFont() {
    return UIFont::system(12, QFont::DemiBold);
}
QFont hudSubtitleFont() {
    return UIFont::system(9.5);
}
QFont tokensFont() {
    return UIFont::system(10, QFont::Bold);
}
QFont tokUnitFont() {
    return UIFont::system(8);
}
QFont chipFont() {
    return UIFont::system(9.5, QFont::Medium);
}
QFont laneFont() {
    QFont font = UIFont::system(8, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

// The symbol points at a string literal and is turned into a QString when the chip is painted.
struct KindStyle {
    const char *symbol;
    ThemeColor color;
};

KindStyle styleOf(ActionKind kind) {
    switch (kind) {
    case ActionKind::Read:
        return {"doc.text", ThemeColor::blue};
    case ActionKind::Edit:
        return {"pencil", ThemeColor::orange};
    case ActionKind::Shell:
        return {"terminal", ThemeColor::green};
    case ActionKind::Search:
        return {"magnifyingglass", ThemeColor::purple};
    case ActionKind::Task:
        return {"person.2.fill", ThemeColor::teal};
    case ActionKind::Web:
        return {"globe", ThemeColor::cyan};
    case ActionKind::Plan:
        return {"checklist", ThemeColor::pink};
    // Leaves the switch for the neutral style below, which a kind without a case of its own would
    // get as well.
    case ActionKind::Other:
        break;
    }
    return {"circle.fill", ThemeColor::gray};
}

// Measuring and painting both take the text from here; a chip whose width came from other text
// would cut it or leave a gap.
QString chipText(const ActivityAction &action) {
    return action.detail.isEmpty() ? action.tool : action.detail;
}

// Adds up the same paddings and gaps that paintEvent() steps through, so a change in one needs the
// other. With a symbol 10 pixels wide and 40 pixels of text, a chip is 7 + 10 + 4 + 40 + 7 = 68
// wide.
int chipWidth(const ActivityAction &action) {
    return kChipPadH + SymbolLabel::pixelSize(8) + kChipSymbolGap +
           QFontMetrics(chipFont()).horizontalAdvance(chipText(action)) + kChipPadH;
}

int chipHeight() {
    return kChipPadV + std::max(SymbolLabel::pixelSize(8), QFontMetrics(chipFont()).height()) + kChipPadV;
}

} // namespace

// Where each piece of the strip goes at one width, in the strip's
// coordinates; the empty rectangles are pieces that do not show.
struct TerminalActivityHUD::Geometry {
    QRect plate;
    QRect icon;
    QRect headline;
    QRect subtitle;
    QRect badge;
    QRect chips;
    QRect laneHeader;
    QRect grid;
    // The height of the whole widget with its shadow margins, while plate leaves them out.
    int height = 0;
};

TerminalActivityHUD::TerminalActivityHUD(const WorkerActivity &activity, ColorScheme scheme,
                                         std::function<void()> onOpenConsole, QWidget *parent)
    : QWidget(parent), m_activity(activity), m_scheme(scheme), m_onOpenConsole(std::move(onOpenConsole)),
      m_spinAnimation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("activityStrip"));
    // Every pixel is drawn here, so what the terminal under the strip draws
    // never reaches it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // A full turn ends where it began, so the endless loop shows no jump between 360 and 0.
    m_spinAnimation->setStartValue(0.0);
    m_spinAnimation->setEndValue(360.0);
    m_spinAnimation->setDuration(kSpinMs);
    m_spinAnimation->setLoopCount(-1);
    connect(m_spinAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toDouble();
        // Just the icon's rectangle is repainted for each step of the turn.
        update(iconRect());
    });
    // The lane gets no position yet, since the strip has no final width; resizeEvent() places it.
    // It becomes visible together with the strip.
    if (m_activity.isWorkflow) {
        m_agentChips = new FlowingChips(m_activity.agents, m_scheme, this);
    }
}

// An estimate below 1 does not count as work, the same threshold under which geometryFor() leaves
// out the badge.
bool TerminalActivityHUD::showsWork(const WorkerActivity &activity) {
    return activity.isThinking || !activity.actions.isEmpty() || activity.isWorkflow || activity.tokenEstimate >= 1 ||
           activity.error;
}

// The first state that applies wins: error, workflow, running time, thinking, then the pause
// between steps. An error therefore hides the agent count. Three agents of which two are active
// read "3 agents · 2 working"; a single idle one reads "1 agent".
QString TerminalActivityHUD::subtitle(const WorkerActivity &activity) {
    if (activity.error) {
        return activity.error->retrying ? QStringLiteral("error \u00B7 the tool retries")
                                        : QStringLiteral("error \u00B7 the turn ended");
    }
    if (activity.isWorkflow) {
        const qsizetype agents = activity.agents.size();
        const auto working = std::count_if(activity.agents.begin(), activity.agents.end(),
                                           [](const auto &agent) { return agent.active; });
        QString text = QString::number(agents) + QStringLiteral(" agent") + (agents == 1 ? "" : "s");
        if (working != 0) {
            text += QStringLiteral(" \u00B7 ") + QString::number(working) + QStringLiteral(" working");
        }
        return text;
    }
    // This asks whether a time is present, not whether it is above zero: a step just begun reads
    // "running · 0s".
    if (activity.elapsedSeconds) {
        return QStringLiteral("running \u00B7 ") + QString::number(*activity.elapsedSeconds) + QStringLiteral("s");
    }
    if (activity.isThinking) {
        return QStringLiteral("working\u2026");
    }
    return QStringLiteral("between steps");
}

// Keeps the count short enough for the badge: 999 stays "999", 1234 becomes "1.2k" and 2500000
// becomes "2.5M". A negative count reads as "0".
QString TerminalActivityHUD::fmtTokens(qint64 tokens) {
    // QString::number never uses the user's locale: a full stop always.
    if (tokens < 0) {
        return QStringLiteral("0");
    }
    if (tokens < 1000) {
        return QString::number(tokens);
    }
    if (tokens < 1000000) {
        return QString::number(static_cast<double>(tokens) / 1000.0, 'f', 1) + QLatin1Char('k');
    }
    return QString::number(static_cast<double>(tokens) / 1000000.0, 'f', 1) + QLatin1Char('M');
}

void TerminalActivityHUD::setActivity(const WorkerActivity &activity) {
    if (activity == m_activity) {
        return;
    }
    // Measured before the activity is replaced, because the height is computed from m_activity.
    const int oldHeight = heightForWidth(width());
    m_activity = activity;
    if (m_activity.isWorkflow && !m_agentChips) {
        m_agentChips = new FlowingChips(m_activity.agents, m_scheme, this);
        // A child created under a parent already on screen stays hidden until it is shown
        // explicitly.
        m_agentChips->show();
    } else if (!m_activity.isWorkflow && m_agentChips) {
        // The member is null before the deletion starts, so nothing that runs during it can reach
        // the dying widget.
        delete std::exchange(m_agentChips, nullptr);
    } else if (m_agentChips) {
        m_agentChips->setAgents(m_activity.agents);
    }
    // Fewer or shorter chips can leave the offset beyond the new end. With a row of 200 pixels,
    // content shrinking from 300 to 150 lowers the limit from 100 to 0 and brings the chips back
    // to the left edge.
    m_chipsScroll = std::clamp(m_chipsScroll, 0, std::max(0, chipsContentWidth() - chipsRow().width()));
    // Comes after the agents are handed over, since the height of the lane depends on them.
    placeAgentChips();
    updateSpin();
    // The surrounding layout is disturbed only when the strip needs another height; most other
    // changes need no more than a repaint.
    if (heightForWidth(width()) != oldHeight) {
        updateGeometry();
    }
    update();
}

void TerminalActivityHUD::setColorScheme(ColorScheme scheme) {
    if (scheme == m_scheme) {
        return;
    }
    m_scheme = scheme;
    // The cached pixmaps carry the old scheme's colours and would otherwise stay in memory unused.
    m_symbols.clear();
    if (m_agentChips) {
        m_agentChips->setColorScheme(scheme);
    }
    update();
}

// The error colour comes first, as it does for the icon's symbol. The plate's border, the icon
// disc and the token badge all take this colour.
QColor TerminalActivityHUD::tint() const {
    if (m_activity.error) {
        return Theme(m_scheme).color(ThemeColor::yellow);
    }
    return Theme(m_scheme).color(m_activity.isWorkflow ? ThemeColor::teal : ThemeColor::purple);
}

// Lays the sections out from top to bottom, with y as the running edge; an absent section adds
// neither its height nor its spacing. The result depends on the width, the activity and the agent
// lane, not on the widget's present size, so it also answers for widths the strip does not have
// yet.
TerminalActivityHUD::Geometry TerminalActivityHUD::geometryFor(int width) const {
    Geometry g;
    const int plateWidth = width - kShadowMargins.left() - kShadowMargins.right();
    const int contentLeft = kShadowMargins.left() + kHudPadH;
    const int contentRight = kShadowMargins.left() + plateWidth - kHudPadH;
    int y = kShadowMargins.top() + kHudPadV;

    const int headlineHeight = QFontMetrics(headlineFont()).height();
    const int subtitleHeight = QFontMetrics(hudSubtitleFont()).height();
    // The row is as tall as the disc or the two text lines, whichever is more. With lines of 15
    // and 12 the text takes 15 + 1 + 12 = 28, so the row is 28 high and the disc of 22 starts 3
    // pixels below its top.
    const int rowHeight = std::max(kIconDisc, headlineHeight + 1 + subtitleHeight);
    const int rowMiddle = y + rowHeight / 2;
    g.icon = QRect(contentLeft, rowMiddle - kIconDisc / 2, kIconDisc, kIconDisc);
    int textRight = contentRight - kHudRowSpacing - kMinFlexible;
    if (m_activity.tokenEstimate >= 1) {
        // The sum follows the order of painting: padding, symbol, gap, count, gap, unit, padding.
        // The badge is anchored at the right, so a longer count grows to the left and narrows the
        // headline.
        const int badgeWidth = kBadgePadH + SymbolLabel::pixelSize(8.5) + kBadgeGap +
                               QFontMetrics(tokensFont()).horizontalAdvance(fmtTokens(m_activity.tokenEstimate)) +
                               kBadgeGap + QFontMetrics(tokUnitFont()).horizontalAdvance(QStringLiteral("tok")) +
                               kBadgePadH;
        const int badgeHeight = kBadgePadV + QFontMetrics(tokensFont()).height() + kBadgePadV;
        g.badge = QRect(contentRight - badgeWidth, rowMiddle - badgeHeight / 2, badgeWidth, badgeHeight);
        textRight = g.badge.left() - kHudRowSpacing - kMinFlexible - kHudRowSpacing;
    }
    // QRect::right() is the last column inside the rectangle, so the 1 leads to the first column
    // after it.
    const int textLeft = g.icon.right() + 1 + kHudRowSpacing;
    const int textTop = rowMiddle - (headlineHeight + 1 + subtitleHeight) / 2;
    // In a very narrow strip the badge can leave no room for text; the width then stops at zero
    // instead of turning negative.
    g.headline = QRect(textLeft, textTop, std::max(0, textRight - textLeft), headlineHeight);
    g.subtitle = QRect(textLeft, textTop + headlineHeight + 1, std::max(0, textRight - textLeft), subtitleHeight);
    y += rowHeight;

    if (!m_activity.actions.isEmpty()) {
        y += kSectionSpacing;
        g.chips = QRect(contentLeft, y, contentRight - contentLeft, chipHeight());
        y += chipHeight();
    }
    if (m_activity.isWorkflow) {
        y += kSectionSpacing + kLaneTop;
        const int headerHeight = std::max(SymbolLabel::pixelSize(8.5), QFontMetrics(laneFont()).height());
        g.laneHeader = QRect(contentLeft, y, contentRight - contentLeft, headerHeight);
        y += headerHeight + kLaneSpacing;
        // The lane decides how many lines its chips need at this width, which is why the strip's
        // height depends on its width.
        const int gridHeight = m_agentChips ? m_agentChips->heightForWidth(contentRight - contentLeft) : 0;
        g.grid = QRect(contentLeft, y, contentRight - contentLeft, gridHeight);
        y += gridHeight;
    }
    y += kHudPadV;
    g.plate = QRect(kShadowMargins.left(), kShadowMargins.top(), plateWidth, y - kShadowMargins.top());
    g.height = y + kShadowMargins.bottom();
    return g;
}

int TerminalActivityHUD::heightForWidth(int width) const {
    return geometryFor(width).height;
}

// The width is nominal; the height is the one that belongs to it.
QSize TerminalActivityHUD::sizeHint() const {
    constexpr int kWidth = 420;
    return {kWidth, heightForWidth(kWidth)};
}

QRect TerminalActivityHUD::badgeRect() const {
    return geometryFor(width()).badge;
}

QRect TerminalActivityHUD::iconRect() const {
    return geometryFor(width()).icon;
}

QRect TerminalActivityHUD::chipsRow() const {
    return geometryFor(width()).chips;
}

// Each chip adds a gap after itself and the last gap is taken off again: widths of 68 and 50 give
// 68 + 5 + 50 = 123. Without chips the sum would be -5, which the lower bound turns into 0.
int TerminalActivityHUD::chipsContentWidth() const {
    int total = 0;
    for (const ActivityAction &action : m_activity.actions) {
        total += chipWidth(action) + kChipSpacing;
    }
    return std::max(0, total - kChipSpacing);
}

// Walks from the first chip, since each one's place depends on the widths before it. The result is
// shifted by the scroll offset and may lie partly or wholly outside the row; an index out of range
// gives an empty rectangle.
QRect TerminalActivityHUD::chipRect(int index) const {
    const QRect row = chipsRow();
    int x = row.left() - m_chipsScroll;
    for (int i = 0; i < m_activity.actions.size(); ++i) {
        const int w = chipWidth(m_activity.actions[i]);
        if (i == index) {
            return {x, row.top(), w, row.height()};
        }
        x += w + kChipSpacing;
    }
    return {};
}

bool TerminalActivityHUD::isSpinning() const {
    return m_spinAnimation->state() == QAbstractAnimation::Running;
}

// Compares the wanted state with the running one and acts only on a difference, so it can be
// called after each change. Stopping sets the angle back to 0, so the symbol rests upright rather
// than at the angle it had reached.
void TerminalActivityHUD::updateSpin() {
    const bool turning = m_spin && m_spinRepeats && m_activity.isThinking && isVisible();
    if (turning && !isSpinning()) {
        m_spinAnimation->start();
    } else if (!turning && isSpinning()) {
        m_spinAnimation->stop();
        m_angle = 0;
        update(iconRect());
    }
}

void TerminalActivityHUD::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_spin = true;
    // The turning is set going as the strip comes on screen, and only for an
    // agent thinking at that moment; a later change of mind only stops or
    // resumes it.
    m_spinRepeats = m_activity.isThinking;
    updateSpin();
}

void TerminalActivityHUD::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Shown again, the strip starts from rest.
    m_spin = false;
    m_spinRepeats = false;
    // The strip is no longer visible, so this stops the animation and no timer runs for a hidden
    // icon.
    updateSpin();
}

void TerminalActivityHUD::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A wider row leaves less to scroll, so the offset may have to shrink with it.
    m_chipsScroll = std::clamp(m_chipsScroll, 0, std::max(0, chipsContentWidth() - chipsRow().width()));
    placeAgentChips();
}

// Needed whenever the width, the agents or the sections above the lane change, because the child
// does not sit in a layout.
void TerminalActivityHUD::placeAgentChips() {
    if (m_agentChips) {
        m_agentChips->setGeometry(geometryFor(width()).grid);
    }
}

bool TerminalActivityHUD::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (badgeRect().contains(help->pos())) {
            // Given the badge's rectangle, Qt hides the tooltip as soon as the pointer leaves it.
            QToolTip::showText(help->globalPos(), kBadgeTooltip, this, badgeRect());
        } else {
            QToolTip::hideText();
            // Ignored although handled, so that Qt offers the request to the parent.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void TerminalActivityHUD::mousePressEvent(QMouseEvent *event) {
    // A click counts when both the press and the release of the left button fall on the badge.
    // Without tokens the badge is an empty rectangle, which contains no point.
    m_badgePressed = event->button() == Qt::LeftButton && badgeRect().contains(event->position().toPoint());
    event->accept();
}

void TerminalActivityHUD::mouseReleaseEvent(QMouseEvent *event) {
    const bool clicked =
        m_badgePressed && event->button() == Qt::LeftButton && badgeRect().contains(event->position().toPoint());
    // Cleared before the callback, which comes last: nothing of the strip is touched after it
    // returns.
    m_badgePressed = false;
    if (clicked && m_onOpenConsole) {
        m_onOpenConsole();
    }
}

void TerminalActivityHUD::mouseMoveEvent(QMouseEvent *event) {
    setCursor(badgeRect().contains(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TerminalActivityHUD::wheelEvent(QWheelEvent *event) {
    const QRect row = chipsRow();
    const int overflow = chipsContentWidth() - row.width();
    if (!row.contains(event->position().toPoint()) || overflow <= 0) {
        // Off the chips, or when they all fit, the wheel is left to the parent.
        event->ignore();
        return;
    }
    // The chips scroll sideways, by either wheel.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    // The sign is turned round, so a positive delta moves back towards the first chip. From an
    // offset of 20, one notch down gives 20 + 30 = 50, held between 0 and the overflow.
    m_chipsScroll = std::clamp(m_chipsScroll - step, 0, overflow);
    update(row);
    event->accept();
}

// Renders a symbol once for each name, size and colour, and hands out the kept pixmap afterwards.
// The colour in the key includes its alpha, so two strengths of one ink do not get mixed up.
QPixmap TerminalActivityHUD::symbol(const QString &name, qreal pointSize, const QColor &color) {
    const QString key =
        name + QLatin1Char('|') + QString::number(pointSize) + QLatin1Char('|') + QString::number(color.rgba(), 16);
    auto found = m_symbols.constFind(key);
    if (found != m_symbols.constEnd()) {
        return *found;
    }
    const int edge = SymbolLabel::pixelSize(pointSize);
    QPixmap pixmap = IconRegistry::pixmap(name, QSize(edge, edge), color, devicePixelRatioF());
    m_symbols.insert(key, pixmap);
    return pixmap;
}

void TerminalActivityHUD::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRegion(event->region());
    const Theme theme(m_scheme);
    const Geometry g = geometryFor(width());
    const QColor tint = this->tint();
    const QColor primary = theme.color(ThemeColor::label);
    const QColor secondary = theme.color(ThemeColor::secondaryLabel);

    // What lies behind: the terminal's background, then the plate's shadow.
    painter.fillRect(rect(), CardColors::surface(m_scheme));
    painter.setPen(Qt::NoPen);
    constexpr int kShadowSteps = 6;
    // The soft edge is built from six faint rounded rectangles, the largest first, reaching from
    // 7.2 down to 1.2 pixels beyond the plate and moved 3 pixels down. Each has an opacity of
    // about 0.027; where all six overlap, next to the plate, they add up to about 0.15.
    for (int step = kShadowSteps; step >= 1; --step) {
        const qreal spread = step * 1.2;
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.16f / kShadowSteps));
        painter.drawRoundedRect(QRectF(g.plate).translated(0, 3).adjusted(-spread, -spread, spread, spread),
                                kHudCorner + spread, kHudCorner + spread);
    }
    // The plate: the translucent material over the terminal's background.
    const QRectF plate = QRectF(g.plate).adjusted(0.5, 0.5, -0.5, -0.5);
    // The surface colour is laid down again first, because the shadow has just been painted here
    // and the translucent material would let it show through.
    painter.setBrush(CardColors::surface(m_scheme));
    painter.drawRoundedRect(plate, kHudCorner, kHudCorner);
    painter.setBrush(theme.color(ThemeColor::ultraThinMaterial));
    painter.setPen(QPen(withOpacity(tint, 0.35), 1));
    painter.drawRoundedRect(plate, kHudCorner, kHudCorner);

    // The icon disc, its symbol turning while the agent thinks.
    if (event->region().intersects(g.icon)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tint, 0.18));
        painter.drawEllipse(g.icon);
        const QPixmap icon = symbol(m_activity.error        ? QStringLiteral("exclamationmark.triangle.fill")
                                    : m_activity.isWorkflow ? QStringLiteral("point.3.connected.trianglepath.dotted")
                                                            : QStringLiteral("sparkles"),
                                    11, tint);
        // The origin moves to the middle of the disc and the symbol is drawn half its size up and
        // left of it, so it turns about its own centre. Restoring afterwards keeps the rotation
        // away from everything painted later.
        painter.save();
        painter.translate(QRectF(g.icon).center());
        painter.rotate(m_angle);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The size in logical units, as the pixmap itself holds more pixels on a dense display.
        const QSizeF size = icon.deviceIndependentSize();
        painter.drawPixmap(QPointF(-size.width() / 2, -size.height() / 2), icon);
        painter.restore();
    }

    painter.setFont(headlineFont());
    painter.setPen(primary);
    painter.drawText(g.headline, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_activity.headline, Qt::ElideRight, g.headline.width()));
    painter.setFont(hudSubtitleFont());
    painter.setPen(secondary);
    painter.drawText(g.subtitle, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(subtitle(m_activity), Qt::ElideRight, g.subtitle.width()));

    if (!g.badge.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tint, 0.14));
        const qreal radius = g.badge.height() / 2.0;
        painter.drawRoundedRect(g.badge, radius, radius);
        int x = g.badge.left() + kBadgePadH;
        const QPixmap cpu = symbol(QStringLiteral("cpu"), 8.5, tint);
        const QSizeF cpuSize = cpu.deviceIndependentSize();
        // QRect::center() rounds down: for a badge from 0 to 19 it gives 9, and the added 1 leads
        // to the true middle at 10.
        painter.drawPixmap(QPointF(x, g.badge.center().y() + 1 - cpuSize.height() / 2), cpu);
        x += SymbolLabel::pixelSize(8.5) + kBadgeGap;
        const QString count = fmtTokens(m_activity.tokenEstimate);
        painter.setFont(tokensFont());
        painter.setPen(tint);
        const int countWidth = painter.fontMetrics().horizontalAdvance(count);
        painter.drawText(QRect(x, g.badge.top(), countWidth, g.badge.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         count);
        x += countWidth + kBadgeGap;
        painter.setFont(tokUnitFont());
        painter.setPen(secondary);
        painter.drawText(QRect(x, g.badge.top(), g.badge.right() - x, g.badge.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("tok"));
    }

    if (!g.chips.isEmpty()) {
        painter.save();
        // Intersecting keeps the clip set for this repaint and adds the row's edges, so a chip
        // scrolled halfway out is cut there.
        painter.setClipRect(g.chips, Qt::IntersectClip);
        const qsizetype last = m_activity.actions.size() - 1;
        for (int index = 0; index < m_activity.actions.size(); ++index) {
            const QRect chip = chipRect(index);
            if (!chip.intersects(g.chips)) {
                continue;
            }
            const ActivityAction &action = m_activity.actions[index];
            const KindStyle style = styleOf(action.kind);
            const QColor kindColor = theme.color(style.color);
            // The last chip of the list gets an outline. While the agent thinks it also has a
            // stronger fill and takes its kind's colour for symbol and text; the others stay in
            // the secondary ink.
            const bool isLast = index == last;
            const bool emphasised = isLast && m_activity.isThinking;
            const QRectF capsule = QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5);
            painter.setPen(isLast ? QPen(withOpacity(kindColor, 0.4), 1) : Qt::NoPen);
            painter.setBrush(withOpacity(kindColor, emphasised ? 0.22 : 0.1));
            painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
            const QColor ink = emphasised ? kindColor : secondary;
            const QPixmap mark = symbol(QString::fromLatin1(style.symbol), 8, ink);
            const QSizeF markSize = mark.deviceIndependentSize();
            const int markLeft = chip.left() + kChipPadH;
            painter.drawPixmap(QPointF(markLeft, chip.center().y() + 1 - markSize.height() / 2), mark);
            painter.setFont(chipFont());
            painter.setPen(ink);
            const int textLeft = markLeft + SymbolLabel::pixelSize(8) + kChipSymbolGap;
            // Leaves exactly the text width that chipWidth() measured. For the chip of 68 starting
            // at 0, the text begins at 21 and gets 67 - 7 - 21 + 1 = 40 pixels.
            painter.drawText(QRect(textLeft, chip.top(), chip.right() - kChipPadH - textLeft + 1, chip.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, chipText(action));
        }
        painter.restore();
    }

    if (!g.laneHeader.isEmpty()) {
        // The header keeps the workflow teal even when an error turns the rest of the strip
        // yellow. The agents' chips below it are painted by the child widget.
        const QPixmap people = symbol(QStringLiteral("person.2.fill"), 8.5, theme.color(ThemeColor::teal));
        const QSizeF peopleSize = people.deviceIndependentSize();
        painter.drawPixmap(QPointF(g.laneHeader.left(), g.laneHeader.center().y() + 1 - peopleSize.height() / 2),
                           people);
        painter.setFont(laneFont());
        painter.setPen(secondary);
        const int left = g.laneHeader.left() + SymbolLabel::pixelSize(8.5) + kLaneHeaderGap;
        painter.drawText(QRect(left, g.laneHeader.top(), g.laneHeader.right() - left, g.laneHeader.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, kLaneTitle);
    }
}

} // namespace korvane
