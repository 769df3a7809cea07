/*
 * Places the sidebar, stage, wordmark and "Show sidebar" button by hand from two progress values,
 * one for collapsing and one for full screen. Each value is driven by its own animation or set at
 * once, and relayout() derives the whole arrangement from the two. The collapsed state goes
 * through setCollapsed(), whether it comes from a click, the stored preference or the constructor.
 * The stage host holds either the owner's stage or a terminal for the active session, which
 * followActiveSession() replaces only when the session differs.
 */
#include "Views/RootLayout.h"

#include "Models/Motion.h"
#include "Models/SessionStore.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Services/Preferences.h"
#include "Views/ArcSidebar.h"
#include "Views/IconRegistry.h"
#include "Views/MotionAnimation.h"
#include "Views/OrvikWordmark.h"
#include "Views/TerminalEmulatorView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace korvane {

namespace {

constexpr qreal kCollapsedWordmarkScale = 0.84;
constexpr int kOverlaySpacing = 9;
// The stage's padding: above it lies the floating top bar.
constexpr int kStageTop = 50;
constexpr int kStageEdge = 8;
constexpr int kStageBesideSidebar = 4;
// Where the wordmark sits, by state.
constexpr qreal kOverlayLeadingShown = 14;
constexpr qreal kOverlayLeadingCollapsed = 78; // clear of the window buttons
constexpr qreal kOverlayLeadingFullScreen = 14;
constexpr qreal kOverlayTopCollapsed = 9;

Motion collapseMotion() {
    return Motion::spring(0.32, 0.85);
}

// Not clamped, so a spring that overshoots carries through: lerp(4, 8, 1.05) gives 8.2.
qreal lerp(qreal from, qreal to, qreal progress) {
    return from + (to - from) * progress;
}

} // namespace

// "Show sidebar": a small dark disc with the sidebar symbol, faded and grown
// in from 0.7 about its leading edge as the sidebar collapses.
class ShowSidebarButton : public QAbstractButton {
public:
    // A 12-point symbol with 6 on each side, 24 in all; paintEvent() draws the symbol in the same
    // 12 by 12 square at (6, 6).
    static constexpr int kDiameter = 12 + 2 * 6;

    explicit ShowSidebarButton(QWidget *parent) : QAbstractButton(parent) {
        setFixedSize(kDiameter, kDiameter);
        setCursor(Qt::PointingHandCursor);
        setToolTip(tr("Show sidebar"));
        setAccessibleName(tr("Show sidebar"));
    }

    // 0 absent, 1 fully there.
    void setPresence(qreal presence) {
        // An overshooting spring can hand in 1.04 or -0.02; the clamp keeps opacity and scale in
        // range, and repeated end values stop at the test below without a repaint.
        presence = std::clamp(presence, 0.0, 1.0);
        if (presence == presence_) {
            return;
        }
        presence_ = presence;
        setVisible(presence_ > 0);
        update();
    }
    qreal presence() const { return presence_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(presence_);
        // At presence 0.5 the scale is 0.85, so the 24-wide disc is drawn 20.4 wide. The two
        // translations put the fixed point at the middle of the left edge, so the disc grows to
        // the right from there.
        const qreal scale = 0.7 + 0.3 * presence_;
        painter.translate(0, height() / 2.0);
        painter.scale(scale, scale);
        painter.translate(0, -height() / 2.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.22f));
        painter.drawEllipse(QRectF(rect()));
        const QRect symbol(6, 6, 12, 12);
        painter.drawPixmap(symbol, IconRegistry::pixmap(QStringLiteral("sidebar.left"), symbol.size(),
                                                        QColor::fromRgbF(1, 1, 1, 0.95f), devicePixelRatioF()));
    }

private:
    // Outside 0 to 1, so the first setPresence(0) counts as a change and hides the button.
    qreal presence_ = -1;
};

RootLayout::RootLayout(SessionStore &store, Preferences &preferences, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), preferences_(preferences), theme_(theme),
      sidebar_(new ArcSidebar(
          store, theme, [this] { toggleSidebar(); }, true, this)),
      stageHost_(new QWidget(this)), wordmark_(new OrvikWordmark(ArcSidebar::kBrandMarkSize, QColor(), this)),
      showSidebarButton_(new ShowSidebarButton(this)), collapseSpring_(new QVariantAnimation(this)),
      fullScreenEase_(new QVariantAnimation(this)) {
    auto *stageLayout = new QVBoxLayout(stageHost_);
    stageLayout->setContentsMargins(0, 0, 0, 0);
    wordmark_->installEventFilter(this);
    connect(showSidebarButton_, &QAbstractButton::clicked, this, &RootLayout::toggleSidebar);

    connect(collapseSpring_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        collapseProgress_ = value.toReal();
        relayout();
    });
    connect(fullScreenEase_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        fullScreenProgress_ = value.toReal();
        relayout();
    });

    // Another view storing the same choice moves this one too.
    connect(&preferences_, &Preferences::changed, this, [this](const QString &key) {
        if (key == QLatin1String(kCollapsedKey)) {
            setCollapsed(preferences_.boolValue(key).value_or(false), true);
        }
    });
    // Only a change of the active session or of the list moves the terminal.
    connect(&store_, &SessionStore::activeIDChanged, this, &RootLayout::followActiveSession);
    connect(&store_, &SessionStore::sessionsChanged, this, &RootLayout::followActiveSession);

    // With nothing stored, or false, this returns early because state and progress already match,
    // so applyWordmarkRole() is called separately below; the first resize then does the layout.
    setCollapsed(preferences_.boolValue(QLatin1String(kCollapsedKey)).value_or(false), false);
    applyWordmarkRole();
    applyTheme();
    followActiveSession();
}

RootLayout::~RootLayout() = default;

QAbstractButton *RootLayout::showSidebarButton() const {
    return showSidebarButton_;
}

QWidget *RootLayout::stage() const {
    return stage_;
}

TerminalEmulatorView *RootLayout::fallbackTerminal() const {
    return fallbackTerminal_;
}

void RootLayout::setStage(QWidget *stage) {
    if (stage == stage_) {
        return;
    }
    // Both pointers are QPointers, so each delete also clears its pointer, and deleting an empty
    // one does nothing. A null stage thus leaves stage_ empty, which followActiveSession() needs
    // before it will bring the terminal back.
    delete fallbackTerminal_;
    fallbackSessionID_ = QUuid();
    delete stage_;
    stage_ = stage;
    if (stage_) {
        stageHost_->layout()->addWidget(stage_);
        stage_->show();
    } else {
        followActiveSession();
    }
}

void RootLayout::followActiveSession() {
    if (stage_) {
        return;
    }
    // active() is dereferenced below, so an empty list must end here.
    if (store_.sessions().isEmpty()) {
        delete fallbackTerminal_;
        fallbackSessionID_ = QUuid();
        return;
    }
    TerminalViewModel &active = *store_.active();
    // A change to the list that leaves the active session alone keeps the terminal as it is
    // instead of rebuilding it.
    if (fallbackTerminal_ && active.id() == fallbackSessionID_) {
        return;
    }
    // The old host gives its view back to its session's bridge, which keeps
    // the shell and scrollback for the next time it is shown.
    delete fallbackTerminal_;
    fallbackSessionID_ = active.id();
    active.startSessionIfNeeded();
    TerminalEmulatorView::Appearance appearance;
    appearance.scheme = theme_.scheme();
    fallbackTerminal_ = new TerminalEmulatorView(active.bridge(), appearance, stageHost_);
    stageHost_->layout()->addWidget(fallbackTerminal_);
    fallbackTerminal_->show();
}

void RootLayout::setTheme(const Theme &theme) {
    if (!(theme == theme_)) {
        theme_ = theme;
        applyTheme();
    }
}

void RootLayout::applyTheme() {
    sidebar_->setTheme(theme_);
    wordmark_->setColor(theme_.isDark() ? QColor::fromRgbF(1, 1, 1, 0.92f) : QColor::fromRgbF(0, 0, 0, 0.78f));
    if (fallbackTerminal_) {
        // Starts from the terminal's present appearance and changes just the scheme, so its other
        // settings survive a theme change.
        TerminalEmulatorView::Appearance appearance = fallbackTerminal_->appearance();
        appearance.scheme = theme_.scheme();
        fallbackTerminal_->setAppearance(appearance);
    }
}

void RootLayout::toggleSidebar() {
    const bool collapse = !collapsed_;
    // Moved before it is stored: when the preferences report the key, setCollapsed() finds the
    // state already set and the spring running or done, and returns without restarting it.
    setCollapsed(collapse, true);
    preferences_.setBool(QLatin1String(kCollapsedKey), collapse);
}

void RootLayout::setCollapsed(bool collapsed, bool animated) {
    // A call for the present state is ignored while the spring is on its way there or already at
    // its exact end.
    if (collapsed == collapsed_ &&
        (collapseSpring_->state() == QAbstractAnimation::Running || collapseProgress_ == (collapsed ? 1.0 : 0.0))) {
        return;
    }
    collapsed_ = collapsed;
    applyWordmarkRole();
    collapseSpring_->stop();
    const qreal target = collapsed_ ? 1.0 : 0.0;
    const Motion motion = collapseMotion();
    if (!animated || !motion.isAnimated()) {
        collapseProgress_ = target;
        relayout();
        return;
    }
    // Starts from the present progress, so a toggle in mid-flight turns round at, say, 0.4 instead
    // of jumping to an end first.
    runMotion(*collapseSpring_, collapseProgress_, target, motion);
}

void RootLayout::applyWordmarkRole() {
    // Clicks reach the wordmark only while it stands for "Show sidebar".
    wordmark_->setAttribute(Qt::WA_TransparentForMouseEvents, !collapsed_);
    wordmark_->setToolTip(collapsed_ ? tr("Show sidebar") : tr("Orvik"));
    wordmark_->setCursor(collapsed_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool RootLayout::isAnimating() const {
    return collapseSpring_->state() == QAbstractAnimation::Running;
}

bool RootLayout::windowIsFullScreen() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [](const QWidget *window) { return window->isVisible() && window->isFullScreen(); });
}

void RootLayout::setFullScreen(bool fullScreen, bool animated) {
    if (fullScreen == fullScreen_) {
        return;
    }
    fullScreen_ = fullScreen;
    fullScreenEase_->stop();
    const Motion motion = Motion::easeOut(0.2);
    if (!animated) {
        fullScreenProgress_ = fullScreen_ ? 1.0 : 0.0;
        relayout();
        return;
    }
    runMotion(*fullScreenEase_, fullScreenProgress_, fullScreen_ ? 1.0 : 0.0, motion);
}

void RootLayout::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Every top-level window of the application reports its full-screen
    // changes here, whichever it is.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        window->removeEventFilter(this);
        window->installEventFilter(this);
    }
    // Set without easing, so a window shown already in full screen has the wordmark in place.
    setFullScreen(windowIsFullScreen(), false);
}

bool RootLayout::eventFilter(QObject *watched, QEvent *event) {
    if (watched == wordmark_ && event->type() == QEvent::MouseButtonRelease && collapsed_) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A release outside the wordmark, after dragging off it, does not count as a click.
        if (mouse->button() == Qt::LeftButton && wordmark_->rect().contains(mouse->position().toPoint())) {
            toggleSidebar();
            return true;
        }
    }
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->isWindow()) {
        // The state is worked out over all windows again, so one window leaving full screen does
        // not clear it while another is still in it.
        setFullScreen(windowIsFullScreen(), true);
    }
    return QWidget::eventFilter(watched, event);
}

QRect RootLayout::stageGeometry() const {
    return stageHost_->geometry();
}

void RootLayout::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayout();
}

void RootLayout::relayout() {
    const qreal p = collapseProgress_;
    const qreal shown = std::clamp(1.0 - p, 0.0, 1.0);

    // The sidebar slides out to the leading edge and fades as it goes.
    sidebar_->setGeometry(int(std::lround(-ArcSidebar::kWidth * p)), 0, ArcSidebar::kWidth, height());
    // An overshoot past 1 leaves shown at 0 and the sidebar hidden; an overshoot below 0 on the
    // way back counts as fully shown.
    sidebar_->setVisible(shown > 0);
    // The effect exists only while the sidebar is partly or fully gone. The sidebar owns it, so
    // the pointer must be cleared when the effect is taken off, or the next collapse would use a
    // deleted object.
    if (shown < 1) {
        if (!sidebarFade_) {
            sidebarFade_ = new QGraphicsOpacityEffect(sidebar_);
            sidebar_->setGraphicsEffect(sidebarFade_);
        }
        sidebarFade_->setOpacity(shown);
    } else if (sidebarFade_) {
        sidebar_->setGraphicsEffect(nullptr); // deletes the effect
        sidebarFade_ = nullptr;
    }

    const qreal stageLeft = ArcSidebar::kWidth * (1.0 - p) + lerp(kStageBesideSidebar, kStageEdge, p);
    const int left = int(std::lround(stageLeft));
    // The right edge stays 8 from the window's whatever left is; max() keeps a window too small
    // for the paddings from giving a negative size.
    stageHost_->setGeometry(left, kStageTop, std::max(0, width() - kStageEdge - left),
                            std::max(0, height() - kStageTop - kStageEdge));

    // The wordmark shrinks about its leading edge; the button comes in beside it.
    wordmark_->setPointSize(ArcSidebar::kBrandMarkSize * lerp(1.0, kCollapsedWordmarkScale, p));
    // Full screen matters only as far as the sidebar is collapsed: at p = 1 the leading goes from
    // 78 to 14, with 46 halfway, while at p = 0 it is 14 either way.
    const qreal collapsedLeading = lerp(kOverlayLeadingCollapsed, kOverlayLeadingFullScreen, fullScreenProgress_);
    const qreal leading = lerp(kOverlayLeadingShown, collapsedLeading, p);
    const qreal top = lerp(ArcSidebar::kTitlebarInset, kOverlayTopCollapsed, p);
    const QSize mark = wordmark_->sizeHint();
    const int rowHeight = std::max(mark.height(), int(ShowSidebarButton::kDiameter));
    // Mark and button are centred on the taller of the two: a mark 18 high beside the 24-high disc
    // sits 3 lower.
    const int markY = int(std::lround(top)) + (rowHeight - mark.height()) / 2;
    wordmark_->setGeometry(int(std::lround(leading)), markY, mark.width(), mark.height());
    showSidebarButton_->setPresence(p);
    showSidebarButton_->move(wordmark_->geometry().right() + 1 + kOverlaySpacing,
                             int(std::lround(top)) + (rowHeight - ShowSidebarButton::kDiameter) / 2);
    wordmark_->raise();
    showSidebarButton_->raise();
}

} // namespace korvane
