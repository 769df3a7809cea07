#pragma once

#include "Models/AppMode.h"
#include "Models/TerminalViewModel.h"

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace korvane {

// The small icon at the head of a session row: an orange dot that breathes
// while the session works towards a goal, otherwise the symbol of what the
// session's card shows.
class TabActivityIcon : public QWidget {
    Q_OBJECT
public:
    using TabActivity = TerminalViewModel::TabActivity;

    explicit TabActivityIcon(QWidget *parent = nullptr);

    void setState(TabActivity activity, AppMode mode);
    // The ink of the mode symbol (the row's text colour) and of the dot.
    void setColors(const QColor &symbol, const QColor &dot);

    bool showsPulse() const;
    // The symbol drawn when no dot is; empty while the dot shows.
    QString symbol() const;
    static QString modeSymbol(AppMode mode);

    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void syncPulse();

    TabActivity activity_;
    AppMode mode_ = AppMode::infinity;
    QColor symbolColor_ = Qt::black;
    QColor dotColor_ = QColor(255, 149, 0);
    QVariantAnimation *pulse_;
};

} // namespace korvane
