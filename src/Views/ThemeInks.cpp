/*
 * Remembers, for each widget, a function that colours it from a theme, so a screen can change
 * scheme without being rebuilt. The helpers wrap one kind of colouring each and all pass through
 * add(), which paints at once and stores the function. restyle() later sets the palette and has
 * repaint() run the stored functions again.
 */
#include "Views/ThemeInks.h"

#include "Views/ColorOpacity.h"
#include "Views/HairlineDivider.h"
#include "Views/PlainSymbolButton.h"
#include "Views/SymbolLabel.h"
#include "Views/WidgetColors.h"

#include <QLabel>

#include <algorithm>

namespace korvane {

void ThemeInks::add(QWidget *widget, const Theme &theme, Paint paint) {
    // The widgets of rows built again and again leave no entries behind.
    std::erase_if(entries_, [](const Entry &entry) { return entry.widget.isNull(); });
    // Must run before the move below, which may leave `paint` empty.
    paint(theme);
    // An earlier entry for the same widget is not replaced: both run on repaint, in the order
    // added, so the later one has the last word.
    entries_.push_back({widget, std::move(paint)});
}

void ThemeInks::ink(QWidget *widget, const Theme &theme, ThemeColor role, qreal opacity) {
    // The raw pointer is held only for calls made while the widget lives: repaint() checks the
    // entry's QPointer first.
    add(widget, theme, [widget, role, opacity](const Theme &now) {
        WidgetColors::setInk(widget, withOpacity(now.color(role), opacity));
    });
}

void ThemeInks::tint(SymbolLabel *symbol, const Theme &theme, ThemeColor role, qreal opacity) {
    add(symbol, theme,
        [symbol, role, opacity](const Theme &now) { symbol->setTint(withOpacity(now.color(role), opacity)); });
}

void ThemeInks::line(HairlineDivider *divider, const Theme &theme, ThemeColor role, qreal opacity) {
    add(divider, theme,
        [divider, role, opacity](const Theme &now) { divider->setColor(withOpacity(now.color(role), opacity)); });
}

void ThemeInks::symbol(PlainSymbolButton *button, const Theme &theme, ThemeColor role) {
    // Symbol and tooltip are read when the paint runs, so changes made since the button was added
    // survive a recolouring.
    add(button, theme,
        [button, role](const Theme &now) { button->setSymbol(button->symbol(), now.color(role), button->toolTip()); });
}

SymbolLabel *ThemeInks::tinted(const QString &symbol, qreal pointSize, const Theme &theme, ThemeColor role,
                               QWidget *parent, qreal opacity) {
    // The invalid colour is only a start; tint() sets the real one before the label is returned.
    auto *made = new SymbolLabel(symbol, pointSize, QColor(), parent);
    tint(made, theme, role, opacity);
    return made;
}

void ThemeInks::keyCap(QLabel *label, const Theme &theme, ThemeColor role, int cornerRadius) {
    add(label, theme, [label, role, cornerRadius](const Theme &now) {
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; }")
                                 .arg(now.color(role).name(QColor::HexArgb),
                                      withOpacity(now.color(ThemeColor::primary), 0.08).name(QColor::HexArgb))
                                 .arg(cornerRadius));
    });
}

QLabel *ThemeInks::inked(const QString &text, const QFont &font, const Theme &theme, ThemeColor role, QWidget *parent) {
    QLabel *made = WidgetColors::label(text, font, QColor(), parent);
    ink(made, theme, role);
    return made;
}

void ThemeInks::repaint(const Theme &theme) {
    std::erase_if(entries_, [](const Entry &entry) { return entry.widget.isNull(); });
    // A paint may add widgets of its own; those are painted already.
    const std::vector<Entry> painting = entries_;
    for (const Entry &entry : painting) {
        // Checked for each entry, since an earlier paint in this loop may have deleted the widget.
        if (entry.widget) {
            entry.paint(theme);
        }
    }
}

bool ThemeInks::restyle(QWidget &screen, Theme &current, const Theme &theme) {
    if (theme == current) {
        return false;
    }
    // Set before the paints run, so one that reads the screen's current theme sees the new one.
    current = theme;
    screen.setPalette(theme.palette());
    repaint(theme);
    screen.update();
    return true;
}

} // namespace korvane
