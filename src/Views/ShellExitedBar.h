#pragma once

#include "Services/ColorScheme.h"
#include "Views/Themed.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace korvane {

// The bar at the bottom of a card whose shell has ended, offering a new
// shell in the same session and view.
class ShellExitedBar : public QWidget, public Themed {
    Q_OBJECT
public:
    explicit ShellExitedBar(ColorScheme scheme, QWidget *parent = nullptr);

    QPushButton *restartButton() const { return m_restart; }
    void setColorScheme(ColorScheme scheme);
    void setTheme(const Theme &theme) override { setColorScheme(theme.scheme()); }

signals:
    void restartRequested();

private:
    QPushButton *m_restart;
    QLabel *m_label;
};

} // namespace korvane
