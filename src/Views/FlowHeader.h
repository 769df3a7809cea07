#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace korvane {

class SymbolTile;

// The header row of a home sub-page: a round back button, the page's symbol
// on a box washed in the accent, its title and a subtitle that wraps. The
// texts follow the colour scheme of the palette the row is given.
class FlowHeader : public QWidget {
    Q_OBJECT
public:
    FlowHeader(const QString &icon, const QString &title, const QString &subtitle, const QColor &accent,
               std::function<void()> onBack, QWidget *parent = nullptr);

    QAbstractButton *backButton() const { return back_; }
    SymbolTile *iconBox() const { return iconBox_; }
    QLabel *titleLabel() const { return title_; }
    QLabel *subtitleLabel() const { return subtitle_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    QAbstractButton *back_;
    SymbolTile *iconBox_;
    QLabel *title_;
    QLabel *subtitle_;
};

} // namespace korvane
