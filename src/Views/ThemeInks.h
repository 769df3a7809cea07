#pragma once

#include "Views/Theme.h"

#include <QPointer>

#include <functional>
#include <vector>

class QFont;
class QLabel;
class QString;
class QWidget;

namespace korvane {

class HairlineDivider;
class PlainSymbolButton;
class SymbolLabel;

// The colours a screen's widgets take from its theme, each kept with the
// widget it colours. A change of appearance recolours those widgets in
// place: they stay, and with them what is typed in a field, where a list is
// scrolled, what is selected and which widget holds the keyboard.
class ThemeInks {
public:
    using Paint = std::function<void(const Theme &)>;

    // Paints `widget` for `theme` now, and again on every later `repaint`
    // while the widget lives.
    void add(QWidget *widget, const Theme &theme, Paint paint);
    // The common cases: a widget's text, a symbol's tint, a divider's line
    // and a symbol button's tint, each a role of the theme at an opacity.
    void ink(QWidget *widget, const Theme &theme, ThemeColor role, qreal opacity = 1);
    void tint(SymbolLabel *symbol, const Theme &theme, ThemeColor role, qreal opacity = 1);
    void line(HairlineDivider *divider, const Theme &theme, ThemeColor role, qreal opacity = 1);
    // A key's name on a faint rounded cap, in the role's ink. The sheet that
    // draws the cap names the ink too: a label restyled by a sheet keeps the
    // text colour it was first polished with.
    void keyCap(QLabel *label, const Theme &theme, ThemeColor role, int cornerRadius);
    void symbol(PlainSymbolButton *button, const Theme &theme, ThemeColor role);

    // A symbol and a label made with their colour kept.
    SymbolLabel *tinted(const QString &symbol, qreal pointSize, const Theme &theme, ThemeColor role, QWidget *parent,
                        qreal opacity = 1);
    QLabel *inked(const QString &text, const QFont &font, const Theme &theme, ThemeColor role, QWidget *parent);

    // Every widget still alive in the colours of `theme`.
    void repaint(const Theme &theme);
    // Moves `screen`, drawn in `current`, to `theme`: the palette its stock
    // widgets draw with and every colour kept here, then a repaint. False,
    // with nothing done, when `theme` is the one it has.
    bool restyle(QWidget &screen, Theme &current, const Theme &theme);

private:
    struct Entry {
        QPointer<QWidget> widget;
        Paint paint;
    };
    std::vector<Entry> entries_;
};

} // namespace korvane
