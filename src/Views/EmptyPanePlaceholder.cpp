/*
 * Draws a dashed plate with a centred prompt and a button that reports the pane's index to a
 * callback. Colours follow the widget's palette: applyColors() sets those the child widgets hold,
 * while paintEvent() works out the plate's at each paint.
 */
#include "Views/EmptyPanePlaceholder.h"

#include "Services/SystemAppearance.h"
#include "Views/CapsuleButton.h"
#include "Views/ColorOpacity.h"
#include "Views/DashedPlate.h"
#include "Views/SystemFont.h"
#include "Views/Theme.h"
#include "Views/WidgetColors.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvane {

EmptyPanePlaceholder::EmptyPanePlaceholder(int paneIndex, std::function<void(int)> onNewTerminal, QWidget *parent)
    : QWidget(parent), paneIndex_(paneIndex) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->addStretch();
    prompt_ = new QLabel(QString::fromLatin1(kPrompt), this);
    prompt_->setFont(systemFont(11));
    column->addWidget(prompt_, 0, Qt::AlignHCenter);

    CapsuleButton::Look look;
    look.symbol = QStringLiteral("plus");
    look.text = QString::fromLatin1(kNewTerminal);
    newTerminal_ = new CapsuleButton(look, this);
    column->addWidget(newTerminal_, 0, Qt::AlignHCenter);
    column->addStretch();
    // Reads paneIndex_ at the time of the click, so an index changed through setPaneIndex() is the
    // one reported. The callback may be empty, and the click then does nothing.
    connect(newTerminal_, &QAbstractButton::clicked, this, [this, onNewTerminal = std::move(onNewTerminal)] {
        if (onNewTerminal) {
            onNewTerminal(paneIndex_);
        }
    });
    // Needs both child widgets, so it comes after they are made.
    applyColors();
}

void EmptyPanePlaceholder::applyColors() {
    const Theme theme(SystemAppearance::schemeOfPalette(palette()));
    WidgetColors::setInk(prompt_, theme.color(ThemeColor::tertiaryLabel));
    const QColor primary = theme.color(ThemeColor::primary);
    newTerminal_->setColors(primary, withOpacity(primary, 0.06), withOpacity(primary, 0.12));
}

// The label and the button keep the colours given to them, so a switch between light and dark has
// to set them again.
void EmptyPanePlaceholder::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

void EmptyPanePlaceholder::paintEvent(QPaintEvent *) {
    const Theme theme(SystemAppearance::schemeOfPalette(palette()));
    QPainter painter(this);
    DashedPlate::paint(painter, rect(), DashedPlate::fill(theme.scheme()),
                       withOpacity(theme.color(ThemeColor::secondaryLabel), 0.3));
}

} // namespace korvane
