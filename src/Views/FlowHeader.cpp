/*
 * Builds a page header as one row, with back button, symbol tile and a column of two texts, and
 * keeps the text colours in step with the palette. The constructor creates the children, wires the
 * back button to the given callback, lays out the row and ends with applyColors(). A later palette
 * change arrives in changeEvent(), which runs applyColors() again; the accent goes to the tile
 * once, at construction.
 */
#include "Views/FlowHeader.h"

#include "Services/SystemAppearance.h"
#include "Views/CircleSymbolButton.h"
#include "Views/SymbolTile.h"
#include "Views/Theme.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace korvane {

namespace {

CircleSymbolButton::Look backLook() {
    CircleSymbolButton::Look look;
    look.symbol = QStringLiteral("chevron.left");
    look.diameter = 28;
    look.symbolPointSize = 12;
    look.fill = ThemeColor::primary;
    look.fillOpacity = 0.06;
    look.ink = ThemeColor::secondaryLabel;
    return look;
}

} // namespace

FlowHeader::FlowHeader(const QString &icon, const QString &title, const QString &subtitle, const QColor &accent,
                       std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), back_(new CircleSymbolButton(backLook(), this)),
      iconBox_(new SymbolTile(icon, accent, 36, 10, 15, 0.15, this)),
      title_(WidgetColors::label(title, UIFont::system(16, QFont::Bold), QColor(), this)),
      subtitle_(WidgetColors::wrappingLabel(subtitle, UIFont::system(11), QColor(), this)) {
    setObjectName(QStringLiteral("flowHeader"));
    back_->setObjectName(QStringLiteral("flowBack"));
    back_->setToolTip(QStringLiteral("Back"));
    back_->setAccessibleName(QStringLiteral("Back"));
    iconBox_->setObjectName(QStringLiteral("flowIcon"));
    title_->setObjectName(QStringLiteral("flowTitle"));
    subtitle_->setObjectName(QStringLiteral("flowSubtitle"));
    // The callback moves into the connection and is kept there; an empty function makes the click
    // do nothing instead of throwing std::bad_function_call.
    connect(back_, &QAbstractButton::clicked, this, [onBack = std::move(onBack)] {
        if (onBack) {
            onBack();
        }
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(back_, 0, Qt::AlignTop);
    row->addWidget(iconBox_, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    // The texts take the width left over, so a long subtitle wraps instead
    // of pushing the row wider than its page.
    row->addLayout(texts, 1);
    // Both labels were created with an invalid colour, so their inks are set here, before the
    // header is first shown.
    applyColors();
}

void FlowHeader::applyColors() {
    // The scheme is read from the header's own palette at each call, so no stored copy can go
    // stale.
    const Theme theme(SystemAppearance::schemeOfPalette(palette()));
    WidgetColors::setInk(title_, theme.color(ThemeColor::label));
    WidgetColors::setInk(subtitle_, theme.color(ThemeColor::secondaryLabel));
}

void FlowHeader::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

} // namespace korvane
