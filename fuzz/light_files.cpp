// Light files of any content: "default_light.json", the light configuration and an effect file.
#include <cstdint>
#include <string>

#include "lighting/lightfiles.h"
#include "profiles/jsonfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    Json::Value doc;
    if (!parseJsonText(std::string(reinterpret_cast<const char*>(bytes), size), doc)) return 0;
    for (int type = -1; type <= 4; ++type) {
        LightModeTable table;
        readModeTable(doc, type, table);
        // The three lists are parallel, with one name and one visible flag per value, so one mode
        // index must fit them all.
        if (table.names.size() != table.values.size() || table.visible.size() != table.values.size()) __builtin_trap();
        for (size_t m = 0; m < table.values.size(); ++m) {
            // Several modes may share an effect, and the lookup must not land after the mode asked
            // about: if modes 1 and 3 share one, asking for 3 may give 1 but not 4.
            if (table.modeForEffect(table.effectForMode(int(m))) > int(m)) __builtin_trap();
        }
        std::vector<std::string> names;
        readUserEffectNames(doc, type, names);
        for (int mode : {-1, 0, 12, 255}) {
            const std::string id = userEffectId(doc, type, mode);
            // A slash or ".." would change the folder if the id became part of a path.
            if (id.find('/') != std::string::npos || id == "..") __builtin_trap();
        }
    }
    effectStepsFromDocument(doc);
    return 0;
}
