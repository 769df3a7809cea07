/*
 * Maps a plan's device to its stored name and back through one table, so both directions agree; a
 * new Device case needs a row here too.
 */
#include "Services/ProjectPlan.h"

#include "Services/EnumNames.h"

namespace korvane {

namespace {

constexpr EnumNames<ProjectPlan::Device, 4> kDeviceNames{{{
    {ProjectPlan::Device::none, u"none"},
    {ProjectPlan::Device::simulator, u"simulator"},
    {ProjectPlan::Device::emulator, u"emulator"},
    {ProjectPlan::Device::web, u"web"},
}}};

} // namespace

QString projectDeviceName(ProjectPlan::Device device) {
    return kDeviceNames.name(device);
}

std::optional<ProjectPlan::Device> projectDeviceFromName(QStringView name) {
    return kDeviceNames.value(name);
}

} // namespace korvane
