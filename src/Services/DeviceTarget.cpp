/*
 * Converts device platforms to and from their stored names through one shared table, and hashes
 * targets for use in hashed containers.
 */
#include "Services/DeviceTarget.h"

#include "Services/EnumNames.h"

namespace korvane {

namespace {

constexpr EnumNames<DeviceTarget::Platform, 2> kPlatformNames{{{
    {DeviceTarget::Platform::ios, u"ios"},
    {DeviceTarget::Platform::android, u"android"},
}}};

} // namespace

QString rawValue(DeviceTarget::Platform platform) {
    return kPlatformNames.name(platform);
}

std::optional<DeviceTarget::Platform> devicePlatformFromRawValue(QStringView raw) {
    return kPlatformNames.value(raw);
}

// Covers the same fields as operator==, so equal targets hash alike.
size_t qHash(const DeviceTarget &target, size_t seed) {
    return qHashMulti(seed, target.id, target.name, static_cast<int>(target.platform), target.isBooted);
}

} // namespace korvane
