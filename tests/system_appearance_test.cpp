/*
 * Checks how a light or dark scheme is picked: the desktop portal's stated preference wins, and
 * without one the lightness of a palette decides. The fixture tests put a fake portal and the
 * object under test on separate connections to one private bus, so reads and signals cross a real
 * daemon. The portal's value is set before the object is built, and the first scheme change is
 * awaited before later signals go out, or the counted changes would run together.
 */
#include "Services/SystemAppearance.h"
#include "support/PrivateSessionBus.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>

using korvane::ColorScheme;
using korvane::SystemAppearance;

namespace {

QPalette paletteWithWindow(const QColor &window) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    return palette;
}

// Grey 236 and grey 40 of 255 lie far on either side of the middle, so the expected scheme does
// not hang on an exact threshold.
const QPalette kLightPalette = paletteWithWindow(QColor(236, 236, 236));
const QPalette kDarkPalette = paletteWithWindow(QColor(40, 40, 40));

} // namespace

// A stand-in for the desktop portal's settings interface, holding one value
// for the colour-scheme key. With `readOneMissing` it behaves like an older
// portal that only has Read, which wraps the value in a second variant.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint colorScheme = 0;
    bool readOneMissing = false;

    // Stores the value before signalling it, so a read made in answer to the signal finds the same
    // number. The tests pass the connection that owns the portal's name, which makes the portal
    // the sender.
    void change(const QDBusConnection &bus, uint value) {
        colorScheme = value;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        // The value travels as a uint inside one variant, after the two strings. Without the
        // QDBusVariant it would go out as a bare uint.
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(colorScheme));
        bus.send(signal);
    }

public slots:
    QDBusVariant ReadOne(const QString &group, const QString &key) {
        if (readOneMissing) {
            // Sending an error marks the call as answered, so Qt drops the value returned below
            // and the caller sees just the error.
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method ReadOne"));
            return {};
        }
        return valueFor(group, key);
    }
    // Wraps twice: for 1 the reply is a variant holding a variant holding the uint, one layer more
    // than ReadOne sends. For an unknown key valueFor has already answered with an error.
    QDBusVariant Read(const QString &group, const QString &key) {
        return QDBusVariant(QVariant::fromValue(valueFor(group, key)));
    }

private:
    QDBusVariant valueFor(const QString &group, const QString &key) {
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return {};
        }
        return QDBusVariant(colorScheme);
    }
};

TEST(SystemAppearance, WithoutABusThePaletteLightnessDecides) {
    const QDBusConnection noBus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                QStringLiteral("appearance-no-bus"));
    ASSERT_FALSE(noBus.isConnected());
    EXPECT_EQ(SystemAppearance(noBus, kDarkPalette).scheme(), ColorScheme::dark);
    EXPECT_EQ(SystemAppearance(noBus, kLightPalette).scheme(), ColorScheme::light);
    QDBusConnection::disconnectFromBus(QStringLiteral("appearance-no-bus"));
}

TEST(SystemAppearance, PortalValuesMapToSchemes) {
    EXPECT_EQ(SystemAppearance::schemeOfPortalValue(1), ColorScheme::dark);
    EXPECT_EQ(SystemAppearance::schemeOfPortalValue(2), ColorScheme::light);
    EXPECT_EQ(SystemAppearance::schemeOfPortalValue(0), std::nullopt);
    EXPECT_EQ(SystemAppearance::schemeOfPortalValue(7), std::nullopt);
}

class SystemAppearancePortal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        service = bus.connect(QStringLiteral("fake-portal"));
        ASSERT_TRUE(service.isConnected());
        // The object is registered before the name is claimed, so whoever finds the name finds the
        // object answering. Just the slots are exported: Read and ReadOne can be called over the
        // bus, change cannot.
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        client = bus.connect(QStringLiteral("appearance-client"));
        ASSERT_TRUE(client.isConnected());
    }

    korvane::test::PrivateSessionBus bus;
    FakePortalSettings portal;
    QDBusConnection service{QString()};
    QDBusConnection client{QString()};
};

TEST_F(SystemAppearancePortal, PortalPreferenceOverridesThePaletteAndFollowsChanges) {
    portal.colorScheme = 1;
    SystemAppearance appearance(client, kLightPalette);
    // A spy can be attached only once the object exists, so the test relies on the first read
    // finishing later, in the event loop. The light palette makes the portal's dark a visible
    // change.
    QSignalSpy changed(&appearance, &SystemAppearance::schemeChanged);
    ASSERT_TRUE(changed.wait(korvane::test::scaledDeadline(10000)));
    EXPECT_EQ(appearance.scheme(), ColorScheme::dark);
    EXPECT_EQ(appearance.portalPreference(), ColorScheme::dark);

    portal.change(service, 2);
    ASSERT_TRUE(changed.wait(korvane::test::scaledDeadline(10000)));
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);

    // "No preference" hands the decision back to the palette (light here):
    // the scheme stays light, so no change is announced, but the portal's
    // stated preference is gone.
    portal.change(service, 0);
    ASSERT_TRUE(korvane::test::waitUntil([&] { return !appearance.portalPreference().has_value(); }));
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(SystemAppearancePortal, OlderPortalIsReadThroughRead) {
    portal.colorScheme = 1;
    portal.readOneMissing = true;
    // Dark can come only from the portal, as the palette is light. Getting it takes both steps:
    // falling back to Read after ReadOne fails, and unwrapping the second variant.
    SystemAppearance appearance(client, kLightPalette);
    QSignalSpy changed(&appearance, &SystemAppearance::schemeChanged);
    ASSERT_TRUE(changed.wait(korvane::test::scaledDeadline(10000)));
    EXPECT_EQ(appearance.scheme(), ColorScheme::dark);
}

TEST_F(SystemAppearancePortal, SettingsOfOtherKeysAreIgnored) {
    portal.colorScheme = 2;
    SystemAppearance appearance(client, kDarkPalette);
    QSignalSpy changed(&appearance, &SystemAppearance::schemeChanged);
    ASSERT_TRUE(changed.wait(korvane::test::scaledDeadline(10000)));
    ASSERT_EQ(appearance.scheme(), ColorScheme::light);

    // Another key of the same group carrying a value that would mean "dark",
    // then the real key, from the same sender so they arrive in this order.
    QDBusMessage other =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                   QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
    other << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("accent-color")
          << QVariant::fromValue(QDBusVariant(1u));
    service.send(other);
    portal.change(service, 2);
    // "No preference" comes last; once it is taken every earlier signal has been.
    portal.change(service, 0);
    ASSERT_TRUE(korvane::test::waitUntil([&] { return !appearance.portalPreference().has_value(); }));
    // The scheme goes from the palette's dark to light on the first read, stays light on the
    // repeated 2, and returns to dark on 0. Had the accent colour's 1 been taken, it would have
    // gone dark and back once more, making four changes instead of two.
    EXPECT_EQ(appearance.scheme(), ColorScheme::dark);
    // Only the initial read and the last change moved the scheme.
    EXPECT_EQ(changed.count(), 2);
}

#include "system_appearance_test.moc"
