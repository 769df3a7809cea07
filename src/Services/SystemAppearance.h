#pragma once

#include "Services/ColorScheme.h"

#include <QDBusConnection>
#include <QObject>
#include <QPalette>

#include <optional>

#include <QDBusVariant>

namespace korvane {

// The colour scheme the desktop asks for. It is read from the desktop portal's
// "org.freedesktop.appearance color-scheme" setting and followed while it
// changes; when no portal answers, or the portal states no preference, the
// lightness of the platform's palette decides.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    // Asks the portal on the session bus; the fallback is the application's
    // palette as it is now, so build this before installing our own palette.
    explicit SystemAppearance(QObject *parent = nullptr);
    SystemAppearance(const QDBusConnection &bus, const QPalette &platformPalette, QObject *parent = nullptr);

    ColorScheme scheme() const;

    // What the portal last said: dark or light, or nothing (no portal, no
    // answer yet, or "no preference").
    std::optional<ColorScheme> portalPreference() const { return m_portalPreference; }

    // Scheme from a palette's window colour: dark when it is darker than mid-grey.
    static ColorScheme schemeOfPalette(const QPalette &palette);
    // Scheme from the portal's value: 1 prefers dark, 2 prefers light, 0 and
    // anything else state no preference.
    static std::optional<ColorScheme> schemeOfPortalValue(uint value);

signals:
    void schemeChanged(korvane::ColorScheme scheme);

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void requestSetting(const QString &method);
    void takePortalValue(const QVariant &value);

    QDBusConnection m_bus;
    ColorScheme m_fallback;
    std::optional<ColorScheme> m_portalPreference;
};

} // namespace korvane
