/*
 * Builds a row of three square buttons whose look, tooltips and menus are derived from the session
 * store and the device manager. Every change goes through sync, which is triggered by store and
 * device signals, by a menu about to open, by a new theme and by the row being shown. It sets the
 * globe itself and calls syncPlatform for each platform, which restyles that button and has
 * fillMenu rebuild its menu. User choices go the other way, to the active session, the store or
 * the device manager, and come back as signals.
 */
#include "Views/DeviceLaunchMenu.h"

#include "Models/BuiltScreens.h"
#include "Models/SessionStore.h"
#include "Services/DeviceManager.h"
#include "Views/ColorOpacity.h"
#include "Views/IconRegistry.h"
#include "Views/MaterialPanel.h"
#include "Views/SymbolLabel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

namespace korvane {

namespace {

using Platform = DeviceTarget::Platform;

constexpr qreal kButtonRadius = 8;
constexpr qreal kSymbolPoints = 13;

QString platformLabel(Platform platform) {
    return platform == Platform::ios ? QStringLiteral("iOS") : QStringLiteral("Android");
}

} // namespace

ChromeSymbolButton::ChromeSymbolButton(const QString &symbol, const Theme &theme, QWidget *parent)
    : QToolButton(parent), symbol_(symbol), theme_(theme) {
    setFixedSize(30, 30);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    // Chrome: a click never takes the keyboard from the terminal, so a
    // Space typed afterwards cannot press the button.
    setFocusPolicy(Qt::NoFocus);
}

void ChromeSymbolButton::setLook(const QColor &tint, const QColor &stroke) {
    // The row's sync runs on many signals, so an unchanged look must not cost a repaint.
    if (tint == tint_ && stroke == stroke_) {
        return;
    }
    tint_ = tint;
    stroke_ = stroke;
    update();
}

// Changes only the material behind the symbol. The tint and stroke were derived from the old theme
// and stay until the owner calls setLook again.
void ChromeSymbolButton::setTheme(const Theme &theme) {
    theme_ = theme;
    update();
}

// Draws the whole button without calling the base class, so the style adds no bevel, hover face or
// menu arrow.
void ChromeSymbolButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintMaterialPanel(painter, plate, kButtonRadius, theme_, 0);
    painter.setPen(QPen(stroke_, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(plate, kButtonRadius, kButtonRadius);
    const int glyph = SymbolLabel::pixelSize(kSymbolPoints);
    // Requested at the screen's pixel ratio to stay sharp, while the centring below works in
    // logical pixels.
    const QPixmap pixmap = IconRegistry::pixmap(symbol_, QSize(glyph, glyph), tint_, devicePixelRatioF());
    painter.drawPixmap(QPointF((width() - glyph) / 2.0, (height() - glyph) / 2.0), pixmap);
}

DeviceLaunchMenu::DeviceLaunchMenu(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme), web_(new ChromeSymbolButton(QStringLiteral("globe"), theme, this)),
      ios_(new ChromeSymbolButton(QStringLiteral("apple.logo"), theme, this)),
      android_(new ChromeSymbolButton(QStringLiteral("smartphone"), theme, this)) {
    setObjectName(QStringLiteral("deviceLaunchMenu"));
    web_->setObjectName(QStringLiteral("webButton"));
    ios_->setObjectName(QStringLiteral("iosMenu"));
    android_->setObjectName(QStringLiteral("androidMenu"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(web_, 0, Qt::AlignVCenter);
    row->addWidget(ios_, 0, Qt::AlignVCenter);
    row->addWidget(android_, 0, Qt::AlignVCenter);
    // The globe opens the web pane; without one it would do nothing.
    web_->setVisible(BuiltScreens::contains(AppScreen::webPane));

    connect(web_, &QAbstractButton::clicked, this, [this] {
        TerminalViewModel *active = store_.active();
        // Any mode other than web switches to web, a device pane included. Leaving web leads to
        // infinity and not to the mode that was there before.
        active->setMode(active->mode() == AppMode::web ? AppMode::infinity : AppMode::web);
    });
    for (ChromeSymbolButton *button : {ios_, android_}) {
        auto *menu = new QMenu(button);
        button->setMenu(menu);
        // A press opens the menu directly, so these two buttons need no clicked handler.
        button->setPopupMode(QToolButton::InstantPopup);
        // The tools may have come or gone since the row was drawn.
        connect(menu, &QMenu::aboutToShow, this, &DeviceLaunchMenu::sync);
    }
    // The globe follows the active session's mode; a platform is in use
    // while a session shows one of its devices.
    connect(&store_, &SessionStore::sessionsChanged, this, &DeviceLaunchMenu::sync);
    // Switching sessions can change the globe without any session changing its own mode, so this
    // signal is needed beside the other two.
    connect(&store_, &SessionStore::activeIDChanged, this, &DeviceLaunchMenu::sync);
    connect(&store_, &SessionStore::sessionDescriptionChanged, this, &DeviceLaunchMenu::sync);
    connect(&store_.devices(), &DeviceManager::targetsChanged, this, &DeviceLaunchMenu::sync);
    // Gives the buttons their first colours, tooltips and menu items; until then their tint and
    // stroke are invalid colours.
    sync();
}

void DeviceLaunchMenu::setTheme(const Theme &theme) {
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    for (ChromeSymbolButton *button : {web_, ios_, android_}) {
        button->setTheme(theme);
    }
    // Has to follow the assignment to theme_: sync takes the symbol colours and the menu icons
    // from it, which the buttons' own setTheme does not cover.
    sync();
}

QString DeviceLaunchMenu::unavailableText(Platform platform) {
    // The Simulator runs only on macOS: on this system nothing can be
    // installed to bring it.
    return platform == Platform::ios ? QStringLiteral("iOS unavailable. The iOS Simulator needs macOS")
                                     : QStringLiteral("Android unavailable. Install Android Platform Tools (adb)");
}

bool DeviceLaunchMenu::available(Platform platform) const {
    DeviceManager &devices = store_.devices();
    if (platform == Platform::android) {
        // Both tools are required, so adb without the emulator still counts as unavailable.
        return devices.adbPath() && devices.emulatorPath();
    }
    return QFileInfo::exists(devices.xcrun());
}

bool DeviceLaunchMenu::inUse(Platform platform) const {
    const auto &sessions = store_.sessions();
    return std::any_of(sessions.cbegin(), sessions.cend(), [platform](const TerminalViewModel *session) {
        // The mode is tested as well as the target, so a session that has a target but shows
        // something else does not count. The target is tested before it is dereferenced.
        return session->mode() == AppMode::device && session->deviceTarget() &&
               session->deviceTarget()->platform == platform;
    });
}

ChromeSymbolButton *DeviceLaunchMenu::menuButton(Platform platform) const {
    return platform == Platform::ios ? ios_ : android_;
}

QMenu *DeviceLaunchMenu::menu(Platform platform) const {
    return menuButton(platform)->menu();
}

void DeviceLaunchMenu::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // One discovery per showing; the menus list what it finds.
    store_.devices().refresh();
    // Called directly too, so the row is brought up to date even if the refresh does not signal a
    // change of targets.
    sync();
}

// Rereads everything and can be called at any time, provided the store has an active session; this
// holds for the constructor's call as well.
void DeviceLaunchMenu::sync() {
    const QColor accent = theme_.color(ThemeColor::accent);
    const QColor secondary = theme_.color(ThemeColor::secondaryLabel);
    const QColor primary = theme_.color(ThemeColor::primary);
    const bool webState = store_.active()->mode() == AppMode::web;
    web_->setLook(webState ? accent : secondary, webState ? withOpacity(accent, 0.5) : withOpacity(primary, 0.12));
    web_->setToolTip(webState ? QStringLiteral("Back to the terminal")
                              : QStringLiteral("Web preview: open a site in this session"));
    syncPlatform(Platform::ios);
    syncPlatform(Platform::android);
}

void DeviceLaunchMenu::syncPlatform(Platform platform) {
    const QColor accent = theme_.color(ThemeColor::accent);
    const QColor secondary = theme_.color(ThemeColor::secondaryLabel);
    const QColor primary = theme_.color(ThemeColor::primary);
    const bool isAvailable = available(platform);
    const bool used = inUse(platform);
    // Missing tools outrank use for the symbol, but the stroke looks at use alone. With the tools
    // gone while a session still shows a device, the symbol is dimmed inside an accent stroke.
    const QColor tint = !isAvailable ? withOpacity(secondary, 0.5) : (used ? accent : secondary);
    ChromeSymbolButton *button = menuButton(platform);
    button->setLook(tint, used ? withOpacity(accent, 0.5) : withOpacity(primary, 0.12));
    // An unavailable platform's button stays enabled; its tooltip and its menu both give the
    // reason.
    button->setToolTip(isAvailable ? QStringLiteral("Launch an ") + platformLabel(platform) +
                                         QStringLiteral(" device beside your terminal")
                                   : unavailableText(platform));
    fillMenu(platform, isAvailable);
}

void DeviceLaunchMenu::fillMenu(Platform platform, bool isAvailable) {
    QMenu *items = menu(platform);
    // Not while the menu is open: the items under the pointer stay put.
    if (items->isVisible() && !items->actions().isEmpty()) {
        return;
    }
    // The menu owns its actions, so this deletes them together with their connections.
    items->clear();
    bool any = false;
    for (const DeviceTarget &target : store_.devices().targets()) {
        if (target.platform != platform) {
            continue;
        }
        any = true;
        const QString text = target.isBooted ? target.name + QStringLiteral(" (running)") : target.name;
        QAction *item = items->addAction(
            IconRegistry::icon(target.isBooted ? QStringLiteral("play.circle.fill") : QStringLiteral("play.circle"),
                               theme_),
            text);
        // Queued: opening the split changes the hub, which refills this menu
        // and would delete the item while it is being handled.
        SessionStore *store = &store_;
        // The target is captured by value, so the call still works after the device list and this
        // item have been replaced. With the store as context, a pending call is dropped if the
        // store is destroyed first.
        connect(
            item, &QAction::triggered, store, [store, target] { store->openDeviceSplit(target); },
            Qt::QueuedConnection);
    }
    if (!any) {
        // A disabled line explains the empty list: "No devices found" when the tools are there,
        // otherwise what the platform needs.
        QAction *none = items->addAction(isAvailable ? QStringLiteral("No devices found") : unavailableText(platform));
        none->setEnabled(false);
    }
    // Added in either case, so the list can be refreshed even while the platform is unavailable.
    items->addSeparator();
    QAction *refresh =
        items->addAction(IconRegistry::icon(QStringLiteral("arrow.clockwise"), theme_), QStringLiteral("Refresh list"));
    DeviceManager *devices = &store_.devices();
    connect(refresh, &QAction::triggered, devices, [devices] { devices->refresh(); });
}

} // namespace korvane
