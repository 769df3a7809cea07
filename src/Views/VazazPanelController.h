#pragma once

#include "Views/Theme.h"
#include "Views/VazazPanelView.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <optional>

class QWidget;

namespace korvane {

class VazazManager;

// The floating coaching panel's window: a frameless tool window above
// ordinary windows, on every desktop, that does not activate the application
// when shown and still takes the keyboard when clicked (the question field).
// It is made the first time coaching is switched on, shown while coaching is
// on and hidden (not destroyed) when it is off, kept beside the coached
// window as that window's frame changes, and drawn in the main window's theme
// (the hub's appearance, or the desktop's scheme while that is "system"),
// which the root view hands on as it changes. The root view makes one for the
// life of the main window.
class VazazPanelController : public QObject {
    Q_OBJECT
public:
    static constexpr int kRightEdgeGap = 60;
    static constexpr double kTargetGap = 12;

    VazazPanelController(VazazManager &manager, const Theme &theme, QObject *parent = nullptr);
    ~VazazPanelController() override;

    // The panel window; nullptr until coaching is first switched on.
    QWidget *panel() const;
    VazazPanelView *view() const { return view_; }

public slots:
    void setTheme(const korvane::Theme &theme);

private:
    void onActive(bool active);
    void show();
    void reposition(const std::optional<QRectF> &targetFrame);

    VazazManager &manager_;
    Theme theme_;
    QPointer<VazazPanelView> view_;
};

} // namespace korvane
