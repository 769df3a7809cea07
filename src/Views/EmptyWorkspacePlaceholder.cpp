/*
 * Fills an empty workspace with a dashed plate, a symbol, two lines of text and buttons that run
 * the callbacks given to the constructor. The scheme is read from the widget's palette, once in
 * applyColors() for the child widgets and again in paintEvent() for the plate, so a palette change
 * recolours everything without outside help.
 */
#include "Views/EmptyWorkspacePlaceholder.h"

#include "Models/BuiltScreens.h"
#include "Services/SystemAppearance.h"
#include "Views/CapsuleButton.h"
#include "Views/CardColors.h"
#include "Views/ColorOpacity.h"
#include "Views/DashedPlate.h"
#include "Views/IconRegistry.h"
#include "Views/SystemFont.h"
#include "Views/Theme.h"
#include "Views/WidgetColors.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvane {

namespace {

// Shared by both buttons so that their size and padding stay equal; the colours are set apart, in
// applyColors().
CapsuleButton::Look capsule(const char *symbol, const char *text) {
    CapsuleButton::Look look;
    look.symbol = QString::fromLatin1(symbol);
    look.text = QString::fromLatin1(text);
    look.pointSize = 12;
    look.weight = QFont::DemiBold;
    look.spacing = 6;
    look.padX = 14;
    look.padY = 8;
    return look;
}

} // namespace

EmptyWorkspacePlaceholder::EmptyWorkspacePlaceholder(std::function<void()> onNewTerminal,
                                                     std::function<void()> onWorkspaces, QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->addStretch();

    symbol_ = new QLabel(this);
    column->addWidget(symbol_, 0, Qt::AlignHCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_ = new QLabel(QString::fromLatin1(kTitle), this);
    title_->setFont(systemFont(13.5, QFont::DemiBold));
    subtitle_ = new QLabel(QString::fromLatin1(kSubtitle), this);
    subtitle_->setFont(systemFont(11.5, QFont::Normal));
    texts->addWidget(title_, 0, Qt::AlignHCenter);
    texts->addWidget(subtitle_, 0, Qt::AlignHCenter);
    column->addLayout(texts);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // With the stretch at the other end this centres the buttons, also when the second is hidden
    // and the first stands alone.
    buttons->addStretch();
    newTerminal_ = new CapsuleButton(capsule("plus", "New terminal"), this);
    workspaces_ = new CapsuleButton(capsule("square.grid.2x2", "Workspaces"), this);
    buttons->addWidget(newTerminal_);
    buttons->addWidget(workspaces_);
    // The button is made in either case, so applyColors() and the click connection need no null
    // check; it is merely hidden where the build has no such screen.
    workspaces_->setVisible(BuiltScreens::contains(AppScreen::workspaces));
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch();

    // Either callback may be empty, in which case its button does nothing.
    connect(newTerminal_, &QAbstractButton::clicked, this, [onNewTerminal = std::move(onNewTerminal)] {
        if (onNewTerminal) {
            onNewTerminal();
        }
    });
    connect(workspaces_, &QAbstractButton::clicked, this, [onWorkspaces = std::move(onWorkspaces)] {
        if (onWorkspaces) {
            onWorkspaces();
        }
    });
    applyColors();
}

void EmptyWorkspacePlaceholder::applyColors() {
    const ColorScheme scheme = SystemAppearance::schemeOfPalette(palette());
    const bool dark = scheme == ColorScheme::dark;
    const QColor ink = CardColors::primaryText(scheme);
    // The ink is baked into the pixmap, so it has to be rendered again for a new palette and can't
    // just be tinted. The device pixel ratio is passed along so that the 34 x 34 symbol can be
    // drawn for the screen's density.
    symbol_->setPixmap(
        IconRegistry::pixmap(QStringLiteral("terminal"), QSize(34, 34), withOpacity(ink, 0.4), devicePixelRatioF()));
    WidgetColors::setInk(title_, withOpacity(ink, 0.62));
    WidgetColors::setInk(subtitle_, withOpacity(ink, 0.4));
    // White ink on a coral fill in both schemes, with just the shade of the fill changing, and no
    // third colour.
    newTerminal_->setColors(
        Qt::white, dark ? QColor::fromRgbF(0.96f, 0.55f, 0.42f) : QColor::fromRgbF(0.93f, 0.43f, 0.35f), std::nullopt);
    // The overlay turns with the scheme, white at 5.5% on dark and black at 3.5% on light, so the
    // button stands out slightly from either plate.
    workspaces_->setColors(ink, dark ? withOpacity(Qt::white, 0.055) : withOpacity(Qt::black, 0.035),
                           dark ? withOpacity(Qt::white, 0.1) : withOpacity(Qt::black, 0.09));
    update();
}

void EmptyWorkspacePlaceholder::changeEvent(QEvent *event) {
    // Reacts to the palette alone; other changes go straight to QWidget.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

void EmptyWorkspacePlaceholder::paintEvent(QPaintEvent *) {
    const ColorScheme scheme = SystemAppearance::schemeOfPalette(palette());
    QPainter painter(this);
    DashedPlate::paint(painter, rect(), DashedPlate::fill(scheme),
                       scheme == ColorScheme::dark ? withOpacity(Qt::white, 0.1) : withOpacity(Qt::black, 0.09));
}

} // namespace korvane
