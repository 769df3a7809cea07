#include "Views/AFKControl.h"

#include "Models/AFKMode.h"
#include "Models/AgentToolChecking.h"
#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Views/AFKBrainInfoCard.h"
#include "Views/AFKBrainPicker.h"
#include "Views/AFKIntakeView.h"
#include "Views/AnchoredPopover.h"
#include "Views/ArcSidebar.h"
#include "Views/CoalescedRefresh.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/ModalKeyboard.h"
#include "Views/PlainSymbolButton.h"
#include "Views/ReadableColour.h"
#include "Views/SidebarStyle.h"
#include "Views/SymbolLabel.h"
#include "Views/SymbolTile.h"
#include "Views/UIFont.h"
#include "Views/VitalsLine.h"
#include "Views/WidgetColors.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace korvane {

namespace {

QColor titleInk(const Theme &theme) {
    return theme.isDark() ? QColor::fromRgbF(0.90f, 0.91f, 0.93f) : QColor::fromRgbF(0.12f, 0.13f, 0.16f);
}

// A hair over the contrast asked for: the wash is drawn in 8-bit channels.
constexpr double kWashRoundingRoom = 0.04;

QColor mutedInk(const Theme &theme) {
    return theme.isDark() ? QColor::fromRgbF(1, 1, 1, 0.5f) : QColor::fromRgbF(0, 0, 0, 0.45f);
}

// The card's own plate over the sidebar, and the brain button's over that.
QColor cardPlate(const Theme &theme) {
    return theme.isDark() ? QColor::fromRgbF(1, 1, 1, 0.1f) : QColor::fromRgbF(1, 1, 1, 0.62f);
}
QColor brainPlate(const Theme &theme) {
    return theme.isDark() ? QColor::fromRgbF(1, 1, 1, 0.1f) : QColor::fromRgbF(1, 1, 1, 0.9f);
}

// Every colour a text on `plates` (laid in order on the card) stands on,
// wherever along the sidebar's gradients the card lies.
SidebarStyle::Grounds groundsUnder(const Theme &theme, std::initializer_list<QColor> plates) {
    SidebarStyle::Grounds grounds = SidebarStyle::grounds(theme);
    for (QColor &ground : grounds) {
        for (const QColor &plate : plates) {
            ground = shownOver(plate, ground);
        }
    }
    return grounds;
}

// The caption's muted ink, and the model's under the tool's name, as they
// read on their plates.
ReadableInk captionInk(const Theme &theme) {
    return readableInkOnEvery(mutedInk(theme), groundsUnder(theme, {cardPlate(theme)}));
}
// The run's pill: a black wash over the card, 42 % or as much deeper as the
// white pass needs to read on it wherever the card lies.
QColor runningWash(const Theme &theme) {
    const SidebarStyle::Grounds grounds = groundsUnder(theme, {cardPlate(theme)});
    for (int percent = 42; percent < 100; ++percent) {
        const QColor wash = QColor::fromRgbF(0, 0, 0, float(percent) / 100);
        if (std::all_of(grounds.begin(), grounds.end(), [&](const QColor &ground) {
                return contrastBetween(Qt::white, shownOver(wash, ground)) >= kReadableContrast + kWashRoundingRoom;
            })) {
            return wash;
        }
    }
    return Qt::black;
}

ReadableInk modelInk(const Theme &theme) {
    // Small, it aims for the small text's bar where an ink of its hue
    // reaches that on every ground, and for the body text's otherwise.
    const SidebarStyle::Grounds grounds = groundsUnder(theme, {cardPlate(theme), brainPlate(theme)});
    const QColor ink = withOpacity(titleInk(theme), 0.62);
    if (const std::optional<QColor> small = nearestReadableOnEvery(ink, grounds, kReadableSmallContrast)) {
        return {*small, std::nullopt};
    }
    return readableInkOnEvery(ink, grounds);
}

// A button drawn as a rounded plate with an optional edge; its content is a
// layout its owner sets, and the whole plate takes the click.
class PlateButton : public QAbstractButton {
public:
    PlateButton(const QColor &fill, const QColor &edge, qreal radius, QWidget *parent)
        : QAbstractButton(parent), fill_(fill), edge_(edge), radius_(radius) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

    void glow(const QColor &color, qreal radius) {
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(color);
        shadow->setBlurRadius(radius * 2);
        shadow->setOffset(0, 2);
        setGraphicsEffect(shadow);
    }

    void setColors(const QColor &fill, const QColor &edge, const std::optional<QColor> &glow = std::nullopt) {
        fill_ = fill;
        edge_ = edge;
        if (auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect()); shadow != nullptr && glow) {
            shadow->setColor(*glow);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        painter.fillPath(plate, fill_);
        if (edge_.isValid()) {
            painter.setPen(QPen(edge_, 1));
            painter.drawPath(plate);
        }
    }

private:
    QColor fill_;
    QColor edge_;
    qreal radius_;
};

QLabel *transparent(QLabel *label) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

QString AFKControl::brainTitle(SessionStore &store) {
    TerminalViewModel *active = store.active();
    if (active->brainAvailable()) {
        return active->brainProviderName();
    }
    // Its tool's check is still under way: not a tool to set up yet.
    if (AgentToolChecking::isChecking(store.detections(), active->workerProvider())) {
        return AgentToolChecking::checkingText({active->workerProvider()});
    }
    return QStringLiteral("Set up CLI");
}

QString AFKControl::runningText(int passCount) {
    return QStringLiteral("Supervising \u00B7 pass ") + QString::number(passCount);
}

AFKControl::AFKControl(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme), hubRefresh_(new CoalescedRefresh([this] { refresh(); }, this)),
      infoPopover_(new AnchoredPopover(
          AnchoredPopover::Side::below, [] {}, this)),
      pickerPopover_(new AnchoredPopover(
          AnchoredPopover::Side::below, [] {}, this)),
      intakePopover_(new AnchoredPopover(
          AnchoredPopover::Side::beside, [this] { store_.setAfkIntakeVisible(false); }, this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The card names the active session's brain, whose parts change
    // together: one refresh for them. What changes the card's state shows at
    // once.
    connect(&store_, &SessionStore::sessionsChanged, hubRefresh_, &CoalescedRefresh::request);
    connect(&store_, &SessionStore::sessionBrainChanged, this, [this](const QUuid &id) {
        if (id == store_.active()->id()) {
            hubRefresh_->request();
        }
    });
    connect(&store_.afk(), &AFKMode::changed, this, [this] {
        refresh();
        syncIntake();
    });
    connect(&store_, &SessionStore::providerChanged, this, &AFKControl::refresh);
    connect(&store_, &SessionStore::detectionsChanged, this, &AFKControl::refresh);
    connect(&store_, &SessionStore::activeIDChanged, this, &AFKControl::refresh);
    connect(&store_, &SessionStore::afkIntakeVisibleChanged, this, &AFKControl::syncIntake);
    build();
}

AFKControl::~AFKControl() {
    // The popovers are children; none reports its closing into a hub that
    // outlives this card only by chance.
    for (AnchoredPopover *popover : {infoPopover_, pickerPopover_, intakePopover_}) {
        popover->dismiss();
    }
}

void AFKControl::setTheme(const Theme &theme) {
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    // An open popover stays open: its card recolours itself, its panel here.
    for (AnchoredPopover *popover : {infoPopover_, pickerPopover_}) {
        popover->setPanel(theme_.color(ThemeColor::windowBackground), theme_.color(ThemeColor::separator));
    }
    inks_.repaint(theme_);
    update();
}

bool AFKControl::showBrainInfo() const {
    return infoPopover_->isVisible();
}

bool AFKControl::showBrainPicker() const {
    return pickerPopover_->isVisible();
}

AFKBrainPicker *AFKControl::brainPicker() const {
    return pickerPopover_->isVisible() ? qobject_cast<AFKBrainPicker *>(pickerPopover_->content()) : nullptr;
}

AFKBrainInfoCard *AFKControl::brainInfoCard() const {
    return infoPopover_->isVisible() ? qobject_cast<AFKBrainInfoCard *>(infoPopover_->content()) : nullptr;
}

AFKIntakeView *AFKControl::intake() const {
    return intakePopover_->isVisible() ? qobject_cast<AFKIntakeView *>(intakePopover_->content()) : nullptr;
}

void AFKControl::build() {
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    auto *body = new QWidget(this);
    auto *stack = new QVBoxLayout(body);
    // Room below the card for its shadow.
    stack->setContentsMargins(11, 11, 11, 11 + 3);
    stack->setSpacing(9);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    QFont caps = UIFont::system(8.5, QFont::Black);
    caps.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    QLabel *caption = WidgetColors::label(QStringLiteral("SUPERVISOR"), caps, QColor(), body);
    inks_.add(caption, theme_, [caption](const Theme &now) { WidgetColors::setReadableInk(caption, captionInk(now)); });
    header->addWidget(caption);
    header->addStretch(1);
    header->addSpacing(4);
    auto *info = new PlainSymbolButton(QStringLiteral("info.circle"), 10.5, QColor(),
                                       QStringLiteral("What is the brain?"), body);
    inks_.add(info, theme_,
              [info](const Theme &now) { info->setSymbol(info->symbol(), mutedInk(now), info->toolTip()); });
    info->setFocusPolicy(Qt::NoFocus);
    connect(info, &QAbstractButton::clicked, this, &AFKControl::toggleBrainInfo);
    infoButton_ = info;
    header->addWidget(info);
    stack->addLayout(header);

    auto *brain = new PlateButton(QColor(), QColor(), 10, body);
    inks_.add(brain, theme_, [brain](const Theme &now) {
        brain->setColors(brainPlate(now), withOpacity(now.color(ThemeColor::brand), 0.3));
    });
    brain->setToolTip(QStringLiteral("Choose which AI CLI drives the brain"));
    auto *brainRow = new QHBoxLayout(brain);
    brainRow->setContentsMargins(10, 8, 10, 8);
    brainRow->setSpacing(7);
    brainRow->addWidget(inks_.tinted(QStringLiteral("brain.fill"), 11, theme_, ThemeColor::brand, brain));
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    brainTitle_ = ElidingLabel::line(QString(), UIFont::system(11.5, QFont::DemiBold), QColor(), brain);
    inks_.add(brainTitle_, theme_,
              [label = brainTitle_](const Theme &now) { WidgetColors::setInk(label, titleInk(now)); });
    brainTitle_->setMinimumScale(0.85);
    transparent(brainTitle_);
    names->addWidget(brainTitle_);
    brainSubtitle_ = ElidingLabel::line(QString(), UIFont::system(9), QColor(), brain);
    inks_.add(brainSubtitle_, theme_,
              [label = brainSubtitle_](const Theme &now) { WidgetColors::setReadableInk(label, modelInk(now)); });
    transparent(brainSubtitle_);
    names->addWidget(brainSubtitle_);
    brainRow->addLayout(names, 1);
    brainRow->addSpacing(4);
    auto *chevron = new SymbolTile(QStringLiteral("chevron.down"), QColor(), 20, 6, 10, 0.12, brain);
    inks_.add(chevron, theme_, [chevron](const Theme &now) {
        chevron->setTint(now.color(ThemeColor::brand));
        chevron->setWashOpacity(now.isDark() ? 0.18 : 0.12);
    });
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    brainRow->addWidget(chevron);
    connect(brain, &QAbstractButton::clicked, this, &AFKControl::toggleBrainPicker);
    brainButton_ = brain;
    stack->addWidget(brain);

    auto *start = new PlateButton(QColor(), QColor(), 10, body);
    start->glow(QColor(), 6);
    inks_.add(start, theme_, [start](const Theme &now) {
        // The brand's hue, deep enough for the white title to read on.
        const QColor fill = nearestReadable(now.color(ThemeColor::brand), Qt::white);
        start->setColors(fill, QColor(), withOpacity(fill, 0.35));
    });
    start->setText(QStringLiteral("Supervise Terminals"));
    start->setToolTip(QStringLiteral("Put the brain in charge of your terminals"));
    auto *startRow = new QHBoxLayout(start);
    startRow->setContentsMargins(8, 9, 8, 9);
    startRow->setSpacing(6);
    startRow->addStretch(1);
    startRow->addWidget(new SymbolLabel(QStringLiteral("play.fill"), 9, Qt::white, start));
    startRow->addWidget(transparent(WidgetColors::label(QStringLiteral("Supervise Terminals"),
                                                        UIFont::system(11.5, QFont::DemiBold), Qt::white, start)));
    startRow->addStretch(1);
    connect(start, &QAbstractButton::clicked, this, [this] { store_.setAfkIntakeVisible(true); });
    startButton_ = start;
    stack->addWidget(start);

    auto *pill = new PlateButton(QColor(), QColor(), 10, body);
    inks_.add(pill, theme_, [pill](const Theme &now) { pill->setColors(runningWash(now), QColor()); });
    pill->setToolTip(QStringLiteral("Open the supervisor sheet"));
    auto *pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(10, 8, 10, 8);
    pillRow->setSpacing(7);
    vitals_ = new VitalsLine(true, Qt::white, pill);
    vitals_->setFixedSize(24, 11);
    pillRow->addWidget(vitals_);
    runningLabel_ = ElidingLabel::line(QString(), UIFont::system(11, QFont::DemiBold), Qt::white, pill);
    runningLabel_->setMinimumScale(0.85);
    transparent(runningLabel_);
    pillRow->addWidget(runningLabel_, 1);
    pillRow->addWidget(new SymbolLabel(QStringLiteral("chevron.up"), 8, QColor::fromRgbF(1, 1, 1, 0.7f), pill));
    // A second click leaves the sheet expanded.
    connect(pill, &QAbstractButton::clicked, this, [this] { store_.setSupervisorSheetExpanded(true); });
    runningPill_ = pill;
    stack->addWidget(pill);

    static_cast<QVBoxLayout *>(layout())->addWidget(body);
    body->show();
    body_ = body;
    drawnRunning_ = store_.afk().isRunning();
    refresh();
    update();
}

void AFKControl::refresh() {
    // The hub changes with every chunk of terminal output; only a change of
    // what the card shows may repaint it (and the sidebar under it).
    const bool running = store_.afk().isRunning();
    if (running != drawnRunning_) {
        drawnRunning_ = running;
        update();
    }
    startButton_->setHidden(running);
    runningPill_->setHidden(!running);
    runningLabel_->setFullText(runningText(store_.afk().passCount()));
    brainTitle_->setFullText(brainTitle(store_));
    const QString model = store_.provider().modelLabel;
    brainSubtitle_->setFullText(model);
    brainSubtitle_->setHidden(model.isEmpty());
}

void AFKControl::syncIntake() {
    // The intake hangs on the start button, which a run replaces: while a
    // run is on the flag opens nothing here.
    const bool wanted = store_.afkIntakeVisible() && !store_.afk().isRunning();
    if (wanted && !intakePopover_->isVisible()) {
        auto *view = new AFKIntakeView(store_, theme_);
        intakePopover_->setPanel(AFKIntakeView::panelColor(view->theme()), QColor());
        intakePopover_->open(view, startButton_->isVisible() ? startButton_ : nullptr, collapsedAnchor());
        // The intake is a form to type into: its text field has the keys
        // from the start.
        ModalKeyboard::giveKeyboardTo(view);
    } else if (!wanted && intakePopover_->isVisible()) {
        intakePopover_->dismiss();
    }
}

QPoint AFKControl::collapsedAnchor() const {
    // This card sits in the sidebar, which sits beside the stage in the
    // working area: the stage begins where the sidebar ends, at the working
    // area's leading edge while the sidebar is collapsed.
    const QWidget *sidebar = parentWidget();
    const QWidget *area = sidebar != nullptr ? sidebar->parentWidget() : nullptr;
    if (area == nullptr) {
        return window()->mapToGlobal(QPoint(12, 12));
    }
    const int stageLeft = sidebar->isVisible() ? std::max(0, sidebar->geometry().right() + 1) : 0;
    return area->mapToGlobal(QPoint(stageLeft + 12, ArcSidebar::kTitlebarInset));
}

void AFKControl::toggleBrainInfo() {
    if (infoPopover_->isVisible()) {
        infoPopover_->dismiss();
        return;
    }
    infoPopover_->setPanel(theme_.color(ThemeColor::windowBackground), theme_.color(ThemeColor::separator));
    infoPopover_->open(new AFKBrainInfoCard(store_, theme_), infoButton_);
}

void AFKControl::toggleBrainPicker() {
    if (pickerPopover_->isVisible()) {
        pickerPopover_->dismiss();
        return;
    }
    pickerPopover_->setPanel(theme_.color(ThemeColor::windowBackground), theme_.color(ThemeColor::separator));
    pickerPopover_->open(new AFKBrainPicker(store_, theme_, [this] { pickerPopover_->dismiss(); }), brainButton_);
}

void AFKControl::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -3.75);
    // A soft shadow: a few widening plates of falling strength below.
    const double shadowOpacity = theme_.isDark() ? 0.28 : 0.12;
    painter.setPen(Qt::NoPen);
    for (int ring = 3; ring >= 1; --ring) {
        QPainterPath shade;
        shade.addRoundedRect(card.adjusted(-ring * 0.5, 2 - ring * 0.5, ring * 0.5, 2 + ring), 14 + ring, 14 + ring);
        painter.fillPath(shade, QColor::fromRgbF(0, 0, 0, float(shadowOpacity / (ring + 2))));
    }
    QPainterPath plate;
    plate.addRoundedRect(card, 14, 14);
    painter.fillPath(plate, cardPlate(theme_));
    const bool running = drawnRunning_;
    const QColor edge = running ? withOpacity(theme_.color(ThemeColor::success), 0.55)
                                : QColor::fromRgbF(0, 0, 0, theme_.isDark() ? 0.25f : 0.08f);
    painter.setPen(QPen(edge, running ? 1.5 : 1));
    painter.drawPath(plate);
}

} // namespace korvane
