/*
 * Shows one session as a rounded card whose single column holds the terminal area, a web pane or a
 * device pane. Mode and device changes in the session run one chooser, which builds the two panes
 * on first need and from then on hides and shows them. A hub, attached after construction and
 * replaceable, adds the digest, drives the selection and supervision borders and handles close
 * requests. The overlays are plain children outside the layout, so adding content or resizing the
 * card has to be followed by restacking them.
 */
#include "Views/TerminalCard.h"

#include "Models/AFKMode.h"
#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Views/AFKSelectionBorder.h"
#include "Views/CardColors.h"
#include "Views/CardHeader.h"
#include "Views/CardToast.h"
#include "Views/DevicePaneView.h"
#include "Views/RunningWorkQuestion.h"
#include "Views/SupervisionBorder.h"
#include "Views/TerminalArea.h"
#include "Views/TerminalDigestOverlay.h"
#include "Views/WebPaneView.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

namespace korvane {

namespace {

QPainterPath cardOutline(const QRectF &rect) {
    QPainterPath path;
    path.addRoundedRect(rect, TerminalCard::kCornerRadius, TerminalCard::kCornerRadius);
    return path;
}

} // namespace

// The hairline just inside the card's edge, above its content.
class TerminalCard::BorderOverlay : public QWidget {
public:
    explicit BorderOverlay(QWidget *parent) : QWidget(parent) {
        // It lies over the whole card, so it must let clicks through and leave its background
        // unpainted, or it would block and cover the terminal.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.06f), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen of width 1 straddles its path by half a unit on each side. In a card 200 wide the
        // path runs from x 0.5 to 199.5, so the stroke fills 0 to 1 and 199 to 200 and stays
        // inside the widget.
        painter.drawPath(cardOutline(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
    }
};

TerminalCard::TerminalCard(TerminalViewModel &session, ColorScheme scheme, QWidget *parent)
    : QWidget(parent), m_session(&session), m_scheme(scheme), m_area(new TerminalArea(session, scheme, this)),
      m_border(new BorderOverlay(this)), m_toast(new CardToast(this)) {
    setObjectName(QStringLiteral("terminalCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_area);
    connect(m_area, &TerminalArea::closeRequested, this, &TerminalCard::closeRequested);
    setFocusProxy(m_area);
    connect(&session, &TerminalViewModel::modeChanged, this, &TerminalCard::showContentOfMode);
    connect(&session, &TerminalViewModel::deviceTargetChanged, this, &TerminalCard::showContentOfMode);
    // The signals above report later changes only, so the first choice is made here. With no hub
    // yet, a session in device mode gets the terminal area until setHub() chooses again.
    showContentOfMode();
    connect(&session, &TerminalViewModel::autoConfirmToastChanged, this,
            [this] { m_toast->setNotice(m_session ? m_session->autoConfirmToast() : std::nullopt); });
    if (session.autoConfirmToast()) {
        m_toast->setNotice(session.autoConfirmToast());
    }
    layOutOverlays();
}

void TerminalCard::showContentOfMode() {
    // Whoever held the keyboard in this card keeps it across the switch:
    // it moves to the content of the new mode.
    const QWidget *focused = QApplication::focusWidget();
    // Read before anything is hidden below: Qt takes the focus away from a widget as it hides, and
    // the answer would be lost.
    const bool hadKeyboard = focused != nullptr && isAncestorOf(focused);
    const bool web = m_session && m_session->mode() == AppMode::web;
    // The constructor installed a QVBoxLayout, which makes the static_cast valid. The stored inset
    // is applied because setCornerControlsInset() may have run before the pane existed.
    if (web && !m_webPane) {
        m_webPane = new WebPaneView(m_session->web(), m_scheme, this);
        m_webPane->setCornerInset(m_cornerControlsInset);
        static_cast<QVBoxLayout *>(layout())->addWidget(m_webPane);
    }
    // A pane once shown stays while the mode lasts, so a session that loses
    // its device sees the pane close it.
    const bool device = m_session && m_hub && m_session->mode() == AppMode::device &&
                        (m_session->deviceTarget().has_value() || (m_devicePane && !m_devicePane->isHidden()));
    // isHidden() reads the pane's own flag, not whether it is on screen, so a pane in use still
    // counts as shown while the whole card is hidden.
    if (device && !m_devicePane) {
        m_devicePane = new DevicePaneView(*m_session, m_hub->devices(), *m_hub, Theme(m_scheme), this);
        m_devicePane->setCornerInset(m_cornerControlsInset);
        static_cast<QVBoxLayout *>(layout())->addWidget(m_devicePane);
    }
    m_area->setVisible(!web && !device);
    if (m_webPane) {
        m_webPane->setVisible(web);
    }
    if (m_devicePane) {
        m_devicePane->setVisible(device);
    }
    QWidget *content = web ? static_cast<QWidget *>(m_webPane) : device ? static_cast<QWidget *>(m_devicePane) : m_area;
    setFocusProxy(content);
    // Focus already inside the chosen content is left where it is, so a repeated call does not
    // pull it from one child to another.
    if (hadKeyboard && !content->isAncestorOf(QApplication::focusWidget())) {
        content->setFocus(Qt::OtherFocusReason);
    }
    // A pane just created sits on top of its siblings, so the overlays have to be raised above it
    // again.
    layOutOverlays();
}

// Can be called again with another store, or with null to detach. The old store's connections and
// digest go first; then the content is chosen again, because device mode needs a hub. Without a
// store both borders end up hidden.
void TerminalCard::setHub(SessionStore *store) {
    // The closeRequested connection runs from the card to itself, so it would not end with the old
    // store. Left in place, one click after a second setHub() would raise two questions.
    for (const QMetaObject::Connection &connection : std::as_const(m_hubConnections)) {
        disconnect(connection);
    }
    m_hubConnections.clear();
    m_hub = store;
    delete m_digest;
    m_digest = store ? new TerminalDigestOverlay(*store, *this) : nullptr;
    showContentOfMode();
    if (!store) {
        setSelectionBorderShown(false);
        refreshSupervisionBorder();
        return;
    }
    m_hubConnections = {
        connect(store, &SessionStore::afkIntakeVisibleChanged, this,
                [this] { setSelectionBorderShown(m_hub && m_hub->afkIntakeVisible()); }),
        // Queued: closing the session may take this card away, and the
        // request comes from a button inside it.
        connect(
            this, &TerminalCard::closeRequested, this,
            [this, store](const QUuid &sessionID) {
                if (!m_session) {
                    return;
                }
                // The callback holds the store and a copy of the id, not the card, so it does not
                // need the card to still exist when it runs.
                RunningWorkQuestion::confirmClose(window(), *m_session,
                                                  [store, sessionID] { store->closePaneFromSplit(sessionID); });
            },
            Qt::QueuedConnection),
        connect(&store->afk(), &AFKMode::changed, this, &TerminalCard::refreshSupervisionBorder),
        connect(m_area, &TerminalArea::openConsoleRequested, store, [store] { store->setBrainConsoleVisible(true); }),
    };
    setSelectionBorderShown(store->afkIntakeVisible());
    refreshSupervisionBorder();
}

TerminalCard::~TerminalCard() = default;

AFKTerminalSummary *TerminalCard::digest() const {
    return m_digest ? m_digest->digest() : nullptr;
}

void TerminalCard::setColorScheme(ColorScheme scheme) {
    if (scheme == m_scheme) {
        return;
    }
    m_scheme = scheme;
    m_area->setColorScheme(scheme);
    if (m_webPane) {
        m_webPane->setColorScheme(scheme);
    }
    if (m_devicePane) {
        m_devicePane->setTheme(Theme(scheme));
    }
    update();
}

void TerminalCard::setSelectionBorderShown(bool shown) {
    // Hiding a border that was never made, or is already hidden, ends here, so a card that never
    // shows one never creates one.
    if (!shown && (!m_selectionBorder || m_selectionBorder->isHidden())) {
        return;
    }
    if (shown && !m_selectionBorder) {
        m_selectionBorder = new AFKSelectionBorder(kCornerRadius, this);
        m_selectionBorder->setGeometry(rect());
        m_selectionBorder->hide();
    }
    if (m_selectionBorder) {
        m_selectionBorder->setShown(shown);
    }
}

void TerminalCard::refreshSupervisionBorder() {
    bool supervised = false;
    if (m_hub && m_session && m_hub->afk().isRunning()) {
        // The copy is kept in a local because the iterator and constEnd() must come from one
        // container that outlives the comparison. A session with no entry counts as unsupervised.
        const auto states = m_hub->afk().terminalStates();
        const auto state = states.constFind(m_session->id());
        supervised = state != states.constEnd() && state->supervising;
    }
    if (!supervised && !m_supervisionBorder) {
        return;
    }
    if (!m_supervisionBorder) {
        m_supervisionBorder = new SupervisionBorder(kCornerRadius, this);
        m_supervisionBorder->setGeometry(rect());
        m_supervisionBorder->hide();
        layOutOverlays();
    }
    m_supervisionBorder->setShown(supervised);
}

void TerminalCard::setCornerControlsInset(int inset) {
    m_cornerControlsInset = inset;
    m_area->header()->setCornerInset(inset);
    if (m_webPane) {
        m_webPane->setCornerInset(inset);
    }
    if (m_devicePane) {
        m_devicePane->setCornerInset(inset);
    }
}

void TerminalCard::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_session) {
        m_session->startSessionIfNeeded();
    }
}

void TerminalCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The rounded corners clip everything inside, the live terminal too.
    setMask(QRegion(cardOutline(QRectF(rect())).toFillPolygon().toPolygon()));
    layOutOverlays();
}

void TerminalCard::layOutOverlays() {
    // Bottom to top: content, hairline, toast, selection and supervision
    // borders, the run's digest.
    m_border->setGeometry(rect());
    // raise() puts a widget above all its siblings, so the order of these calls is the stacking
    // order.
    m_border->raise();
    m_toast->place();
    m_toast->raise();
    if (m_selectionBorder) {
        m_selectionBorder->setGeometry(rect());
        m_selectionBorder->raise();
    }
    if (m_supervisionBorder) {
        m_supervisionBorder->setGeometry(rect());
        m_supervisionBorder->raise();
    }
    // place() also raises the digest, so calling it last keeps it above the borders.
    if (m_digest) {
        m_digest->place();
    }
}

void TerminalCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), CardColors::surface(m_scheme));
}

} // namespace korvane
