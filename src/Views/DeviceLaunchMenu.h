#pragma once

#include "Services/DeviceTarget.h"
#include "Views/Theme.h"
#include "Views/Themed.h"

#include <QToolButton>
#include <QWidget>

class QMenu;

namespace korvane {

class SessionStore;

// One 30-point square of the launch row: a symbol on the thin material,
// edged by a 1-point stroke, and no bezel of its own.
class ChromeSymbolButton : public QToolButton, public Themed {
    Q_OBJECT
public:
    ChromeSymbolButton(const QString &symbol, const Theme &theme, QWidget *parent = nullptr);

    void setLook(const QColor &tint, const QColor &stroke);
    void setTheme(const Theme &theme) override;
    QString symbol() const { return symbol_; }
    QColor tint() const { return tint_; }
    QColor stroke() const { return stroke_; }
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString symbol_;
    Theme theme_;
    QColor tint_;
    QColor stroke_;
};

// The row in the window's top bar that acts on the active terminal: the
// globe turns it into a web preview and back, and the iOS and Android menus
// list the known simulators and virtual devices and open the chosen one
// beside a terminal. It keeps no state: everything is read from the hub and
// the device manager when it is drawn, and each showing asks for a fresh
// device list.
class DeviceLaunchMenu : public QWidget, public Themed {
    Q_OBJECT
public:
    explicit DeviceLaunchMenu(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);

    void setTheme(const Theme &theme) override;

    // The sentence for a platform whose tools are missing.
    static QString unavailableText(DeviceTarget::Platform platform);
    // Whether the platform's tools are there: adb and the emulator for
    // Android, the simulator tool for iOS.
    bool available(DeviceTarget::Platform platform) const;
    // Whether a device pane of the platform is open in any session.
    bool inUse(DeviceTarget::Platform platform) const;

    ChromeSymbolButton *webButton() const { return web_; }
    ChromeSymbolButton *menuButton(DeviceTarget::Platform platform) const;
    QMenu *menu(DeviceTarget::Platform platform) const;

public slots:
    // Brings the buttons and menus in line with the hub and the devices.
    void sync();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillMenu(DeviceTarget::Platform platform, bool isAvailable);
    void syncPlatform(DeviceTarget::Platform platform);

    SessionStore &store_;
    Theme theme_;
    ChromeSymbolButton *web_;
    ChromeSymbolButton *ios_;
    ChromeSymbolButton *android_;
};

} // namespace korvane
