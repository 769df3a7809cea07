/*
 * Runs the sidebar's bottom row of three buttons: goal history, appearance menu and coaching pin.
 * Clicks change the store, the coaching manager or the popover, while the follow methods read the
 * state back and redraw the buttons, so changes made elsewhere show up too. The follower names the
 * active session, whose goal signals lead to followSession. The history popover is built on
 * demand, and its list is replaced as a whole whenever the session's goals or the theme change
 * while it exists.
 */
#include "Views/SidebarBottomBar.h"

#include "Models/BuiltScreens.h"
#include "Models/GoalHistoryStore.h"
#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Services/KeyMap.h"
#include "Services/Preferences.h"
#include "Services/VazazManager.h"
#include "Views/ActiveSessionFollower.h"
#include "Views/GoalHistoryView.h"
#include "Views/IconRegistry.h"
#include "Views/PlainSymbolButton.h"
#include "Views/SidebarStyle.h"
#include "Views/SymbolLabel.h"
#include "Views/WidgetColors.h"

#include <QActionGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

constexpr qreal kBarSymbolPoints = 13;
constexpr int kPopoverGap = 4;

} // namespace

QString SidebarBottomBar::appearanceSymbol(AppAppearance appearance) {
    switch (appearance) {
    case AppAppearance::system:
        return QStringLiteral("circle.lefthalf.filled");
    case AppAppearance::light:
        return QStringLiteral("sun.max");
    case AppAppearance::dark:
        return QStringLiteral("moon");
    }
    // Reached only by a value outside the three cases, which is then shown as the system
    // appearance.
    return QStringLiteral("circle.lefthalf.filled");
}

QString SidebarBottomBar::appearanceTitle(AppAppearance appearance) {
    switch (appearance) {
    case AppAppearance::system:
        return tr("System");
    case AppAppearance::light:
        return tr("Light");
    case AppAppearance::dark:
        return tr("Dark");
    }
    return tr("System");
}

// The symbol buttons start without a colour, and the pin without a tooltip; the applyTheme call at
// the end fills these in.
SidebarBottomBar::SidebarBottomBar(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme),
      historyButton_(new PlainSymbolButton(QStringLiteral("clock.arrow.circlepath"), kBarSymbolPoints, QColor(),
                                           tr("Goal history"), this)),
      appearanceButton_(new QToolButton(this)),
      coachingButton_(new PlainSymbolButton(QStringLiteral("pin"), kBarSymbolPoints, QColor(), QString(), this)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(14);
    row->addWidget(historyButton_);
    row->addWidget(appearanceButton_);
    row->addWidget(coachingButton_);
    row->addStretch(1);
    // Sidebar buttons are pointer targets: the keyboard stays with the terminal.
    for (QToolButton *button :
         {static_cast<QToolButton *>(historyButton_), appearanceButton_, static_cast<QToolButton *>(coachingButton_)}) {
        button->setFocusPolicy(Qt::NoFocus);
    }

    connect(historyButton_, &QAbstractButton::clicked, this, [this] { setHistoryShown(!isHistoryShown()); });

    appearanceButton_->setAutoRaise(true);
    appearanceButton_->setCursor(Qt::PointingHandCursor);
    // The button has no action of its own, so a press opens the menu at once.
    appearanceButton_->setPopupMode(QToolButton::InstantPopup);
    appearanceButton_->setFixedWidth(20);
    const int edge = SymbolLabel::pixelSize(kBarSymbolPoints);
    appearanceButton_->setIconSize(QSize(edge, edge));
    auto *menu = new QMenu(tr("Appearance"), appearanceButton_);
    menu->addSection(tr("Appearance"));
    auto *choices = new QActionGroup(menu);
    for (const AppAppearance appearance : allAppAppearances) {
        QAction *action = menu->addAction(appearanceTitle(appearance));
        action->setCheckable(true);
        action->setData(rawValue(appearance));
        choices->addAction(action);
        // Uses triggered, which a user's choice emits but setChecked does not, so the ticks set by
        // followAppearance don't write back to the store.
        connect(action, &QAction::triggered, this, [this, appearance] { store_.setAppearance(appearance); });
    }
    appearanceButton_->setMenu(menu);
    connect(&store_, &SessionStore::appearanceChanged, this, &SidebarBottomBar::followAppearance);

    // The panel it toggles is the coaching controller's; without it the pin
    // would switch something nobody sees.
    coachingButton_->setVisible(BuiltScreens::contains(AppScreen::windowCoaching));
    // The click only asks for a start or stop; the pin's look changes in followCoaching when
    // activeChanged arrives.
    connect(coachingButton_, &QAbstractButton::clicked, this, [this] {
        VazazManager &vazaz = store_.vazaz();
        if (vazaz.active()) {
            vazaz.stop();
        } else {
            vazaz.start();
        }
    });
    connect(&store_.vazaz(), &VazazManager::activeChanged, this, &SidebarBottomBar::followCoaching);

    // The callback ties the bar to the session it is handed and returns the two connections, so
    // that the follower holds them.
    follower_ = new ActiveSessionFollower(
        store_,
        [this](TerminalViewModel &vm) {
            QList<QMetaObject::Connection> connections;
            connections << connect(&vm, &TerminalViewModel::goalHistoryChanged, this, &SidebarBottomBar::followSession);
            connections << connect(&vm, &TerminalViewModel::goalActiveChanged, this, &SidebarBottomBar::followSession);
            // The popover shows the active session; the next one starts closed.
            setHistoryShown(false);
            followSession();
            return connections;
        },
        this);
    // Comes last because it reads follower_ and the appearance menu, both of which must exist by
    // now.
    applyTheme();
}

SidebarBottomBar::~SidebarBottomBar() {
    // The popover is also a child of the bar, and the base destructor would delete it only after
    // the bar's own members are gone. Deleting it here avoids that; with no popover the pointer is
    // null and nothing happens.
    delete historyPopover_.data();
}

GoalHistoryView *SidebarBottomBar::historyView() const {
    return historyView_;
}

void SidebarBottomBar::setTheme(const Theme &theme) {
    if (!(theme == theme_)) {
        theme_ = theme;
        applyTheme();
    }
}

// The symbols are drawn in theme colours, so a new theme needs each follow method to run again. An
// open popover gets its new fill and a rebuilt list.
void SidebarBottomBar::applyTheme() {
    appearanceButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                                    "QToolButton::menu-indicator { image: none; width: 0px; }"));
    followSession();
    followAppearance();
    followCoaching();
    if (historyPopover_) {
        WidgetColors::setFill(historyPopover_, theme_.color(ThemeColor::windowBackground));
        rebuildHistory();
    }
}

// Without a session, or with an empty history, the button is muted and disabled. An open popover
// is rebuilt as well, since this also runs when the goal history or the active goal changes.
void SidebarBottomBar::followSession() {
    const SidebarStyle style(theme_);
    const TerminalViewModel *vm = follower_ != nullptr ? follower_->session() : nullptr;
    const bool any = vm != nullptr && !vm->goalHistory().isEmpty();
    historyButton_->setSymbol(QStringLiteral("clock.arrow.circlepath"), any ? style.text : style.muted,
                              tr("Goal history"));
    historyButton_->setEnabled(any);
    if (historyPopover_) {
        rebuildHistory();
    }
}

void SidebarBottomBar::followAppearance() {
    const AppAppearance appearance = store_.appearance();
    appearanceButton_->setIcon(IconRegistry::icon(appearanceSymbol(appearance), SidebarStyle(theme_).text));
    appearanceButton_->setToolTip(tr("Appearance: ") + appearanceTitle(appearance));
    for (QAction *action : appearanceButton_->menu()->actions()) {
        // The menu's section heading is an action too, but not a checkable one, so it is skipped.
        if (action->isCheckable()) {
            action->setChecked(action->data().toString() == rawValue(appearance));
        }
    }
}

void SidebarBottomBar::followCoaching() {
    const bool active = store_.vazaz().active();
    coachingButton_->setSymbol(
        active ? QStringLiteral("pin.fill") : QStringLiteral("pin"),
        active ? theme_.color(ThemeColor::orange) : SidebarStyle(theme_).text,
        tr("Vazaz: coach any window with screenshots (%1)").arg(KeyMap::shortcutText(AppCommand::coachWindow)));
}

// Asking for the state already shown does nothing, so callers may close it without checking first.
void SidebarBottomBar::setHistoryShown(bool shown) {
    if (shown == isHistoryShown()) {
        return;
    }
    if (!shown) {
        // Later, not now: a row of the list may be closing its own popover.
        QWidget *popover = historyPopover_;
        // Both pointers are cleared before the deferred delete, so the bar counts the popover as
        // gone at once, although the object lives on until the event loop deletes it.
        historyPopover_ = nullptr;
        historyView_ = nullptr;
        popover->hide();
        popover->deleteLater();
        return;
    }
    // A popover that closed by itself can still exist, hidden, until its own deferred delete; it
    // is let go before the new one takes its place.
    if (historyPopover_) {
        historyPopover_->deleteLater();
    }
    auto *popover = new QWidget(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    WidgetColors::setFill(popover, theme_.color(ThemeColor::windowBackground));
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    // Must be set before rebuildHistory, which returns at once without a popover and adds the list
    // to this one's layout.
    historyPopover_ = popover;
    rebuildHistory();
    // The size has to be settled first, because the placement below uses the popover's height.
    popover->adjustSize();
    // Under the button where it fits on the screen, otherwise above it.
    const QRect button(historyButton_->mapToGlobal(QPoint(0, 0)), historyButton_->size());
    const QScreen *screen = historyButton_->screen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    QPoint at(button.left(), button.bottom() + kPopoverGap);
    // For example, a button from 1000 to 1019 puts the popover at 1023; with a height of 300 it
    // would reach 1323, past a screen bottom of 1079, so it moves to 1000 - 4 - 300 = 696.
    if (available.isValid() && at.y() + popover->height() > available.bottom()) {
        at.setY(button.top() - kPopoverGap - popover->height());
    }
    popover->move(at);
    popover->show();
}

// Replaces the list instead of updating it, because the view is given its records, theme and rerun
// permission when it is made. With no session the popover is left empty.
void SidebarBottomBar::rebuildHistory() {
    if (!historyPopover_) {
        return;
    }
    if (historyView_) {
        // Hidden at once so that it takes no room in the layout beside its successor. The delete
        // is deferred because a rebuild could come from a session signal raised while one of the
        // view's own callbacks is still running.
        historyView_->hide();
        historyView_->deleteLater();
    }
    TerminalViewModel *vm = follower_ != nullptr ? follower_->session() : nullptr;
    if (vm == nullptr) {
        return;
    }
    // The guarded pointer turns null if the session is destroyed while the list is open; a rerun
    // then only closes the popover.
    QPointer<TerminalViewModel> target(vm);
    SessionStore *store = &store_;
    auto *view = new GoalHistoryView(
        vm->goalHistory(),
        // Every session's copy follows the stored history's removal.
        [store] { store->defaults().remove(QString::fromLatin1(GoalHistoryStore::kPreferenceKey)); },
        [this, target](const GoalRecord &record) {
            if (target) {
                target->rerunGoal(record);
            }
            setHistoryShown(false);
        },
        !vm->goalActive(), theme_, now_, historyPopover_);
    historyPopover_->layout()->addWidget(view);
    historyView_ = view;
    // The new list may be taller or shorter than the one it replaces.
    historyPopover_->adjustSize();
}

} // namespace korvane
