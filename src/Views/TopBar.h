#pragma once

#include "Views/Theme.h"
#include "Views/Themed.h"

#include <QWidget>

namespace korvane {

class DeviceLaunchMenu;
class NavButtons;
class SearchBarPill;
class SessionStore;
class SplitLayoutPicker;

// The window's floating top bar, centred over the sidebar and the stage:
// back and forward, the search pill, the split-layout menu and the device
// launch row, left to right, with no background of its own.
class TopBar : public QWidget, public Themed {
    Q_OBJECT
public:
    TopBar(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);

    void setTheme(const Theme &theme) override;

    NavButtons *navButtons() const { return nav_; }
    SearchBarPill *searchPill() const { return search_; }
    DeviceLaunchMenu *deviceMenu() const { return devices_; }

private:
    NavButtons *nav_;
    SearchBarPill *search_;
    SplitLayoutPicker *picker_;
    DeviceLaunchMenu *devices_;
};

} // namespace korvane
