// A profile file of any content loaded by each kind of profile data object: every getter and
// setter must cope, and saving must leave a readable file.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/fileutil.h"
#include "profiles/jsonfile.h"
#include "profiles/profiledata.h"

namespace {
// Gives this process its own folder, named by process id so that parallel runs do not overwrite
// each other's files.
std::filesystem::path workFolder()
{
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("kestrune_fuzz_profile_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    // Declared after dir, so it is destroyed before it at exit and the path is still valid when
    // the folder is removed.
    static const struct Cleanup {
        ~Cleanup()
        {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } cleanup;
    return dir;
}

// Writes the input to disk, loads it, then feeds what the getters return back into the setters, so
// values taken from a malformed file also travel the write path. It ends with a save and a
// re-read.
template <class Data>
void exercise(Data& data, const std::string& text)
{
    const auto path = workFolder() / "p.Json";
    writeFileAtomic(path, text);
    data.setDefaultProfilePath(workFolder() / "absent.Json");
    data.setLightConfigPath(workFolder() / "morvel_light.config");
    data.loadProfile(path);
    data.loadLightConfiguration({});
    data.setLightInfo(data.getLightInfo());
    data.setAudioLightInfo(data.getAudioLightInfo());
    data.getLightList();
    data.getLedEffectList();
    std::vector<uint8_t> table(512, 0x20), map(126);
    // The largest entry is 125 * 2 = 250, so all 126 positions fit in a byte without wrapping.
    for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t(i * 2);
    data.setKeyRowMap(map);
    data.setFnKeyPositions({1, 5, 110});
    data.setCurrentKeyTable(table, 1);
    data.setKeyList(data.getKeyList());
    data.setFnKeyList(data.getFnKeyList());
    data.save();
    // Whatever the input was, even empty text or a bare array, the saved file must parse to a JSON
    // object.
    if (!readJsonFile(path).isObject()) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    CKeyboardProfiledata keyboard;
    exercise(keyboard, text);
    keyboard.setSystemStages(keyboard.getSystemStages());
    // Read once so that the colours are fetched from and stored to the same group.
    const int group = keyboard.getCustomLightGroup();
    keyboard.setCustomLightColors(keyboard.getCustomLightColors(group, 126), group);

    CMouseProfiledata mouse;
    exercise(mouse, text);
    mouse.setDpiStages(mouse.getDpiStages());
    mouse.setActiveDpiStage(mouse.getActiveDpiStage());
    mouse.setMouseSystem(mouse.getMouseSystem());
    mouse.getCorrectInfo();

    CDe6533Profiledata headset;
    exercise(headset, text);
    // Kept as a copy because its eqType and customEqSelectIndex, which come from the loaded file,
    // serve as arguments for the equaliser calls below.
    const HeadsetSystemSettings s = headset.getSystemSetStages();
    headset.setSystemSetStages(s);
    headset.setEq(s.eqType, headset.getEq(s.eqType));
    headset.setCustomEq(s.customEqSelectIndex, headset.getCustomEq(s.customEqSelectIndex));
    headset.setCustomEqNames(headset.getCustomEqNames());
    // exercise() saved before these headset setters ran, so a second save is needed to write out
    // their values.
    headset.save();
    return 0;
}
