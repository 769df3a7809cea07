#pragma once

#include "Views/Theme.h"

#include <QString>
#include <QWidget>

class QLineEdit;
class QVariantAnimation;

namespace korvane {

// A one-line input of a sheet's form: a borderless line edit on a rounded
// plate whose edge turns to the brand colour, thicker, while the input has
// the keyboard focus. A secure field masks what is typed.
class SheetTextField : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 10;
    static constexpr int kPaddingH = 12;
    static constexpr int kPaddingV = 10;
    static constexpr qreal kFocusedBorder = 1.6;
    static constexpr qreal kBorder = 1;

    SheetTextField(const QString &placeholder, bool secure, const Theme &theme, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return edit_; }
    // Recoloured in place: what is typed and the keyboard stay.
    void setTheme(const Theme &theme);

    // The edge as drawn now: its colour and width.
    QColor borderColor() const;
    qreal borderWidth() const;

signals:
    // The input gained (true) or lost (false) the keyboard focus.
    void focusChanged(bool focused);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setFocused(bool focused);
    void paintEdit();

    Theme theme_;
    QLineEdit *edit_;
    bool focused_ = false;
    // How far the edge is from the resting look to the focused one: 0 to 1.
    qreal focusProgress_ = 0;
    QVariantAnimation *edgeMotion_;
};

} // namespace korvane
