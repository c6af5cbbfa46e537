#include "profiles/profiledata.h"

#include <algorithm>
#include <system_error>

#include "lighting/lightfiles.h"
#include "platform/debugout.h"
#include "platform/fileutil.h"
#include "profiles/jsonaccess.h"
#include "profiles/jsonfile.h"

namespace fs = std::filesystem;
using jsonx::boolAt;
using jsonx::element;
using jsonx::intAt;
using jsonx::member;
using jsonx::objectMember;

namespace {
// Indexes that come from files (custom colour groups, equaliser curves) are kept small: a huge
// index would make the next write of the profile file enormous.
constexpr int kMaxFileIndex = 255;
bool isSaneIndex(int index)
{
    return index >= 0 && index <= kMaxFileIndex;
}

// Reads a profile file as an object. A file that exists but is not a JSON object is kept beside
// it as "<name>.bad" before the caller rewrites it, so a damaged file is never simply lost.
Json::Value readProfileDocument(const fs::path& path)
{
    Json::Value doc = readJsonFile(path);
    if (doc.isObject()) return doc;
    auto bytes = readRegularFile(path);
    if (bytes && !bytes->empty()) {
        fs::path backup = path;
        backup += ".bad";
        if (writeFileAtomic(backup, *bytes)) debugOut("damaged profile file kept as " + backup.string());
    }
    return Json::Value(Json::objectValue);
}

uint8_t u8(int64_t v)
{
    return uint8_t(v);
}
uint16_t u16(int64_t v)
{
    return uint16_t(v);
}

KeyAssignment rowOf(const DeviceKeyTable& table, uint16_t index, int row)
{
    const size_t at = size_t(row) * 3;
    return KeyAssignment{index, table[at], table[at + 1], table[at + 2]};
}
// A row number names three bytes inside the 512-byte table; rows past its end name nothing.
bool isTableRow(int row)
{
    return row != kNoKeyRow && size_t(row) * 3 + 2 < DeviceKeyTable().size();
}

void copyTable(DeviceKeyTable& target, std::span<const uint8_t> source)
{
    target.fill(0);
    std::copy_n(source.begin(), std::min(source.size(), target.size()), target.begin());
}

// A record field and the JSON key that stores it, for records whose fields are all integers of
// one width.
template <class Record, class Field>
struct FieldKey {
    const char* key;
    Field Record::*field;
};

template <class Record, class Field, size_t N>
void readFields(const Json::Value& object, Record& record, const FieldKey<Record, Field> (&keys)[N])
{
    for (const auto& k : keys) record.*k.field = Field(intAt(object, k.key));
}

template <class Record, class Field, size_t N>
void writeFields(Json::Value& object, const Record& record, const FieldKey<Record, Field> (&keys)[N])
{
    for (const auto& k : keys) objectMember(object, k.key) = record.*k.field;
}

using KS = KeyboardSystemSettings;
constexpr FieldKey<KS, uint16_t> kKeyboardSystemKeys[] = {
    {"Repeat", &KS::repeat},
    {"RepeatDelay", &KS::repeatDelay},
    {"Key6Flag", &KS::key6Flag},
    {"PollingRate", &KS::pollingRate},
    {"WFlag", &KS::wFlag},
    {"WinFlag", &KS::winFlag},
    {"VexLayerIndex", &KS::layerIndex},
};
using MS = MouseSystemSettings;
constexpr FieldKey<MS, uint16_t> kMouseSystemKeys[] = {
    {"DoubleClickTime", &MS::doubleClickTime},   {"MouseSpeed", &MS::mouseSpeed},
    {"PointerPrecision", &MS::pointerPrecision}, {"ScorllPage", &MS::scrollPage},
    {"WheelScorlllinse", &MS::wheelScrollLines},
};
using HS = HeadsetSystemSettings;
constexpr FieldKey<HS, int32_t> kHeadsetSystemKeys[] = {
    {"MagicEnable", &HS::magicEnable},
    {"MagicType", &HS::magicType},
    {"EqType", &HS::eqType},
    {"CustomEqSeletIndex", &HS::customEqSelectIndex},
    {"MicInSelect", &HS::micInSelect},
    {"MicInValue", &HS::micInValue},
    {"MicMoniterSelect", &HS::micMonitorSelect},
    {"MicMoniterValue", &HS::micMonitorValue},
};
}  // namespace

// ---------------------------------------------------------------------------------------------
// Files

bool CBasicProfiledata::save()
{
    return saveDeviceEntry(m_entry, m_profilePath);
}

bool CBasicProfiledata::saveDeviceEntry(const Json::Value& entry, const fs::path& path)
{
    if (path.empty()) return false;
    Json::Value file = readProfileDocument(path);
    jsonx::arrayElement(objectMember(file, "Device"), Json::ArrayIndex(m_deviceIndex)) = entry;
    return writeWhole(file, path);
}

bool CBasicProfiledata::saveScratch(const fs::path& path)
{
    return saveDeviceEntry(m_scratch, path);
}

bool CBasicProfiledata::writeWhole(const Json::Value& document, const fs::path& path)
{
    return writeJsonFile(path, document);
}

void CBasicProfiledata::setProfilePath(const fs::path& path)
{
    if (!path.empty()) m_profilePath = path;
}

void CBasicProfiledata::setDefaultProfilePath(const fs::path& path)
{
    if (!path.empty()) m_defaultProfilePath = path;
}

Json::Value CBasicProfiledata::loadWithFallback(const fs::path& path)
{
    if (path.empty()) return Json::Value();
    Json::Value file = readJsonFile(path);
    const auto index = Json::ArrayIndex(m_deviceIndex);
    Json::Value target = element(member(file, "Device"), index);
    if (target.isNull()) {
        if (!file.isObject()) file = readProfileDocument(path);
        const Json::Value defaults = readJsonFile(m_defaultProfilePath);
        target = element(member(defaults, "Device"), index);
        jsonx::arrayElement(objectMember(file, "Device"), index) = target;
        writeJsonFile(path, file);
    }
    return target;
}

Json::Value CBasicProfiledata::loadProfile(const fs::path& path)
{
    setProfilePath(path);
    m_entry = loadWithFallback(path);
    return m_entry;
}

Json::Value CBasicProfiledata::loadScratch(const fs::path& path)
{
    m_scratch = loadWithFallback(path);
    return m_scratch;
}

Json::Value CBasicProfiledata::loadLightConfiguration(const fs::path& path)
{
    if (!path.empty()) m_lightConfigPath = path;
    m_lightConfig = readJsonFile(m_lightConfigPath);
    return m_lightConfig;
}

// ---------------------------------------------------------------------------------------------
// Lighting

LightSetting CBasicProfiledata::getLightInfo()
{
    const Json::Value& info = member(m_entry, "LightInfo");
    if (info.isNull()) {
        m_light = m_fallbackLight;
        return m_light;
    }
    LightSetting l;
    // Levels and colour components outside their ranges are held at the nearest end (a file may
    // say anything; a device must get a level it has).
    auto clamped = [&](const char* key, int64_t high) {
        return uint8_t(std::clamp<int64_t>(intAt(info, key), 0, high));
    };
    l.mode = u8(intAt(info, "SelectItem"));
    l.brightness = clamped("Light", 4);
    l.speed = clamped("Speed", 3);
    l.direction = clamped("Fx", 1);
    l.multiColor = boolAt(info, "MultiColor") ? 1 : 0;
    l.red = clamped("Red", 255);
    l.green = clamped("Green", 255);
    l.blue = clamped("Blue", 255);
    l.zzccMode = u8(intAt(info, "ZZCCLedMode"));
    l.customGroup = u8(intAt(info, "CustomGroup"));
    l.oldMode = u8(intAt(info, "OldLedmode"));
    m_light = l;
    return m_light;
}

Json::Value lightInfoJson(const LightSetting& l)
{
    Json::Value info(Json::objectValue);
    info["SelectItem"] = int(l.mode);
    info["Light"] = int(l.brightness);
    info["Speed"] = int(l.speed);
    info["Fx"] = int(l.direction);
    info["MultiColor"] = int(l.multiColor);
    info["Red"] = int(l.red);
    info["Green"] = int(l.green);
    info["Blue"] = int(l.blue);
    info["ZZCCLedMode"] = int(l.zzccMode);
    info["CustomGroup"] = int(l.customGroup);
    info["OldLedmode"] = int(l.oldMode);
    return info;
}

void CBasicProfiledata::setLightInfo(const LightSetting& l)
{
    m_light = l;
    objectMember(m_entry, "LightInfo") = lightInfoJson(l);
}

AudioLightSetting CBasicProfiledata::getAudioLightInfo()
{
    const Json::Value& info = member(m_entry, "AudioLightInfo");
    AudioLightSetting a;
    if (!info.isNull()) {
        a.audioMode = u8(intAt(info, "AudioMode"));
        a.bkRed = u8(intAt(info, "BkColorR"));
        a.bkGreen = u8(intAt(info, "BkColorG"));
        a.bkBlue = u8(intAt(info, "BkColorB"));
        a.fgRed = u8(intAt(info, "FgColorR"));
        a.fgGreen = u8(intAt(info, "FgColorG"));
        a.fgBlue = u8(intAt(info, "FgColorB"));
        a.sevenColour = boolAt(info, "7ColorFlags") ? 1 : 0;
        a.colourType = boolAt(info, "ColorTypeFlags") ? 1 : 0;
    }
    m_audioLight = a;
    return a;
}

void CBasicProfiledata::setAudioLightInfo(const AudioLightSetting& a)
{
    m_audioLight = a;
    Json::Value info(Json::objectValue);
    info["AudioMode"] = int(a.audioMode);
    info["BkColorR"] = int(a.bkRed);
    info["BkColorG"] = int(a.bkGreen);
    info["BkColorB"] = int(a.bkBlue);
    info["FgColorR"] = int(a.fgRed);
    info["FgColorG"] = int(a.fgGreen);
    info["FgColorB"] = int(a.fgBlue);
    info["7ColorFlags"] = int(a.sevenColour);
    info["ColorTypeFlags"] = int(a.colourType);
    objectMember(m_entry, "AudioLightInfo") = info;
}

std::vector<LightSetting> CBasicProfiledata::getLightList()
{
    const Json::Value& list = member(m_entry, "LightList");
    if (!list.isArray()) return m_lightList;
    std::vector<LightSetting> result;
    result.reserve(list.size());
    for (const Json::Value& e : list) {
        LightSetting l;
        if (!e.isNull()) {
            l.mode = u8(intAt(e, "LEDREGMode"));
            l.brightness = u8(intAt(e, "LEDBrightness"));
            l.speed = u8(intAt(e, "LEDSpeed"));
            l.direction = boolAt(e, "LEDDirection") ? 1 : 0;
            l.multiColor = boolAt(e, "LEDMultiColor") ? 1 : 0;
            l.red = u8(intAt(e, "red"));
            l.green = u8(intAt(e, "green"));
            l.blue = u8(intAt(e, "blue"));
            l.present = 1;
        }
        result.push_back(l);
    }
    m_lightList = std::move(result);
    return m_lightList;
}

std::vector<LedEffectStep> CBasicProfiledata::getLedEffectList()
{
    if (m_lightConfig.isNull()) return m_effectSteps;
    m_effectSteps = loadUserEffectSteps(m_lightConfig, m_deviceIndex, m_light.mode, m_lightConfigPath.parent_path());
    return m_effectSteps;
}

// ---------------------------------------------------------------------------------------------
// Key lists

KeyList CBasicProfiledata::readKeyArray(const Json::Value& array)
{
    KeyList list;
    if (!array.isArray()) return list;
    list.reserve(array.size());
    uint16_t index = 0;
    for (const Json::Value& e : array) {
        KeyEntry k;
        k.current = KeyAssignment::fromValue(index, uint32_t(intAt(e, "Assignment")) & 0xFFFFFF);
        k.defaultAssignment = KeyAssignment::fromValue(index, uint32_t(intAt(e, "DefaultAssignment")) & 0xFFFFFF);
        list.push_back(k);
        ++index;
    }
    return list;
}

void CBasicProfiledata::writeKeyArray(Json::Value& container, const char* key, const KeyList& list)
{
    Json::Value& array = objectMember(container, key);
    for (size_t i = 0; i < list.size(); ++i) {
        Json::Value& e = jsonx::arrayElement(array, Json::ArrayIndex(i));
        objectMember(e, "Assignment") = Json::Int(list[i].current.value());
    }
}

KeyList CBasicProfiledata::getKeyList()
{
    KeyList list = readKeyArray(member(m_entry, "KeyList"));
    const size_t positions = std::min(m_keyRowMap.size(), list.size());
    for (size_t p = 0; p < positions; ++p) {
        const int row = m_keyRowMap[p];
        if (!isTableRow(row)) continue;
        const auto index = uint16_t(p);
        KeyEntry& k = list[p];
        k.defaultAssignment = m_profileSlot == 0 ? rowOf(m_defaultTable, index, row) : KeyAssignment{index, 0, 0, 0};
        if (p == size_t(kFnKeyPosition)) k.defaultAssignment = rowOf(m_currentTable, index, row);
        k.current = rowOf(m_currentTable, index, row);
    }
    m_keyList = list;
    return list;
}

void CBasicProfiledata::setKeyList(const KeyList& list)
{
    m_keyList = list;
    writeKeyArray(m_entry, "KeyList", list);
}

KeyList CBasicProfiledata::getFnKeyList()
{
    KeyList list = readKeyArray(member(m_entry, "KeyFnList"));
    size_t cursor = 0;
    for (size_t p = 0; p < m_keyRowMap.size(); ++p) {
        if (cursor >= m_fnPositions.size()) break;
        if (m_fnPositions[cursor] != int(p)) continue;
        ++cursor;
        const int row = m_keyRowMap[p];
        if (p >= list.size() || !isTableRow(row)) continue;
        KeyEntry& k = list[p];
        if (k.current == k.defaultAssignment) k.current = rowOf(m_fnTable, uint16_t(p), row);
    }
    m_fnKeyList = list;
    return list;
}

void CBasicProfiledata::setFnKeyList(const KeyList& list)
{
    m_fnKeyList = list;
    writeKeyArray(m_entry, "KeyFnList", list);
}

KeyList CBasicProfiledata::getScratchKeyList()
{
    m_scratchKeyList = readKeyArray(member(m_scratch, "KeyList"));
    return m_scratchKeyList;
}

void CBasicProfiledata::setScratchKeyList(const KeyList& list)
{
    m_scratchKeyList = list;
    writeKeyArray(m_scratch, "KeyList", list);
}

void CBasicProfiledata::setFnKeyTable(std::span<const uint8_t> table)
{
    copyTable(m_fnTable, table);
}

void CBasicProfiledata::setCurrentKeyTable(std::span<const uint8_t> table, int slot)
{
    copyTable(m_currentTable, table);
    m_profileSlot = slot;
}

void CBasicProfiledata::setDefaultKeyTable(std::span<const uint8_t> table)
{
    copyTable(m_defaultTable, table);
}

// ---------------------------------------------------------------------------------------------
// Keyboard

KeyboardSystemSettings CKeyboardProfiledata::getSystemStages()
{
    const Json::Value& s = member(m_entry, "SystemStages");
    KeyboardSystemSettings r;
    if (!s.isNull()) readFields(s, r, kKeyboardSystemKeys);
    m_system = r;
    return r;
}

void CKeyboardProfiledata::setSystemStages(const KeyboardSystemSettings& r)
{
    m_system = r;
    writeFields(objectMember(m_entry, "SystemStages"), r, kKeyboardSystemKeys);
}

std::vector<CustomColour> CKeyboardProfiledata::getCustomLightColors(int group, int count)
{
    std::vector<CustomColour> colours;
    if (!isSaneIndex(group) || count <= 0) return colours;
    colours.reserve(size_t(count));
    Json::Value& groups = objectMember(objectMember(m_entry, "CustomLightMode"), "LightColorInfo");
    Json::Value& list = jsonx::arrayElement(groups, Json::ArrayIndex(group));
    for (int i = 0; i < count; ++i) {
        Json::Value& e = jsonx::arrayElement(list, Json::ArrayIndex(i));
        if (!e.isObject()) {
            e = Json::Value(Json::objectValue);
            e["Red"] = 0;
            e["Green"] = 0;
            e["Blue"] = 0;
            e["Alpha"] = 0;
            colours.push_back(0);
            continue;
        }
        colours.push_back(CustomColour(u8(intAt(e, "Red"))) | (CustomColour(u8(intAt(e, "Green"))) << 8) |
                          (CustomColour(u8(intAt(e, "Blue"))) << 16) | (CustomColour(u8(intAt(e, "Alpha"))) << 24));
    }
    m_customColours = colours;
    return colours;
}

void CKeyboardProfiledata::setCustomLightColors(const std::vector<CustomColour>& colours, int group)
{
    if (!isSaneIndex(group)) return;
    m_customColours = colours;
    Json::Value& groups = objectMember(objectMember(m_entry, "CustomLightMode"), "LightColorInfo");
    Json::Value& list = jsonx::arrayElement(groups, Json::ArrayIndex(group));
    for (size_t i = 0; i < colours.size(); ++i) {
        Json::Value e(Json::objectValue);
        e["Red"] = int(colours[i] & 0xFF);
        e["Green"] = int((colours[i] >> 8) & 0xFF);
        e["Blue"] = int((colours[i] >> 16) & 0xFF);
        e["Alpha"] = int((colours[i] >> 24) & 0xFF);
        jsonx::arrayElement(list, Json::ArrayIndex(i)) = e;
    }
}

int CKeyboardProfiledata::getCustomLightGroup()
{
    const int64_t g = intAt(member(m_entry, "CustomLightMode"), "CustomLightModeGroupIndex");
    m_customGroup = isSaneIndex(int(g)) && g == int64_t(int(g)) ? int(g) : 0;
    return m_customGroup;
}

void CKeyboardProfiledata::setCustomLightGroup(int group)
{
    if (!isSaneIndex(group)) return;
    m_customGroup = group;
    objectMember(objectMember(m_entry, "CustomLightMode"), "CustomLightModeGroupIndex") = group;
}

// ---------------------------------------------------------------------------------------------
// Mouse

std::vector<DpiStage> CMouseProfiledata::getDpiStages()
{
    const Json::Value& dpi = member(m_entry, "DPIStages");
    if (!dpi.isNull()) {
        m_activeStage = int(u8(intAt(dpi, "StageActive")));
        const Json::Value& list = member(dpi, "StageDPIs");
        if (list.isArray()) {
            for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
                const Json::Value& e = list[i];
                DpiStage s;
                s.active = u8(intAt(e, "StageActive"));
                s.xySeparate = u8(intAt(e, "StageXY"));
                s.dpiX = u16(intAt(e, "StageDPIX"));
                s.dpiY = u16(intAt(e, "StageDPIY"));
                s.red = u8(intAt(e, "StageColorR"));
                s.green = u8(intAt(e, "StageColorG"));
                s.blue = u8(intAt(e, "StageColorB"));
                if (i < m_stages.size())
                    m_stages[i] = s;
                else
                    m_stages.push_back(s);
            }
        }
    }
    return m_stages;
}

void CMouseProfiledata::setDpiStages(const std::vector<DpiStage>& stages)
{
    m_stages = stages;
    Json::Value& list = objectMember(objectMember(m_entry, "DPIStages"), "StageDPIs");
    for (size_t i = 0; i < stages.size(); ++i) {
        Json::Value& e = jsonx::arrayElement(list, Json::ArrayIndex(i));
        const DpiStage& s = stages[i];
        objectMember(e, "StageActive") = s.active;
        e["StageXY"] = s.xySeparate;
        e["StageDPIX"] = s.dpiX;
        e["StageDPIY"] = s.dpiY;
        e["StageColorR"] = s.red;
        e["StageColorG"] = s.green;
        e["StageColorB"] = s.blue;
    }
}

int CMouseProfiledata::getActiveDpiStage()
{
    const Json::Value& dpi = member(m_entry, "DPIStages");
    if (!dpi.isNull()) m_activeStage = int(u8(intAt(dpi, "StageActive")));
    return m_activeStage;
}

void CMouseProfiledata::setActiveDpiStage(int index)
{
    m_activeStage = index;
    objectMember(objectMember(m_entry, "DPIStages"), "StageActive") = index;
}

MouseSystemSettings CMouseProfiledata::getMouseSystem()
{
    MouseSystemSettings r;
    const Json::Value& s = member(m_entry, "SystemStages");
    if (!s.isNull()) {
        readFields(s, r, kMouseSystemKeys);
        const Json::Value& report = member(m_entry, "ReportStages");
        if (!report.isNull()) r.reportRateStage = u16(intAt(report, "StageActive"));
    }
    m_system = r;
    return r;
}

void CMouseProfiledata::setMouseSystem(const MouseSystemSettings& r)
{
    m_system = r;
    writeFields(objectMember(m_entry, "SystemStages"), r, kMouseSystemKeys);
    objectMember(objectMember(m_entry, "ReportStages"), "StageActive") = r.reportRateStage;
}

std::vector<CorrectionEntry> CMouseProfiledata::getCorrectInfo()
{
    const Json::Value& list = member(m_entry, "CorrectInfo");
    if (!list.isArray()) return m_corrections;
    std::vector<CorrectionEntry> result;
    result.reserve(list.size());
    for (const Json::Value& e : list) {
        CorrectionEntry c;
        c.pixelThreshold = u8(intAt(e, "CorrectPixThresh"));
        c.minSquare = u8(intAt(e, "CorrectMinSq"));
        c.selected = u8(intAt(e, "CorrectSelect"));
        c.name = jsonx::stringAt(e, "CorrectName");
        result.push_back(std::move(c));
    }
    m_corrections = result;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Headset

HeadsetSystemSettings CDe6533Profiledata::getSystemSetStages()
{
    HeadsetSystemSettings r;
    const Json::Value& s = member(m_entry, "SystemSetStages");
    if (!s.isNull()) readFields(s, r, kHeadsetSystemKeys);
    m_system = r;
    return r;
}

void CDe6533Profiledata::setSystemSetStages(const HeadsetSystemSettings& r)
{
    m_system = r;
    writeFields(objectMember(m_entry, "SystemSetStages"), r, kHeadsetSystemKeys);
}

namespace {
// Preset 13 has no stored values; 0, negative and unknown types fall back to preset 1.
int eqElement(int type)
{
    if (type == 13) return -1;
    return (type <= 0 || type > 13) ? 1 : type;
}
}  // namespace

std::vector<int> CDe6533Profiledata::readBands(Json::Value& array, int index)
{
    std::vector<int> values;
    Json::Value& bands = jsonx::arrayElement(array, Json::ArrayIndex(index));
    for (int band = 0; band < kBandCount; ++band) {
        Json::Value& e = jsonx::arrayElement(bands, Json::ArrayIndex(band));
        const Json::Value& v = member(e, "value");
        if (v.isNull()) objectMember(e, "value") = 0;
        values.push_back(int(int32_t(jsonx::toInt(v))));
    }
    return values;
}

std::vector<int> CDe6533Profiledata::getEq(int type)
{
    const int t = eqElement(type);
    if (t < 0) return {};
    return readBands(objectMember(m_entry, "EQHzValueInfo"), t);
}

void CDe6533Profiledata::setEq(int type, const std::vector<int>& values)
{
    const int t = eqElement(type);
    if (t < 0) return;
    Json::Value& bands = jsonx::arrayElement(objectMember(m_entry, "EQHzValueInfo"), Json::ArrayIndex(t));
    for (size_t band = 0; band < values.size() && band < size_t(kBandCount); ++band)
        objectMember(jsonx::arrayElement(bands, Json::ArrayIndex(band)), "value") = values[band];
}

std::vector<int> CDe6533Profiledata::getCustomEq(int index)
{
    if (!isSaneIndex(index)) return {};
    return readBands(objectMember(m_entry, "CustomEQHzValueInfo"), index);
}

void CDe6533Profiledata::setCustomEq(int index, const std::vector<int>& values)
{
    if (!isSaneIndex(index)) return;
    Json::Value& bands = jsonx::arrayElement(objectMember(m_entry, "CustomEQHzValueInfo"), Json::ArrayIndex(index));
    for (size_t band = 0; band < values.size() && band < size_t(kBandCount); ++band)
        objectMember(jsonx::arrayElement(bands, Json::ArrayIndex(band)), "value") = values[band];
}

std::vector<std::string> CDe6533Profiledata::getCustomEqNames()
{
    std::vector<std::string> names;
    const Json::Value& list = member(m_entry, "CustomEQNameInfo");
    if (!list.isArray()) return names;
    for (const Json::Value& e : list) names.push_back(jsonx::stringAt(e, "Name"));
    return names;
}

void CDe6533Profiledata::setCustomEqNames(const std::vector<std::string>& names)
{
    Json::Value list(Json::arrayValue);
    for (const std::string& n : names) {
        Json::Value e(Json::objectValue);
        e["Name"] = n;
        list.append(e);
    }
    objectMember(m_entry, "CustomEQNameInfo") = list;
}
