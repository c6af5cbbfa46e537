/*
 * Reads and writes the colour picker's JSON file. loadColourOptionFile yields the document,
 * falling back on the template, and colourOptionsFrom turns it into a plain record without
 * changing it. Saving does not go through that record: each save function reads the file anew,
 * lets its store function change one array and one selection in the document, and writes it back.
 * The store functions repair missing or mistyped parts on the way through rootOf and arrayOf.
 */
#include "lighting/colouroptions.h"

#include <cstdio>

#include "platform/debugout.h"
#include "platform/fileutil.h"
#include "profiles/jsonfile.h"

namespace {
const char* const kRoot = "coloroptioninfo";
const char* const kPresets = "palletDialogcoloroption";
const char* const kPresetSelected = "palletDialogcoloroption_selectitem";
const char* const kCollected = "palletDialogcollectcoloroption";
const char* const kCollectedSelected = "palletDialogcollectcoloroption_selectitem";

Json::Value& rootOf(Json::Value& doc)
{
    if (!doc.isObject()) doc = Json::Value(Json::objectValue);
    Json::Value& root = doc[kRoot];
    if (!root.isObject()) root = Json::Value(Json::objectValue);
    return root;
}

// Short arrays are padded with empty objects so that the store loops can index all 20 slots;
// elements beyond them stay. The reference points into the document.
Json::Value& arrayOf(Json::Value& root, const char* key)
{
    Json::Value& a = root[key];
    if (!a.isArray()) a = Json::Value(Json::arrayValue);
    while (a.size() < Json::ArrayIndex(kColourSlots)) a.append(Json::Value(Json::objectValue));
    return a;
}

int selectionOf(const Json::Value& root, const char* key, int fallback)
{
    const Json::Value& v = root[key];
    return v.isInt() ? v.asInt() : fallback;
}
}  // namespace

std::string colourHex(uint32_t argb)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", argb);
    return text;
}

bool parseColourHex(const Json::Value& value, uint32_t& argb)
{
    if (!value.isString()) return false;
    const std::string t = value.asString();
    // The checks keep std::stoul from throwing and keep out what it would accept by itself, such
    // as a sign, leading spaces or "0x". Eight digits at most fit 32 bits; "FF" gives 0x000000FF.
    if (t.empty() || t.size() > 8 || t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    argb = uint32_t(std::stoul(t, nullptr, 16));
    return true;
}

Json::Value loadColourOptionFile(const std::filesystem::path& file, const std::filesystem::path& templateFile,
                                 bool* restored)
{
    if (restored) *restored = false;
    Json::Value doc = readJsonFile(file);
    if (doc.isObject()) return doc;
    // The old bytes must be copied before the template is written over them. A missing or empty
    // file leaves nothing to keep.
    if (auto bytes = readRegularFile(file); bytes && !bytes->empty()) {
        std::filesystem::path backup = file;
        backup += ".bad";
        if (writeFileAtomic(backup, *bytes)) debugOut("damaged colour file kept as " + backup.string());
    }
    Json::Value templ = readJsonFile(templateFile);
    if (!templ.isObject()) return Json::Value();
    writeJsonFile(file, templ);
    if (restored) *restored = true;
    return templ;
}

ColourOptions colourOptionsFrom(const Json::Value& doc)
{
    ColourOptions o;
    if (!doc.isObject() || !doc[kRoot].isObject()) return o;
    const Json::Value& root = doc[kRoot];
    o.selectedPreset = selectionOf(root, kPresetSelected, o.selectedPreset);
    const Json::Value& presets = root[kPresets];
    const Json::Value& collected = root[kCollected];
    for (int n = 0; n < kColourSlots; ++n) {
        const auto i = Json::ArrayIndex(n);
        // On failure the parser leaves its output alone, so an unreadable preset stays 0 and is
        // marked unknown.
        if (presets.isArray() && i < presets.size() && presets[i].isObject())
            o.presetKnown[size_t(n)] = parseColourHex(presets[i]["color"], o.presets[size_t(n)]);
        if (collected.isArray() && i < collected.size() && collected[i].isObject()) {
            const Json::Value& e = collected[i];
            o.collectedKnown[size_t(n)] = true;
            const std::string mark = e["UserData"].isString() ? e["UserData"].asString() : std::string();
            uint32_t c = 0;
            // A slot counts as filled only with both the mark "1" and a readable colour; otherwise
            // it gets opaque white, which storeCollectedColours also writes for empty slots.
            o.filled[size_t(n)] = mark == "1" && parseColourHex(e["color"], c);
            o.collected[size_t(n)] = o.filled[size_t(n)] ? c : 0xFFFFFFFFu;
        }
    }
    return o;
}

void storePresetColours(Json::Value& doc, const std::array<uint32_t, kColourSlots>& presets, int selected)
{
    Json::Value& root = rootOf(doc);
    Json::Value& a = arrayOf(root, kPresets);
    for (int n = 0; n < kColourSlots; ++n) {
        Json::Value& e = a[Json::ArrayIndex(n)];
        // Members other than the colour survive, since an existing object is changed in place.
        if (!e.isObject()) e = Json::Value(Json::objectValue);
        e["color"] = colourHex(presets[size_t(n)]);
    }
    root[kPresetSelected] = selected;
}

void storeCollectedColours(Json::Value& doc, const std::array<uint32_t, kColourSlots>& colours,
                           const std::array<bool, kColourSlots>& filled, int selected)
{
    Json::Value& root = rootOf(doc);
    Json::Value& a = arrayOf(root, kCollected);
    for (int n = 0; n < kColourSlots; ++n) {
        Json::Value& e = a[Json::ArrayIndex(n)];
        if (!e.isObject()) e = Json::Value(Json::objectValue);
        e["color"] = colourHex(filled[size_t(n)] ? colours[size_t(n)] : 0xFFFFFFFFu);
        e["UserData"] = filled[size_t(n)] ? "1" : "0";
    }
    root[kCollectedSelected] = selected;
}

bool savePresetColours(const std::filesystem::path& file, const std::array<uint32_t, kColourSlots>& presets,
                       int selected)
{
    // Reading again here picks up collected colours saved since the picker loaded the file, which
    // writing an older document would undo.
    Json::Value doc = readJsonFile(file);
    storePresetColours(doc, presets, selected);
    return writeJsonFile(file, doc);
}

bool saveCollectedColours(const std::filesystem::path& file, const std::array<uint32_t, kColourSlots>& colours,
                          const std::array<bool, kColourSlots>& filled, int selected)
{
    // The presets are likewise taken from the file as it is now, not from the caller.
    Json::Value doc = readJsonFile(file);
    storeCollectedColours(doc, colours, filled, selected);
    return writeJsonFile(file, doc);
}
