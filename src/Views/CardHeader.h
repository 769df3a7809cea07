#pragma once

#include "Services/ColorScheme.h"
#include "Views/Themed.h"

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QMimeData;
class QToolButton;

namespace korvane {

class CapsuleBadge;
class ElidingLabel;
class StateDot;
class SymbolLabel;
class TerminalViewModel;

// The strip at the top of a terminal card: grip, state dot, the session's
// title, the model its agent runs on, a one-line status and a close button.
// The whole strip is a drag source that carries the session, as its id in
// text, to another pane of the split.
class CardHeader : public QWidget, public Themed {
    Q_OBJECT
public:
    CardHeader(TerminalViewModel &session, ColorScheme scheme, QWidget *parent = nullptr);

    // The state the dot shows, strongest first.
    struct DotState {
        bool shellExited = false;
        bool thinking = false;      // the agent shows it is thinking
        bool agentOnScreen = false; // the agent's interface is on the screen
        bool toolError = false;     // the agent's tool reports a failed request
    };
    // Red for an exited shell, yellow for a tool's error, green for a
    // thinking agent, orange for an agent at its interface, else a dimmed
    // secondary colour.
    static QColor dotColor(const DotState &state, ColorScheme scheme);

    // What a drag of the header carries: the session id as plain text,
    // upper-case with hyphens.
    static QMimeData *dragData(const QUuid &sessionID);

    void setColorScheme(ColorScheme scheme);
    void setTheme(const Theme &theme) override { setColorScheme(theme.scheme()); }

    // Room kept clear at both ends for controls laid over the header's
    // corners (the stage's split handle and remove button); 0 for none.
    // While controls sit there the grip gives way: the handle over it moves
    // the session just as a drag of the header does.
    void setCornerInset(int inset);

    // The values shown, for the card and its tests.
    QString titleText() const;
    QString statusText() const;
    // None while the session names no model.
    std::optional<QString> modelText() const;
    QColor shownDotColor() const;

signals:
    // The close button: the hub takes the session out of the split, or
    // closes it.
    void closeRequested(const QUuid &sessionID);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void build();
    void applyColors();
    void refresh();
    QPixmap dragPreview() const;
    void startDrag();

    QPointer<TerminalViewModel> m_session;
    QUuid m_sessionID;
    ColorScheme m_scheme;
    std::optional<QPoint> m_pressPosition;
    int m_cornerInset = 0;

    SymbolLabel *m_grip = nullptr;
    StateDot *m_dot = nullptr;
    ElidingLabel *m_title = nullptr;
    CapsuleBadge *m_model = nullptr;
    ElidingLabel *m_status = nullptr;
    QToolButton *m_close = nullptr;
};

} // namespace korvane
