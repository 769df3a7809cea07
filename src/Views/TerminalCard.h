#pragma once

#include "Services/ColorScheme.h"
#include "Views/Themed.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

namespace korvane {

class AFKSelectionBorder;
class AFKTerminalSummary;
class CardToast;
class DevicePaneView;
class SessionStore;
class SupervisionBorder;
class TerminalArea;
class TerminalDigestOverlay;
class TerminalViewModel;
class WebPaneView;

// The card of one terminal session on the stage: a rounded surface with a
// hairline border, holding the session's terminal area. The card paints that
// itself: the corners are a clip of the card and the border a thin overlay,
// so nothing re-renders the live terminal through an effect. Its shadow is
// the stage's, which knows how strongly each card is raised. The stage decides the
// card's frame and visibility; each time the card is shown it starts its
// session (the session acts on the first time only).
class TerminalCard : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 12;

    TerminalCard(TerminalViewModel &session, ColorScheme scheme, QWidget *parent = nullptr);
    ~TerminalCard() override;

    TerminalViewModel *session() const { return m_session; }
    TerminalArea *terminalArea() const { return m_area; }
    // The web pane, made the first time the session is in web mode.
    WebPaneView *webPane() const { return m_webPane; }
    // The device mirror, made the first time the session shows a device
    // (it needs the hub, for the devices and to close itself).
    DevicePaneView *devicePane() const { return m_devicePane; }

    void setColorScheme(ColorScheme scheme);
    void setTheme(const Theme &theme) override { setColorScheme(theme.scheme()); }
    ColorScheme colorScheme() const { return m_scheme; }

    // Follows the hub's flags (the selection border while the
    // autonomous-mode intake is open) and hands it the close button's
    // request: out of the split, or closed.
    void setHub(SessionStore *store);

    // The marching outline shown over every card while the autonomous-mode
    // intake is open.
    void setSelectionBorderShown(bool shown);

    // Keeps the ends of the header, or of the web pane's address bar or the
    // device mirror's toolbar, clear of controls laid over the card's top
    // corners; 0 when there are none.
    void setCornerControlsInset(int inset);
    CardToast *toast() const { return m_toast; }
    AFKSelectionBorder *selectionBorder() const { return m_selectionBorder; }
    // The breathing frame while a running autonomous mode supervises this
    // session; made the first time it shows.
    SupervisionBorder *supervisionBorder() const { return m_supervisionBorder; }
    // The run's digest laid over the card, while one shows.
    AFKTerminalSummary *digest() const;

signals:
    void closeRequested(const QUuid &sessionID);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class BorderOverlay;

    void layOutOverlays();
    // Shows the web pane in web mode, the device mirror in device mode with
    // a device, and the terminal area otherwise; the terminal area stays in
    // the card either way, with its shell.
    void showContentOfMode();
    void refreshSupervisionBorder();

    QPointer<TerminalViewModel> m_session;
    ColorScheme m_scheme;
    TerminalArea *m_area;
    WebPaneView *m_webPane = nullptr;
    DevicePaneView *m_devicePane = nullptr;
    BorderOverlay *m_border;
    CardToast *m_toast;
    AFKSelectionBorder *m_selectionBorder = nullptr;
    SupervisionBorder *m_supervisionBorder = nullptr;
    TerminalDigestOverlay *m_digest = nullptr;
    QPointer<SessionStore> m_hub;
    QList<QMetaObject::Connection> m_hubConnections;
    int m_cornerControlsInset = 0;
};

} // namespace korvane
