#pragma once
// A device's settings, held twice: as the parsed device entry of the current profile file
// ("Device"[device index]) and as typed records that the device object turns into commands.
// Getters read a record from the entry (a missing member reads as 0, "" or false) and keep a
// copy; setters keep the record and write it back into the entry. Nothing reaches the disk until
// `save`. The object also carries the key tables the owner read from the device, so that key
// lists can be merged with what the keyboard really holds, and a scratch document for editing a
// profile file other than the current one.
#include <json/json.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "profiles/profiletypes.h"

using KeyList = std::vector<KeyEntry>;
using DeviceKeyTable = std::array<uint8_t, 512>;  // three bytes per row: type, code1, code2

inline constexpr uint8_t kNoKeyRow = 255;
inline constexpr int kFnKeyPosition = 110;  // the Fn key's position in a keyboard key list

// A lighting record as the "LightInfo" member of a profile stores it.
Json::Value lightInfoJson(const LightSetting& light);

class CBasicProfiledata {
public:
    CBasicProfiledata() = default;
    virtual ~CBasicProfiledata() = default;

    // Writes the device entry into the profile file.
    virtual bool save();
    // Reads the file at `path` (a null document when unreadable), sets its
    // "Device"[device index] to `entry` and writes the whole file back.
    virtual bool saveDeviceEntry(const Json::Value& entry, const std::filesystem::path& path);
    // Writes the scratch document into the file at `path` as its device entry.
    virtual bool saveScratch(const std::filesystem::path& path);
    // Writes `document` as the whole file.
    virtual bool writeWhole(const Json::Value& document, const std::filesystem::path& path);

    // Paths and loading. The two profile path setters ignore an empty argument.
    void setProfilePath(const std::filesystem::path& path);
    const std::filesystem::path& getProfilePath() const { return m_profilePath; }
    void setDefaultProfilePath(const std::filesystem::path& path);
    const std::filesystem::path& getDefaultProfilePath() const { return m_defaultProfilePath; }
    void setLightConfigPath(const std::filesystem::path& path) { m_lightConfigPath = path; }
    const std::filesystem::path& getLightConfigPath() const { return m_lightConfigPath; }
    void setDeviceIndex(int index) { m_deviceIndex = index < 0 ? 0 : index; }
    int deviceIndex() const { return m_deviceIndex; }

    // Loads the device entry of the file at `path` (which also becomes the profile path); a file
    // without one is repaired from the default profile file and written back.
    Json::Value loadProfile(const std::filesystem::path& path);
    // The same for the scratch document; the profile path is not changed.
    Json::Value loadScratch(const std::filesystem::path& path);
    Json::Value loadLightConfiguration(const std::filesystem::path& path);

    const Json::Value& deviceEntry() const { return m_entry; }
    Json::Value& deviceEntry() { return m_entry; }
    const Json::Value& scratchDocument() const { return m_scratch; }
    const Json::Value& lightConfiguration() const { return m_lightConfig; }

    // Lighting.
    LightSetting getLightInfo();
    void setLightInfo(const LightSetting& light);
    const LightSetting& lightInfo() const { return m_light; }
    AudioLightSetting getAudioLightInfo();
    void setAudioLightInfo(const AudioLightSetting& audio);
    std::vector<LightSetting> getLightList();
    // The steps of the current mode's user-defined effect, its ".light" file looked up in the
    // folder of the light configuration file.
    std::vector<LedEffectStep> getLedEffectList();

    // Key lists.
    KeyList getKeyList();
    void setKeyList(const KeyList& list);
    KeyList getFnKeyList();
    void setFnKeyList(const KeyList& list);
    KeyList getScratchKeyList();
    void setScratchKeyList(const KeyList& list);

    // What the owner read from the device.
    void setKeyRowMap(std::vector<uint8_t> map) { m_keyRowMap = std::move(map); }
    void setFnKeyPositions(std::vector<int> positions) { m_fnPositions = std::move(positions); }
    void setFnKeyTable(std::span<const uint8_t> table);
    void setCurrentKeyTable(std::span<const uint8_t> table, int slot);
    void setDefaultKeyTable(std::span<const uint8_t> table);

protected:
    Json::Value loadWithFallback(const std::filesystem::path& path);
    static KeyList readKeyArray(const Json::Value& array);
    static void writeKeyArray(Json::Value& container, const char* key, const KeyList& list);

    std::filesystem::path m_profilePath;
    std::filesystem::path m_defaultProfilePath;
    LightSetting m_light;
    const LightSetting m_fallbackLight{};
    AudioLightSetting m_audioLight;
    std::vector<LightSetting> m_lightList;
    Json::Value m_entry;
    Json::Value m_scratch;
    std::filesystem::path m_lightConfigPath;
    std::vector<LedEffectStep> m_effectSteps;
    Json::Value m_lightConfig;
    KeyList m_keyList;
    KeyList m_scratchKeyList;
    KeyList m_fnKeyList;
    std::vector<uint8_t> m_keyRowMap;
    std::vector<int> m_fnPositions;
    DeviceKeyTable m_fnTable{};
    DeviceKeyTable m_currentTable{};
    DeviceKeyTable m_defaultTable{};
    int m_profileSlot = 0;
    int m_deviceIndex = 0;
};

class CKeyboardProfiledata : public CBasicProfiledata {
public:
    KeyboardSystemSettings getSystemStages();
    void setSystemStages(const KeyboardSystemSettings& settings);

    // Custom colour group `group` ("CustomLightMode"."LightColorInfo"[group]): `count` colours;
    // missing elements are written into the entry as zeros.
    std::vector<CustomColour> getCustomLightColors(int group, int count);
    void setCustomLightColors(const std::vector<CustomColour>& colours, int group);
    int getCustomLightGroup();
    void setCustomLightGroup(int group);

private:
    KeyboardSystemSettings m_system;
    std::vector<CustomColour> m_customColours;
    int m_customGroup = 0;
};

class CMouseProfiledata : public CBasicProfiledata {
public:
    // Overwrites the stored stages position by position with those of the file; stored stages
    // beyond the file's list stay.
    std::vector<DpiStage> getDpiStages();
    void setDpiStages(const std::vector<DpiStage>& stages);
    int getActiveDpiStage();
    void setActiveDpiStage(int index);
    // The stored stages (filled from the device by the owner first).
    std::vector<DpiStage>& dpiStages() { return m_stages; }

    MouseSystemSettings getMouseSystem();
    void setMouseSystem(const MouseSystemSettings& settings);
    std::vector<CorrectionEntry> getCorrectInfo();

private:
    std::vector<DpiStage> m_stages;
    int m_activeStage = 0;
    MouseSystemSettings m_system;
    std::vector<CorrectionEntry> m_corrections;
};

class CDe6533Profiledata : public CBasicProfiledata {
public:
    static constexpr int kBandCount = 10;

    HeadsetSystemSettings getSystemSetStages();
    void setSystemSetStages(const HeadsetSystemSettings& settings);
    // Equaliser preset `type`: types 0 and above 13 mean preset 1; type 13 has no values.
    std::vector<int> getEq(int type);
    void setEq(int type, const std::vector<int>& values);
    std::vector<int> getCustomEq(int index);
    void setCustomEq(int index, const std::vector<int>& values);
    std::vector<std::string> getCustomEqNames();
    void setCustomEqNames(const std::vector<std::string>& names);

private:
    std::vector<int> readBands(Json::Value& array, int index);
    HeadsetSystemSettings m_system;
};
