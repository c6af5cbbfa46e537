#include "profiles/devicenames.h"

#include "lighting/lightfiles.h"
#include "platform/paths.h"

const DeviceNameRow* findDeviceName(std::string_view name)
{
    for (const DeviceNameRow& row : kDeviceNames) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

std::filesystem::path profileFolderFor(const std::string& deviceName)
{
    return userDataFolder() / deviceName;
}

std::filesystem::path defaultProfileFileFor(const std::string& deviceName)
{
    return defaultDataFolder() / (deviceName + ".Json");
}

std::filesystem::path lightConfigPathFor(const std::string& deviceName)
{
    return profileFolderFor(deviceName) / kLightConfigFileName;
}
