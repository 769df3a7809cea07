#pragma once

#include <QProxyStyle>

namespace korvane {

// The application's own face for push buttons and pop-up pickers, over the
// toolkit's style: flat rounded plates instead of the stock bevels.
// - A push button is bordered: a faint fill of its text colour and a
//   hairline. One marked prominent (`WidgetColors::setProminent`) is filled
//   with its palette's button colour, the screen's call to action.
// - A pop-up picker (a combo box that is not editable) is a menu-style
//   picker: its choice and a pair of chevrons in its text colour on a
//   bordered plate, and a menu of the choices when opened. One given a tint
//   (`kTint`) draws its plate and chevrons in the tint and its choice in its
//   text colour.
// Colours are read from the palette at every paint, so both follow every
// change of appearance.
class ControlFaceStyle : public QProxyStyle {
    Q_OBJECT
public:
    // The property that marks a push button prominent.
    static constexpr const char *kProminent = "korvaneProminent";
    // The property, a colour, that tints a pop-up picker.
    static constexpr const char *kTint = "korvaneTint";

    explicit ControlFaceStyle(QStyle *base);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

} // namespace korvane
