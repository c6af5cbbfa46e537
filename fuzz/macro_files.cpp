// Macro list and macro files as they come from disk (or an import): any bytes must parse, pack and
// build a device block without crashing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "macro/macroblob.h"
#include "macro/macrofiles.h"
#include "macro/macrolibrary.h"
#include "profiles/jsonfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Json::Value doc;
    if (!parseJsonText(std::string(reinterpret_cast<const char*>(data), size), doc)) return 0;

    auto entries = parseMacroList(doc);
    (void)isAcceptableMacroName(entries, "macro_1");
    (void)defaultMacroName(entries);
    for (const auto& e : entries) (void)macroFilePath("/nonexistent", e.guid);

    MacroFileData file = parseMacroFile(doc);
    MacroRecord record;
    for (const MacroEvent& e : file.events) {
        record.push_back(packMacroEvent(e));
        (void)macroEventToJson(e);
        (void)clampMacroDelay(e.delay);
    }
    // The checks of an import, and the re-pointing of a (profile) document for a deleted macro.
    std::string why;
    (void)validateMacroDocument(doc, &why);
    (void)profileUsesMacro(doc, 1);
    Json::Value profile = doc;
    (void)repointProfileMacros(profile, 1);

    MacroRecord fromJson = packMacroEvents(doc.isObject() ? doc["Events"] : doc);
    (void)buildMacroBlob({record, fromJson});
    return 0;
}
