#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <optional>

namespace korvane {

// One iOS simulator or Android virtual device. Equality covers every field,
// so the same device before and after booting gives two different values;
// identity in lists is `id`.
struct DeviceTarget {
    enum class Platform { ios, android };

    QString id;   // the simulator's UDID as listed, or the AVD name
    QString name; // what the user sees
    Platform platform = Platform::ios;
    bool isBooted = false;

    bool operator==(const DeviceTarget &) const = default;
};

// "ios" or "android".
QString rawValue(DeviceTarget::Platform platform);
std::optional<DeviceTarget::Platform> devicePlatformFromRawValue(QStringView raw);

size_t qHash(const DeviceTarget &target, size_t seed = 0);

} // namespace korvane
