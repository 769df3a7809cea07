/*
 * Builds and runs the card that offers to install a missing toolchain. The constructor makes the
 * lasting parts: the shadow, the outer layout, the pulse animation and the link to the store.
 * `build` makes the parts that depend on the setup, all under one `content_` widget, so a new
 * setup from the store swaps that widget for a fresh one. The buttons call the store directly; the
 * card neither runs the command nor hides itself. The animation belongs to the card, outlives each
 * rebuild and drives whichever icon is current.
 */
#include "Views/ToolingSetupView.h"

#include "Models/SessionStore.h"
#include "Views/ColorOpacity.h"
#include "Views/IconRegistry.h"
#include "Views/MaterialPanel.h"
#include "Views/Pasteboard.h"
#include "Views/PlainTextButton.h"
#include "Views/PlainToolTip.h"
#include "Views/RoundedPlate.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QAction>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace korvane {

namespace {

constexpr qreal kSetupCornerRadius = 20;
// One way only: a full breath, out and back, takes 2400 ms.
constexpr int kPulseMs = 1200;
// Also the icon's scale before the first animation step, so the pulse begins without a jump.
constexpr qreal kSetupPulseLow = 0.96;
constexpr qreal kPulseHigh = 1.12;

QColor accent() {
    return QColor::fromRgbF(0.2f, 0.62f, 0.42f);
}

} // namespace

// The kind's symbol on a pale accent circle that breathes.
class ToolingSetupView::PulseIcon : public QWidget {
public:
    PulseIcon(const QString &symbol, QWidget *parent) : QWidget(parent), symbol_(symbol) {
        // Room for the circle at its largest.
        const int edge = static_cast<int>(std::ceil(kDiameter * kPulseHigh));
        setFixedSize(edge, edge);
    }

    void setScale(qreal scale) {
        scale_ = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        const qreal radius = kDiameter / 2 * scale_;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent(), 0.12));
        painter.drawEllipse(centre, radius, radius);
        // The glyph's size does not depend on `scale_`: only the circle breathes, and the symbol
        // stays still at the centre. The device pixel ratio goes along with the logical size so
        // that the symbol can be sharp on dense screens.
        const int glyph = SymbolLabel::pixelSize(24);
        const QPixmap pixmap = IconRegistry::pixmap(symbol_, QSize(glyph, glyph), accent(), devicePixelRatioF());
        painter.drawPixmap(QPointF(centre.x() - glyph / 2.0, centre.y() - glyph / 2.0), pixmap);
    }

private:
    static constexpr qreal kDiameter = 60;
    QString symbol_;
    qreal scale_ = kSetupPulseLow;
};

// The install command on one line, shortened in the middle when too long;
// "Copy" in its context menu copies all of it.
class ToolingSetupView::CommandLine : public QLabel {
public:
    CommandLine(const QString &command, QWidget *parent) : QLabel(parent), command_(command) {
        setObjectName(QStringLiteral("installCommand"));
        setFont(UIFont::monospaced(11));
        setToolTip(plainToolTip(command));
        // The shown text depends on the label's width, so the width must not depend on the text.
        // Ignoring the size hint breaks that circle and lets the layout make the label narrower
        // than its command.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setContextMenuPolicy(Qt::ActionsContextMenu);
        auto *copy = new QAction(QStringLiteral("Copy"), this);
        // Copies the kept command, not the label's text, which may have lost its middle.
        connect(copy, &QAction::triggered, this, [this] { putOnPasteboard(command_); });
        addAction(copy);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // Cuts from `command_` each time, never from the text already shown, so a label that grows
    // wider gets its missing characters back.
    void elide() { setText(fontMetrics().elidedText(command_, Qt::ElideMiddle, std::max(0, width()))); }

    QString command_;
};

ToolingSetupView::ToolingSetupView(SessionStore &store, const ToolingSetup &setup, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), setup_(setup), theme_(theme), pulse_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("toolingSetupCard"));
    setFixedWidth(kWidth);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.25f));
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 8);
    setGraphicsEffect(shadow);
    // This layout holds only `content_`. It has to exist before `build` runs, because `build` adds
    // the content through `layout()`.
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    build();

    pulse_->setStartValue(kSetupPulseLow);
    pulse_->setEndValue(kPulseHigh);
    pulse_->setDuration(kPulseMs);
    pulse_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // Looks up `icon_` at each step instead of holding on to one icon, since a rebuild deletes
        // the old icon while the animation goes on.
        if (icon_) {
            icon_->setScale(value.toReal());
        }
    });
    // Out and back again, for as long as the card is shown.
    connect(pulse_, &QVariantAnimation::finished, this, [this] {
        // The direction is turned before the restart: a backward run starts from the end value,
        // 1.12, where the forward run stopped, so the circle does not jump.
        pulse_->setDirection(pulse_->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                : QAbstractAnimation::Forward);
        pulse_->start();
    });
    // A newer presentation takes this card's place with its own texts.
    connect(&store_, &SessionStore::toolingSetupChanged, this, [this] {
        // With no setup in the store, or the same one, the card stays as it is. Only a different
        // setup is worth a rebuild.
        if (store_.toolingSetup() && *store_.toolingSetup() != setup_) {
            setup_ = *store_.toolingSetup();
            build();
        }
    });
}

// Deleting `content_` takes the old labels, buttons, connections and Return action with it, as
// they are all its descendants. On the first call it is null and the delete does nothing. Anything
// new added here should have `owner` above it, not the card, or it would survive the next rebuild.
void ToolingSetupView::build() {
    delete content_;
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    // Only the installable card makes these two, so they are cleared first; otherwise a change to
    // a setup without a command would leave them pointing at deleted widgets. `icon_` and `skip_`
    // are set anew on every build.
    command_ = nullptr;
    install_ = nullptr;
    const ToolingSetup &setup = setup_;
    const Theme &theme = theme_;
    QWidget *const owner = content_;
    icon_ = new PulseIcon(symbol(setup.kind), owner);
    const QColor secondary = theme.color(ThemeColor::secondaryLabel);
    const QColor primary = theme.color(ThemeColor::primary);
    auto *stack = new QVBoxLayout(owner);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(18);
    stack->addWidget(icon_, 0, Qt::AlignHCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(
        WidgetColors::label(QStringLiteral("Launch on device"), UIFont::system(17, QFont::Bold), primary, owner), 0,
        Qt::AlignHCenter);
    QLabel *reason = WidgetColors::label(setup.reason, UIFont::system(12), secondary, owner);
    reason->setObjectName(QStringLiteral("reason"));
    reason->setWordWrap(true);
    reason->setAlignment(Qt::AlignHCenter);
    // The content is 460 - 2 * 28 = 404 wide, so a long reason wraps a little short of the
    // margins.
    reason->setMaximumWidth(380);
    texts->addWidget(reason, 0, Qt::AlignHCenter);
    stack->addLayout(texts);

    // An empty command is the one sign that nothing can be installed here. It decides between the
    // command box and the note, and whether the install button, the Return key and the closing
    // line exist.
    const bool installable = !setup.installCommand.isEmpty();
    if (installable) {
        auto *box = new RoundedPlate(withOpacity(primary, 0.05), 8, owner);
        box->setStroke(withOpacity(primary, 0.08));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        row->addWidget(new SymbolLabel(QStringLiteral("terminal"), 11, secondary, box));
        command_ = new CommandLine(setup.installCommand, box);
        WidgetColors::setInk(command_, primary);
        // The stretch gives the command all the width the terminal symbol leaves; its ignored size
        // hint asks for none.
        row->addWidget(command_, 1);
        stack->addWidget(box);
    } else {
        QLabel *macOnly = WidgetColors::label(QStringLiteral("iOS Simulators need macOS."),
                                              UIFont::system(12, QFont::Medium), primary, owner);
        macOnly->setObjectName(QStringLiteral("unavailableNote"));
        stack->addWidget(macOnly, 0, Qt::AlignHCenter);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    skip_ = new PlainTextButton({{QStringLiteral("Skip"), UIFont::system(12, QFont::Medium), secondary}}, owner);
    skip_->setObjectName(QStringLiteral("skipButton"));
    connect(skip_, &QAbstractButton::clicked, &store_, &SessionStore::skipToolingSetup);
    buttons->addWidget(skip_);
    // Keeps Skip at the left edge and pushes the install button, if there is one, to the right.
    buttons->addStretch(1);
    if (installable) {
        auto *install = new QPushButton(installLabel(setup.kind), owner);
        install->setObjectName(QStringLiteral("installButton"));
        install->setFont(UIFont::system(12.5, QFont::DemiBold));
        install->setCursor(Qt::PointingHandCursor);
        install->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                              " border-radius: 9px; padding: 8px 16px; }")
                                   .arg(accent().name()));
        connect(install, &QAbstractButton::clicked, &store_, &SessionStore::installToolingInTerminal);
        // Return presses the install button wherever the keys are: the card
        // lies over the whole window.
        auto *returnKey = new QAction(owner);
        returnKey->setShortcut(QKeySequence(Qt::Key_Return));
        returnKey->setShortcutContext(Qt::WindowShortcut);
        // Goes through the button's own `click`, so Return and the mouse share one path and a
        // disabled button ignores both.
        connect(returnKey, &QAction::triggered, install, &QAbstractButton::click);
        // The action belongs to the content, so a rebuild removes it. Two live actions with the
        // same window shortcut would be ambiguous, and Qt would trigger neither.
        owner->addAction(returnKey);
        install_ = install;
        buttons->addWidget(install);
    }
    stack->addLayout(buttons);
    if (installable) {
        stack->addWidget(
            WidgetColors::label(QStringLiteral("Runs in a terminal you can watch, then launches your app."),
                                UIFont::system(10), secondary, owner));
    }
}

ToolingSetupView::~ToolingSetupView() = default;

void ToolingSetupView::setTheme(const Theme &theme) {
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    update();
}

// Any kind other than the iOS Simulator is named as Android here, and `symbol` splits the same
// way; a new kind needs its own case in both.
QString ToolingSetupView::installLabel(ToolingSetup::Kind kind) {
    return QStringLiteral("Install ") + (kind == ToolingSetup::Kind::iosSimulator
                                             ? QStringLiteral("iOS Simulator tools")
                                             : QStringLiteral("Android SDK"));
}

QString ToolingSetupView::symbol(ToolingSetup::Kind kind) {
    return kind == ToolingSetup::Kind::iosSimulator ? QStringLiteral("iphone") : QStringLiteral("candybarphone");
}

void ToolingSetupView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The pulse begins with the first show, not at construction. A later show that finds it
    // running leaves it at its present point.
    if (pulse_->state() != QAbstractAnimation::Running) {
        pulse_->start();
    }
}

void ToolingSetupView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in from the edge, so the 1-pixel outline covers whole pixels and is not cut off
    // by the widget's bounds.
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintMaterialPanel(painter, plate, kSetupCornerRadius, theme_, 0);
    painter.setPen(QPen(withOpacity(accent(), 0.25), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(plate, kSetupCornerRadius, kSetupCornerRadius);
}

} // namespace korvane
