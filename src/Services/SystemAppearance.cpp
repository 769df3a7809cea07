#include "Services/SystemAppearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

namespace korvane {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

// Values arrive wrapped in one variant (ReadOne, SettingChanged) or two (the
// older Read); peel every layer.
QVariant unwrap(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

} // namespace

SystemAppearance::SystemAppearance(QObject *parent)
    : SystemAppearance(QDBusConnection::sessionBus(), QGuiApplication::palette(), parent) {}

SystemAppearance::SystemAppearance(const QDBusConnection &bus, const QPalette &platformPalette, QObject *parent)
    : QObject(parent), m_bus(bus), m_fallback(schemeOfPalette(platformPalette)) {
    if (!m_bus.isConnected()) {
        return;
    }
    // The slot's argument type must be known by name before QtDBus matches
    // the signal against it; nothing registers it earlier on its own.
    qRegisterMetaType<QDBusVariant>();
    m_bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    requestSetting(QStringLiteral("ReadOne"));
}

ColorScheme SystemAppearance::scheme() const {
    return m_portalPreference.value_or(m_fallback);
}

ColorScheme SystemAppearance::schemeOfPalette(const QPalette &palette) {
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

std::optional<ColorScheme> SystemAppearance::schemeOfPortalValue(uint value) {
    switch (value) {
    case 1:
        return ColorScheme::dark;
    case 2:
        return ColorScheme::light;
    default:
        return std::nullopt;
    }
}

void SystemAppearance::requestSetting(const QString &method) {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, method);
    call << kAppearanceGroup << kColorSchemeKey;
    // Asynchronous so that a slow or absent portal never holds up start-up;
    // until it answers the palette's lightness stands in.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) {
            // Portals older than ReadOne only have Read.
            if (method == QLatin1String("ReadOne") && reply.error().type() == QDBusError::UnknownMethod) {
                requestSetting(QStringLiteral("Read"));
            }
            return;
        }
        takePortalValue(reply.argumentAt<0>().variant());
    });
}

void SystemAppearance::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value) {
    if (group == kAppearanceGroup && key == kColorSchemeKey) {
        takePortalValue(value.variant());
    }
}

void SystemAppearance::takePortalValue(const QVariant &value) {
    const QVariant plain = unwrap(value);
    bool ok = false;
    const uint number = plain.toUInt(&ok);
    const std::optional<ColorScheme> preference = ok ? schemeOfPortalValue(number) : std::nullopt;
    const ColorScheme before = scheme();
    m_portalPreference = preference;
    if (scheme() != before) {
        emit schemeChanged(scheme());
    }
}

} // namespace korvane
