/*
 * Paints a square icon button that reflects a mode flag but does not flip it: a click just emits
 * the inherited signal, and the mode changes when setNotebookMode() is called. Both setters store
 * their value and request a repaint, and paintEvent() derives fill, ink and symbol from the two
 * stored values.
 */
#include "Views/NotebookToggle.h"

#include "Views/CardColors.h"
#include "Views/ColorOpacity.h"
#include "Views/IconRegistry.h"
#include "Views/SymbolLabel.h"
#include "Views/Theme.h"

#include <QPainter>

namespace korvane {

namespace {

constexpr int kTogglePadding = 5;
constexpr qreal kToggleSymbolSize = 11;

} // namespace

NotebookToggle::NotebookToggle(ColorScheme scheme, QWidget *parent) : QAbstractButton(parent), m_scheme(scheme) {
    setObjectName(QStringLiteral("notebookToggle"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setNotebookMode(false);
    setToolTip(QStringLiteral("Notebook view: collapse commands into cells"));
}

void NotebookToggle::setNotebookMode(bool on) {
    m_notebookMode = on;
    setToolTip(on ? QStringLiteral("Back to the live terminal")
                  : QStringLiteral("Notebook view: collapse commands into cells"));
    update();
}

void NotebookToggle::setColorScheme(ColorScheme scheme) {
    m_scheme = scheme;
    update();
}

QSize NotebookToggle::sizeHint() const {
    // paintEvent() centres a symbol of the same pixelSize(), so at this size it has 5 pixels of
    // padding on each side.
    const int edge = SymbolLabel::pixelSize(kToggleSymbolSize) + 2 * kTogglePadding;
    return {edge, edge};
}

void NotebookToggle::paintEvent(QPaintEvent *) {
    const Theme theme(m_scheme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(theme.color(ThemeColor::primary), m_notebookMode ? 0.10 : 0.05));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
    const QColor ink = m_notebookMode ? theme.color(ThemeColor::accent) : CardColors::primaryText(m_scheme, 0.6);
    const int edge = SymbolLabel::pixelSize(kToggleSymbolSize);
    // The symbol shows where a click leads, not the current mode: the terminal while the notebook
    // is on.
    const QString symbol = m_notebookMode ? QStringLiteral("terminal") : QStringLiteral("square.stack.3d.up");
    painter.drawPixmap(QPointF((width() - edge) / 2.0, (height() - edge) / 2.0),
                       IconRegistry::pixmap(symbol, QSize(edge, edge), ink, devicePixelRatioF()));
}

} // namespace korvane
