/*
 * Draws the faces of push buttons and non-editable combo boxes as flat rounded plates and hands
 * other drawing to the base style. Both kinds of control end in drawPlate, which derives fill and
 * outline from two palette colours and the option's state flags. A combo box adds a pair of
 * chevrons where the base style places its arrow. Nothing is cached between paints.
 */
#include "Views/ControlFaceStyle.h"

#include "Views/ColorOpacity.h"
#include "Views/ReadableColour.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QWidget>

namespace korvane {

namespace {

constexpr qreal kCornerRadius = 5;
constexpr qreal kChevronHalfWidth = 3;
constexpr qreal kChevronHeight = 2.5;

// A bordered plate, or one filled with the palette's button colour.
void drawPlate(const QStyleOption &option, bool prominent, QPainter &painter) {
    const QPalette &colors = option.palette;
    // The Active group is read even for a disabled or inactive control, so the palette's Disabled
    // colours have no effect here; disabled faces are faded below instead. Code that tints a plate
    // must therefore write to the Active group.
    const QColor ink = colors.color(QPalette::Active, QPalette::ButtonText);
    const QColor tint = colors.color(QPalette::Active, QPalette::Button);
    const bool enabled = (option.state & QStyle::State_Enabled) != 0;
    // A checked button (State_On) looks the same as one held down, and this look wins over hover.
    const bool pressed = (option.state & (QStyle::State_Sunken | QStyle::State_On)) != 0;
    const bool hovered = enabled && (option.state & QStyle::State_MouseOver) != 0;

    // A prominent face is the tint's nearest shade its title reads on.
    const QColor face = prominent ? nearestReadable(tint, shownOver(ink, tint)) : tint;
    QColor fill = prominent ? face : withOpacity(ink, 0.10);
    if (pressed) {
        // darker(115) divides the colour's brightness by 1.15, and lighter(108) multiplies it by
        // 1.08.
        fill = prominent ? face.darker(115) : withOpacity(ink, 0.18);
    } else if (hovered) {
        fill = prominent ? face.lighter(108) : withOpacity(ink, 0.14);
    }
    // Applied after the pressed and hover choices, so a checked button that is disabled keeps its
    // pressed shade, faded.
    if (!enabled) {
        fill = withOpacity(fill, 0.5);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(prominent ? QPen(Qt::NoPen) : QPen(withOpacity(ink, enabled ? 0.12 : 0.06), 1));
    painter.setBrush(fill);
    // The half-pixel inset puts the 1-wide outline on pixel centres, so it stays sharp and inside
    // the option's rectangle.
    painter.drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.restore();
}

// An up and a down chevron, one over the other, centred in `area`.
void drawChevronPair(const QRectF &area, const QColor &ink, QPainter &painter) {
    // Relative to the centre, the upper chevron runs from y -1.5 to its tip at -4 and the lower
    // one from 1.5 to 4: a glyph 6 wide and 8 high with a gap of 3.
    const QPointF centre = area.center();
    QPainterPath path;
    path.moveTo(centre + QPointF(-kChevronHalfWidth, -1.5));
    path.lineTo(centre + QPointF(0, -1.5 - kChevronHeight));
    path.lineTo(centre + QPointF(kChevronHalfWidth, -1.5));
    path.moveTo(centre + QPointF(-kChevronHalfWidth, 1.5));
    path.lineTo(centre + QPointF(0, 1.5 + kChevronHeight));
    path.lineTo(centre + QPointF(kChevronHalfWidth, 1.5));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

} // namespace

// QProxyStyle takes ownership of the base style.
ControlFaceStyle::ControlFaceStyle(QStyle *base) : QProxyStyle(base) {}

void ControlFaceStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                     const QWidget *widget) const {
    switch (element) {
    case PE_PanelButtonCommand:
        // A style may be asked to draw without a widget; the plate is then bordered, as there is
        // no property to read.
        drawPlate(*option, widget != nullptr && widget->property(kProminent).toBool(), *painter);
        return;
    case PE_FrameDefaultButton:
        // The default button is the one Return presses; its face is its
        // own kind's, bordered or prominent.
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void ControlFaceStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                          const QWidget *widget) const {
    const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
    if (control != CC_ComboBox || combo == nullptr || combo->editable) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The option is const and the tint is meant for the plate and chevrons only, so it goes into a
    // copy. The caller's option, and with it the colour of the choice's text, stays unchanged.
    QStyleOptionComboBox face = *combo;
    if (const QVariant tint = widget != nullptr ? widget->property(kTint) : QVariant(); tint.isValid()) {
        face.palette.setColor(QPalette::Active, QPalette::ButtonText, tint.value<QColor>());
    }
    drawPlate(face, false, *painter);
    const QRect arrow = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
    QColor ink = face.palette.color(QPalette::Active, QPalette::ButtonText);
    if ((combo->state & State_Enabled) == 0) {
        ink = withOpacity(ink, 0.5);
    }
    drawChevronPair(arrow, ink, *painter);
}

int ControlFaceStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                QStyleHintReturn *returnData) const {
    // A picker opens a menu of its choices, the current one checked.
    if (hint == SH_ComboBox_Popup) {
        // Any non-zero answer makes the combo box open its list as a menu-style popup.
        return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace korvane
