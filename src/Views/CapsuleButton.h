#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace korvane {

// A plain button drawn as a symbol and a label on a capsule: the buttons of
// the stage's placeholders.
class CapsuleButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QString symbol;
        QString text;
        double pointSize = 11;
        QFont::Weight weight = QFont::Medium;
        double spacing = 5; // between symbol and text
        double padX = 12;
        double padY = 6;
        QColor ink;
        QColor fill;
        std::optional<QColor> stroke; // a 1-point edge inside the capsule
    };

    explicit CapsuleButton(Look look, QWidget *parent = nullptr);

    // Colours change with the scheme; sizes and texts stay.
    void setColors(QColor ink, QColor fill, std::optional<QColor> stroke);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;

    Look look_;
};

} // namespace korvane
