#pragma once

#include "Services/ColorScheme.h"
#include "Views/Themed.h"

#include <QAbstractButton>

namespace korvane {

// The small button at the trailing edge of a card's context row that
// switches between the live terminal and the notebook.
class NotebookToggle : public QAbstractButton, public Themed {
    Q_OBJECT
public:
    explicit NotebookToggle(ColorScheme scheme, QWidget *parent = nullptr);

    void setNotebookMode(bool on);
    bool notebookMode() const { return m_notebookMode; }
    void setColorScheme(ColorScheme scheme);
    void setTheme(const Theme &theme) override { setColorScheme(theme.scheme()); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColorScheme m_scheme;
    bool m_notebookMode = false;
};

} // namespace korvane
