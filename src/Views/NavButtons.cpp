/*
 * Shows two buttons that move through the store's history and are enabled according to what that
 * history still holds. A click only calls the store; the buttons change when the store signals a
 * new history or session list and follow runs. follow works out both states from scratch, so it
 * can be called at any time once the buttons exist. The store is kept by reference and must
 * outlive this widget.
 */
#include "Views/NavButtons.h"

#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Views/ColorOpacity.h"
#include "Views/IconRegistry.h"
#include "Views/SymbolLabel.h"
#include "Views/TopBarSurface.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace korvane {

// The buttons are made in the initialiser list, which works because makeButton uses nothing of
// this object but its finished QWidget base, as the parent.
NavButtons::NavButtons(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme),
      back_(makeButton(QStringLiteral("chevron.left"), tr("Back to the previous terminal"))),
      forward_(makeButton(QStringLiteral("chevron.right"), tr("Forward to the next terminal"))) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(2);
    row->addWidget(back_, 0, Qt::AlignVCenter);
    row->addWidget(forward_, 0, Qt::AlignVCenter);
    setFixedHeight(TopBarSurface::kHeight);
    TopBarSurface::addShadow(this);
    connect(back_, &QToolButton::clicked, this, [this] { store_.goBack(); });
    connect(forward_, &QToolButton::clicked, this, [this] { store_.goForward(); });
    connect(&store_, &SessionStore::navBackChanged, this, &NavButtons::follow);
    connect(&store_, &SessionStore::navForwardChanged, this, &NavButtons::follow);
    connect(&store_, &SessionStore::sessionsChanged, this, &NavButtons::follow);
    follow();
}

QToolButton *NavButtons::makeButton(const QString &symbol, const QString &help) {
    auto *button = new QToolButton(this);
    // The object name doubles as the icon's key: follow reads it back to fetch the pixmap, so
    // renaming a button would change its picture.
    button->setObjectName(symbol);
    button->setAutoRaise(true);
    button->setFixedSize(26, 24);
    const int edge = SymbolLabel::pixelSize(12);
    button->setIconSize(QSize(edge, edge));
    button->setToolTip(help);
    // A click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

// Finds out whether at least one id in the history belongs to a session in the store's list. With
// a history of A and B and only B open, the answer is true; an empty history gives false.
bool NavButtons::leadsSomewhere(const QList<QUuid> &history) const {
    return std::any_of(history.begin(), history.end(), [this](const QUuid &id) {
        const QList<TerminalViewModel *> &sessions = store_.sessions();
        return std::any_of(sessions.begin(), sessions.end(),
                           [&id](const TerminalViewModel *session) { return session->id() == id; });
    });
}

void NavButtons::follow() {
    const QColor primary = theme_.color(ThemeColor::primary);
    const auto apply = [&](QToolButton *button, bool enabled) {
        button->setEnabled(enabled);
        // Drawn at the two strengths here rather than by the style's faded
        // disabled look.
        QIcon icon;
        // The pixmap is filed under the mode the button is in now, so it is used as it stands.
        // Each change of state has to come through here, because the icon holds a picture for that
        // one mode only.
        icon.addPixmap(IconRegistry::pixmap(button->objectName(), button->iconSize(),
                                            withOpacity(primary, enabled ? 0.75 : 0.25), devicePixelRatioF()),
                       enabled ? QIcon::Normal : QIcon::Disabled);
        button->setIcon(icon);
    };
    apply(back_, leadsSomewhere(store_.navBack()));
    apply(forward_, leadsSomewhere(store_.navForward()));
}

void NavButtons::setTheme(const Theme &theme) {
    if (!(theme == theme_)) {
        theme_ = theme;
        // The icons are pixmaps already tinted with the old theme's colour, so they are made
        // again; the update after it repaints the plate behind them.
        follow();
        update();
    }
}

void NavButtons::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    TopBarSurface::paint(painter, QRectF(rect()), theme_, TopBarSurface::kStrokeOpacity);
}

} // namespace korvane
