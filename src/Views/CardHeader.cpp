/*
 * Builds the strip on top of a terminal card, keeps it in step with its session and turns a drag
 * of it into a drag of that session. Colours and content are set apart: applyColors() tints from
 * the scheme, while refresh() copies the session's state into the child widgets and runs again on
 * the session's signals. The state dot depends on both, so a scheme change needs both calls. A
 * left press is remembered until the pointer has moved far enough to start the drag or the button
 * is released.
 */
#include "Views/CardHeader.h"

#include "Models/TerminalViewModel.h"
#include "Views/CapsuleBadge.h"
#include "Views/CardColors.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/IconRegistry.h"
#include "Views/RowEndsInset.h"
#include "Views/SessionDragPayload.h"
#include "Views/StateDot.h"
#include "Views/SymbolLabel.h"
#include "Views/Theme.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace korvane {

// The order matters: applyColors() and refresh() both use the child widgets that build() creates.
// The id is copied so that closing and dragging don't depend on the session object still being
// there.
CardHeader::CardHeader(TerminalViewModel &session, ColorScheme scheme, QWidget *parent)
    : QWidget(parent), m_session(&session), m_sessionID(session.id()), m_scheme(scheme) {
    setObjectName(QStringLiteral("cardHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    build();
    applyColors();
    refresh();
    // One slot serves all five signals and rereads everything, so it doesn't matter which of them
    // fires or in what order.
    for (auto notice : {&TerminalViewModel::titleChanged, &TerminalViewModel::shellExitedChanged,
                        &TerminalViewModel::liveActivityChanged, &TerminalViewModel::runningModelLabelChanged,
                        &TerminalViewModel::sessionSummaryChanged}) {
        connect(&session, notice, this, &CardHeader::refresh);
    }
}

// The first test that holds wins. A session with an exited shell that also reports a tool error
// gets red, and one that is thinking while the agent is on screen gets green.
QColor CardHeader::dotColor(const DotState &state, ColorScheme scheme) {
    const Theme theme(scheme);
    if (state.shellExited) {
        return theme.color(ThemeColor::red);
    }
    if (state.toolError) {
        return theme.color(ThemeColor::yellow);
    }
    if (state.thinking) {
        return theme.color(ThemeColor::green);
    }
    if (state.agentOnScreen) {
        return theme.color(ThemeColor::orange);
    }
    return withOpacity(theme.color(ThemeColor::secondaryLabel), 0.5);
}

// The caller gets ownership of the new object; startDrag() hands it on to QDrag, which then owns
// it.
QMimeData *CardHeader::dragData(const QUuid &sessionID) {
    auto *data = new QMimeData;
    data->setText(SessionDragPayload::text(sessionID));
    return data;
}

namespace {
constexpr int kSidePadding = 12;

// A title that asks for the width of its whole text and, given less, cuts
// it short with an ellipsis.
class TitleLabel : public ElidingLabel {
public:
    using ElidingLabel::ElidingLabel;
    // Measured from the full text, not from what is shown: a hint taken from an already shortened
    // title would keep the label from growing back when there is room again. The extra 1 is slack
    // for the text's width.
    QSize sizeHint() const override {
        const QMargins margins = contentsMargins();
        return {fontMetrics().horizontalAdvance(fullText()) + margins.left() + margins.right() + 1,
                QLabel::sizeHint().height()};
    }
};
} // namespace

void CardHeader::build() {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kSidePadding, 6, kSidePadding, 6);
    row->setSpacing(8);

    m_grip = new SymbolLabel(QStringLiteral("line.3.horizontal"), 9, {}, this);
    m_grip->setObjectName(QStringLiteral("grip"));
    row->addWidget(m_grip);
    m_dot = new StateDot(7, {}, this);
    m_dot->setObjectName(QStringLiteral("stateDot"));
    row->addWidget(m_dot);

    // The title keeps its whole width; the status gives way instead, and
    // only in a card too narrow for the whole title is it cut short.
    m_title = new TitleLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(UIFont::system(11, QFont::DemiBold));
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(m_title);

    CapsuleBadge::Style badge;
    badge.symbol = QStringLiteral("cpu");
    badge.symbolSize = 7.5;
    badge.font = UIFont::system(9, QFont::Bold);
    badge.paddingH = 5;
    badge.paddingV = 2;
    badge.spacing = 3;
    m_model = new CapsuleBadge(QString(), badge, false, this);
    m_model->setObjectName(QStringLiteral("modelBadge"));
    // Hidden until refresh() finds a model label; modelText() relies on this flag too.
    m_model->hide();
    row->addWidget(m_model);

    m_status = new ElidingLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setFont(UIFont::system(11));
    // The only item with a stretch factor, so spare width goes to the status and the close button
    // is pushed to the right end.
    row->addWidget(m_status, 1);

    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setAutoRaise(true);
    m_close->setFixedSize(18, 18);
    m_close->setIconSize(QSize(SymbolLabel::pixelSize(9), SymbolLabel::pixelSize(9)));
    m_close->setToolTip(QStringLiteral("Close this terminal"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFocusPolicy(Qt::NoFocus); // chrome: the keyboard stays with the terminal
    // Uses the stored id, so the signal still names the session after the session object is gone.
    connect(m_close, &QToolButton::clicked, this, [this] { emit closeRequested(m_sessionID); });
    row->addWidget(m_close);
}

// Negative insets count as 0. An unchanged value returns early and leaves the row's margins alone.
void CardHeader::setCornerInset(int inset) {
    inset = std::max(inset, 0);
    if (inset == m_cornerInset) {
        return;
    }
    m_cornerInset = inset;
    insetRowEnds(*layout(), kSidePadding, inset);
    m_grip->setVisible(inset == 0);
}

// The refresh() is there for the dot, whose colour applyColors() doesn't touch.
void CardHeader::setColorScheme(ColorScheme scheme) {
    if (scheme != m_scheme) {
        m_scheme = scheme;
        applyColors();
        refresh();
    }
}

void CardHeader::applyColors() {
    m_grip->setTint(CardColors::primaryText(m_scheme, 0.35));
    WidgetColors::setInk(m_title, CardColors::primaryText(m_scheme));
    WidgetColors::setInk(m_status, CardColors::primaryText(m_scheme, 0.65));
    // Starts from the badge's current style and replaces only the two colours, which keeps the
    // symbol, font and paddings set in build().
    CapsuleBadge::Style badge = m_model->style();
    badge.ink = CardColors::primaryText(m_scheme, 0.9);
    badge.fill = CardColors::primaryText(m_scheme, 0.1);
    m_model->setStyle(badge);
    m_close->setIcon(IconRegistry::icon(QStringLiteral("xmark"), CardColors::primaryText(m_scheme, 0.5)));
    update();
}

void CardHeader::refresh() {
    // The QPointer turns null when the session is destroyed; the header then keeps showing the
    // last values.
    if (!m_session) {
        return;
    }
    const TerminalViewModel &session = *m_session;
    m_dot->setColor(dotColor({session.shellExited(), session.liveActivity().isThinking, session.isClaudeRunning(),
                              session.liveActivity().error.has_value()},
                             m_scheme));

    if (m_title->fullText() != session.title()) {
        m_title->setFullText(session.title());
        // The title's size hint follows its full text, so the layout has to be told to ask for it
        // again.
        m_title->updateGeometry();
    }
    if (const std::optional<QString> model = session.runningModelLabel()) {
        m_model->setBadgeText(*model);
        m_model->show();
    } else {
        m_model->hide();
    }
    m_status->setFullText(session.sessionSummary());
}

QString CardHeader::titleText() const {
    return m_title->fullText();
}

QString CardHeader::statusText() const {
    return m_status->fullText();
}

std::optional<QString> CardHeader::modelText() const {
    // Asks for the badge's own hidden flag and not whether it is visible on screen, so the answer
    // is also right while the card itself is hidden.
    if (m_model->isHidden()) {
        return std::nullopt;
    }
    return m_model->text();
}

QColor CardHeader::shownDotColor() const {
    return m_dot->color();
}

void CardHeader::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(CardColors::surface(m_scheme), 0.6));
    const QColor hairline = withOpacity(Theme(m_scheme).color(ThemeColor::primary), 0.06);
    // A line one unit high along the bottom edge, painted after the background so that it lies on
    // top.
    painter.fillRect(QRect(0, height() - 1, width(), 1), hairline);
}

void CardHeader::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        m_pressPosition = event->position().toPoint();
        // Accepting the press makes this widget the one that receives the moves and the release
        // that follow.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CardHeader::mouseMoveEvent(QMouseEvent *event) {
    // The distance is the sum of both axes: from (10, 10) to (16, 14) it is 6 + 4 = 10, enough
    // when the platform's drag distance is 10. Shorter moves leave the press pending.
    if (m_pressPosition && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag starts, because exec() in startDrag() runs until the drop and
        // the same press must not start a second drag.
        m_pressPosition.reset();
        startDrag();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CardHeader::mouseReleaseEvent(QMouseEvent *event) {
    m_pressPosition.reset();
    QWidget::mouseReleaseEvent(event);
}

QPixmap CardHeader::dragPreview() const {
    // The session's title beside a stacked-windows symbol on a small plate.
    const QFont font = UIFont::system(11, QFont::Medium);
    const QFontMetrics metrics(font);
    const int symbol = SymbolLabel::pixelSize(10);
    const QString title = m_title->text();
    // Padding of 10 at the sides and 6 above and below, with 6 between symbol and title. A 13-wide
    // symbol and an 80-wide title give 10 + 13 + 6 + 80 + 10 = 119.
    const QSize size(10 + symbol + 6 + metrics.horizontalAdvance(title) + 10,
                     6 + std::max(symbol, metrics.height()) + 6);
    const qreal ratio = devicePixelRatioF();
    // Allocated in device pixels and then marked with the ratio, so the painting below can use
    // logical units and stay sharp on a scaled screen.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme(m_scheme);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(ThemeColor::thickMaterial));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 8, 8);
    const QColor ink = theme.color(ThemeColor::label);
    painter.drawPixmap(
        QPointF(10, (size.height() - symbol) / 2.0),
        IconRegistry::pixmap(QStringLiteral("rectangle.on.rectangle"), QSize(symbol, symbol), ink, ratio));
    painter.setPen(ink);
    painter.setFont(font);
    painter.drawText(QRect(10 + symbol + 6, 0, size.width(), size.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    return pixmap;
}

void CardHeader::startDrag() {
    auto *drag = new QDrag(this);
    drag->setMimeData(dragData(m_sessionID));
    const QPixmap preview = dragPreview();
    drag->setPixmap(preview);
    // The pixmap reports its size in device pixels but the hot spot is in logical ones: a preview
    // 240 pixels wide at ratio 2 gives 120 / 2 = 60, its middle.
    drag->setHotSpot(QPoint(preview.width() / 2, preview.height() / 2) / preview.devicePixelRatio());
    // Blocks until the drag ends. Move is the default action and copy is offered as well; the
    // resulting action is not used here.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

} // namespace korvane
