#include "Views/WidgetColors.h"

#include "Views/ControlFaceStyle.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace korvane::WidgetColors {

void setInk(QWidget *widget, const QColor &color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void setFill(QWidget *widget, const QColor &color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void setReadableInk(QWidget *widget, const ReadableInk &readable) {
    setInk(widget, readable.ink);
    // The plate is a style sheet's rounded background, not the widget's own
    // fill: a filled widget counts as opaque, and moving one inside a
    // shadowed parent makes the toolkit copy pixels it does not have.
    static const char *const kPlated = "korvaneReadablePlate";
    if (readable.plate) {
        widget->setStyleSheet(QStringLiteral("%1 { color: %2; background: %3; border-radius: 4px; }")
                                  .arg(QString::fromLatin1(widget->metaObject()->className())
                                           .replace(QStringLiteral("::"), QStringLiteral("--")),
                                       readable.ink.name(QColor::HexArgb), readable.plate->name(QColor::HexArgb)));
        widget->setProperty(kPlated, true);
    } else if (widget->property(kPlated).toBool()) {
        widget->setStyleSheet(QString());
        widget->setProperty(kPlated, false);
    }
}

void setProminent(QWidget *button, const QColor &tint) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, tint);
    palette.setColor(QPalette::ButtonText, Qt::white);
    button->setPalette(palette);
    button->setProperty(ControlFaceStyle::kProminent, true);
}

void setFieldColors(QWidget *field, const QColor &background, const QColor &text) {
    field->setStyleSheet(QStringLiteral("%1 { background: %2; color: %3; }")
                             .arg(QString::fromLatin1(field->metaObject()->className()),
                                  background.name(QColor::HexArgb), text.name(QColor::HexArgb)));
}

void setClearField(QWidget *field, const QColor &text, const std::optional<QColor> &placeholder) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, text);
    if (placeholder) {
        palette.setColor(QPalette::PlaceholderText, *placeholder);
    }
    field->setPalette(palette);
    setFieldColors(field, Qt::transparent, text);
}

QLabel *label(const QString &text, const QFont &font, const QColor &ink, QWidget *parent) {
    auto *result = new QLabel(parent);
    // Whatever a label shows, it shows as text: much of it comes from
    // programs, shells and models, and must never be read as markup.
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    result->setFont(font);
    setInk(result, ink);
    return result;
}

QLabel *wrappingLabel(const QString &text, const QFont &font, const QColor &ink, QWidget *parent) {
    QLabel *result = label(text, font, ink, parent);
    result->setWordWrap(true);
    return result;
}

} // namespace korvane::WidgetColors
