#pragma once

#include "Views/ReadableColour.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace korvane {

// Colouring stock widgets through their palette, the way the card's views
// draw text and plain backgrounds.
namespace WidgetColors {

// The colour of the widget's text (labels, fields and buttons).
void setInk(QWidget *widget, const QColor &color);
// A plain background filled behind the widget.
void setFill(QWidget *widget, const QColor &color);
// The ink of a text that reads on every ground it may lie on, over the plate
// it needs where no ink of its hue does (and on no plate of its own where one
// does).
void setReadableInk(QWidget *widget, const ReadableInk &readable);
// A push button filled with `tint` and titled in white: the one button of a
// screen that leads on.
void setProminent(QWidget *button, const QColor &tint);
// A field's background and text. Under the application's style sheet a
// field keeps the background of the palette it was first drawn with, so
// these go in a style sheet of the field's own, which each change redraws.
void setFieldColors(QWidget *field, const QColor &background, const QColor &text);
// A field drawn on what is behind it: no background of its own, its text
// (and, when given, its placeholder) in these colours. Called again for
// another appearance, it recolours the field in place.
void setClearField(QWidget *field, const QColor &text, const std::optional<QColor> &placeholder = std::nullopt);
// A label with its text, font and ink.
QLabel *label(const QString &text, const QFont &font, const QColor &ink, QWidget *parent);
// The same, wrapping onto as many lines as it needs.
QLabel *wrappingLabel(const QString &text, const QFont &font, const QColor &ink, QWidget *parent);

} // namespace WidgetColors

} // namespace korvane
