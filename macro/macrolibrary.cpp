/*
 * Carries out macro changes that reach beyond the list or need checks first: deletion across
 * profiles, renaming, checked import, and loading and saving rows of actions. A key refers to its
 * macro by list position, so a deletion resets the keys that play the macro and lowers the higher
 * positions, for keys in memory and in stored profiles. deleteMacroEverywhere rewrites the
 * profiles first and then removes the entry through removeMacroRecord. Renaming and saving under a
 * name both match names through findMacroByName.
 */
#include "macro/macrolibrary.h"

#include <algorithm>
#include <system_error>

#include "keys/keycodes.h"
#include "platform/fileutil.h"
#include "profiles/jsonfile.h"
#include "profiles/profilestore.h"

namespace fs = std::filesystem;

namespace {

std::string folded(std::string_view s)
{
    const char* ws = " \t\r\n\f\v";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    s = s.substr(b, s.find_last_not_of(ws) - b + 1);
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool isMacroType(uint8_t type)
{
    return type == AssignmentType::Macro || type == AssignmentType::MacroRepeat;
}

// The key lists of a profile document that may hold macro assignments.
constexpr const char* kKeyLists[] = {"KeyList", "KeyFnList"};

// Only the first element of "Device" is used. The member test comes before the lookup because
// operator[] on a non-const JsonCpp value inserts a missing member. The pointer leads into the
// given document, so edits through it change that document.
Json::Value* deviceEntry(Json::Value& profile)
{
    if (!profile.isObject()) return nullptr;
    if (!profile.isMember("Device")) return nullptr;
    Json::Value& devices = profile["Device"];
    if (!devices.isArray() || devices.empty() || !devices[0].isObject()) return nullptr;
    return &devices[0];
}

// Keeps the low 24 bits. Negative numbers take the signed branch and wrap, so -1 gives 0xFFFFFF;
// anything that is not an integer gives 0.
uint32_t assignmentOf(const Json::Value& key, const char* member)
{
    if (!key.isObject()) return 0;
    const Json::Value& v = key[member];
    return v.isInt64() ? uint32_t(v.asInt64()) & 0xFFFFFF : v.isUInt64() ? uint32_t(v.asUInt64()) & 0xFFFFFF : 0;
}

}  // namespace

bool isMacroAssignment(const KeyAssignment& a)
{
    return isMacroType(a.type);
}

bool keysUseMacro(const std::vector<KeyEntry>& keys, int index)
{
    return std::any_of(keys.begin(), keys.end(),
                       [&](const KeyEntry& k) { return isMacroAssignment(k.current) && k.current.code1 == index; });
}

// With macro 2 deleted, a key on 1 is left alone, a key on 2 returns to its default and a key on 3
// moves to 2.
bool repointMacroKeys(std::vector<KeyEntry>& keys, int deleted)
{
    bool changed = false;
    for (KeyEntry& k : keys) {
        if (!isMacroAssignment(k.current)) continue;
        if (k.current.code1 == deleted) {
            // Assigning the default overwrites the whole structure, so the key's own keyIndex is
            // saved and put back.
            const uint16_t index = k.current.keyIndex;
            k.current = k.defaultAssignment;
            k.current.keyIndex = index;
            changed = true;
        } else if (k.current.code1 > deleted) {
            --k.current.code1;
            changed = true;
        }
    }
    return changed;
}

bool profileUsesMacro(const Json::Value& profile, int index)
{
    // Works on a copy because deviceEntry takes a document it may change, and the lookup of a
    // missing key list below would insert a null member.
    Json::Value copy = profile;
    Json::Value* entry = deviceEntry(copy);
    if (!entry) return false;
    for (const char* list : kKeyLists) {
        const Json::Value& keys = (*entry)[list];
        if (!keys.isArray()) continue;
        for (const Json::Value& k : keys) {
            const KeyAssignment a = KeyAssignment::fromValue(0, assignmentOf(k, "Assignment"));
            if (isMacroAssignment(a) && a.code1 == index) return true;
        }
    }
    return false;
}

bool repointProfileMacros(Json::Value& profile, int deleted)
{
    Json::Value* entry = deviceEntry(profile);
    if (!entry) return false;
    bool changed = false;
    for (const char* list : kKeyLists) {
        // The isMember test keeps a missing list from being inserted into a document that may be
        // saved afterwards.
        if (!entry->isMember(list) || !(*entry)[list].isArray()) continue;
        for (Json::Value& k : (*entry)[list]) {
            if (!k.isObject()) continue;
            KeyAssignment a = KeyAssignment::fromValue(0, assignmentOf(k, "Assignment"));
            if (!isMacroAssignment(a)) continue;
            if (a.code1 == deleted) {
                k["Assignment"] = Json::Int(assignmentOf(k, "DefaultAssignment"));
            } else if (a.code1 > deleted) {
                --a.code1;
                k["Assignment"] = Json::Int(a.value());
            } else {
                // A macro before the deleted one keeps its position and must not count as a
                // change, or the profile would be rewritten for nothing.
                continue;
            }
            changed = true;
        }
    }
    return changed;
}

// The index is checked before any file is touched. Profiles that need no change appear in neither
// result list; those that cannot be used or written go into skipped and do not stop the run. ok is
// set only after the list entry is gone, so changed can be filled although error is set.
MacroDeletion deleteMacroEverywhere(const fs::path& macroFolder, int index, const std::vector<fs::path>& profileFiles)
{
    MacroDeletion out;
    const std::vector<MacroListEntry> entries = readMacroList(macroFolder);
    if (index < 0 || size_t(index) >= entries.size()) {
        out.error = "no macro number " + std::to_string(index);
        return out;
    }
    for (const fs::path& file : profileFiles) {
        Json::Value doc = readJsonFile(file);
        if (!deviceEntry(doc)) {
            out.skipped.push_back(file);
            continue;
        }
        if (!repointProfileMacros(doc, index)) continue;
        if (writeJsonFile(file, doc))
            out.changed.push_back(file);
        else
            out.skipped.push_back(file);
    }
    if (!removeMacroRecord(macroFolder, index)) {
        out.error = "cannot rewrite " + macroListPath(macroFolder).string();
        return out;
    }
    out.ok = true;
    return out;
}

std::vector<fs::path> deviceProfileFiles(const fs::path& profileFolder, const fs::path& currentProfile)
{
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::exists(profileFolder / CProfileStore::kListFileName, ec)) return out;
    CProfileStore store(profileFolder, {}, 0);
    store.initialiseStore(true);
    fs::path current;
    for (int i = 0; i < store.profileCount(); ++i) {
        const fs::path p = store.profilePathAt(i);
        if (p.empty()) continue;
        // fs::equivalent compares the files themselves, so two spellings of one path still match.
        // The current profile is held back and goes last, which makes deleteMacroEverywhere
        // rewrite it after the others.
        if (!currentProfile.empty() && fs::equivalent(p, currentProfile, ec))
            current = p;
        else
            out.push_back(p);
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

// Stops at the first fault and counts actions from 1 in its message, so a bad third element
// reports "action 3: ". The contents of the "Action" and "Delay" texts are not examined.
bool validateMacroDocument(const Json::Value& doc, std::string* why)
{
    auto fail = [&](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    if (!doc.isObject()) return fail("not a macro file (no JSON object)");
    const Json::Value* events = doc.find("Events", "Events" + 6);
    if (!events || !events->isArray()) return fail("not a macro file (no \"Events\" list)");
    if (events->size() > Json::ArrayIndex(MacroLimits::MaxEvents))
        return fail("the macro holds " + std::to_string(events->size()) + " actions; at most " +
                    std::to_string(MacroLimits::MaxEvents) + " are allowed");
    for (Json::ArrayIndex i = 0; i < events->size(); ++i) {
        const Json::Value& e = (*events)[i];
        const std::string at = "action " + std::to_string(i + 1) + ": ";
        if (!e.isObject()) return fail(at + "not an object");
        if (!e["Action"].isString()) return fail(at + "no \"Action\" text");
        if (!e["Button"].isIntegral()) return fail(at + "no integer \"Button\"");
        if (!e["Type"].isIntegral()) return fail(at + "no integer \"Type\"");
        const Json::Value& delay = e["Delay"];
        if (!delay.isString() && !delay.isIntegral()) return fail(at + "no \"Delay\"");
        // isIntegral also accepts numbers beyond the signed 64-bit range; these become -1, which
        // is not in the list, and are refused.
        const int64_t type = e["Type"].isInt64() ? e["Type"].asInt64() : -1;
        static constexpr int64_t kKnown[] = {1, 2, 3, 4, 5, 9, 10};
        if (std::find(std::begin(kKnown), std::end(kKnown), type) == std::end(kKnown))
            return fail(at + "unknown action type " + e["Type"].toStyledString().substr(0, 20));
    }
    return true;
}

std::optional<MacroListEntry> importCheckedMacroFile(const fs::path& folder, const fs::path& source, std::string* error)
{
    auto text = readRegularFile(source);
    if (!text) {
        if (error) *error = "cannot read " + source.string();
        return std::nullopt;
    }
    Json::Value doc;
    std::string why;
    if (!parseJsonText(*text, doc, &why)) {
        // The parser's message spans lines; one line is enough here.
        std::replace(why.begin(), why.end(), '\n', ' ');
        while (!why.empty() && why.back() == ' ') why.pop_back();
        if (error) *error = "not a JSON file: " + why;
        return std::nullopt;
    }
    // Stricter than importMacroFile, which asks only for an "Events" array. Nothing is written
    // before these checks pass; importMacroFile then reads the source itself and adds the entry.
    if (!validateMacroDocument(doc, error)) return std::nullopt;
    return importMacroFile(folder, source, error);
}

MacroRenameResult renameMacro(const fs::path& folder, int index, const std::string& name)
{
    const std::vector<MacroListEntry> entries = readMacroList(folder);
    if (index < 0 || size_t(index) >= entries.size()) return MacroRenameResult::NoSuchMacro;
    // Blank has to be ruled out first, since findMacroByName answers -1 for it and the name would
    // pass as free.
    if (folded(name).empty()) return MacroRenameResult::Blank;
    // Renaming to any name already in the list, the macro's own included, is refused.
    if (findMacroByName(entries, name) >= 0) return MacroRenameResult::NameTaken;
    return renameMacroRecord(folder, index, name) ? MacroRenameResult::Done : MacroRenameResult::WriteFailed;
}

int findMacroByName(const std::vector<MacroListEntry>& entries, std::string_view name)
{
    const std::string key = folded(name);
    if (key.empty()) return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (folded(entries[i].name) == key) return int(i);
    return -1;
}

// damaged is set for a missing file as well as an unreadable one, but not for an object without an
// "Events" array, which just gives no rows.
std::vector<MacroAction> loadMacroActions(const fs::path& folder, const std::string& guid, bool* damaged,
                                          bool stopAtSideButton)
{
    std::vector<MacroAction> rows;
    const auto path = macroFilePath(folder, guid);
    const Json::Value doc = path ? readJsonFile(*path) : Json::Value();
    if (damaged) *damaged = !doc.isObject();
    const Json::Value& events = doc.isObject() ? doc["Events"] : doc;
    if (!events.isArray()) return rows;
    for (const Json::Value& e : events) {
        if (rows.size() >= size_t(MacroLimits::MaxEvents)) break;
        MacroAction a;
        a.event = macroEventFromJson(e);
        // Marks a zero stored as a number so that saveMacroActions can write it as a number again.
        // It must be taken before the clamp: a numeric -5 also ends as 0 but is not marked, and is
        // saved as text.
        a.integerDelay = e.isObject() && e["Delay"].isIntegral() && a.event.delay == 0;
        a.event.delay = clampMacroDelay(a.event.delay);
        if (stopAtSideButton && a.event.type == MacroEventType::MouseButton &&
            (a.event.button == 8 || a.event.button == 16))
            break;
        rows.push_back(a);
    }
    return rows;
}

bool saveMacroActions(const fs::path& folder, const MacroListEntry& macro, const std::vector<MacroAction>& rows)
{
    const auto path = macroFilePath(folder, macro.guid);
    if (!path) return false;
    Json::Value doc = readJsonFile(*path);
    if (!doc.isObject()) doc = Json::Value(Json::objectValue);
    doc["MacroName"] = macro.name;
    doc["Guid"] = macro.guid;
    Json::Value events(Json::arrayValue);
    for (const MacroAction& a : rows) {
        MacroEvent e = a.event;
        e.delay = clampMacroDelay(e.delay);
        Json::Value v = macroEventToJson(e);
        // The mark counts only while the delay is still 0. A marked row since changed to 30 is
        // saved as the text "30".
        if (a.integerDelay && e.delay == 0) v["Delay"] = 0;
        events.append(v);
    }
    doc["Events"] = events;
    doc["Version"] = kMacroFileVersion;
    return writeJsonFile(*path, doc);
}

// An existing name reuses that macro's identifier and position, so keys assigned to it keep
// pointing at it. The spelling in the list is kept: saving as " jump" replaces the actions of
// "Jump" and leaves its name.
std::optional<MacroListEntry> saveMacroUnderName(const fs::path& folder, const std::string& name,
                                                 const std::vector<MacroAction>& rows)
{
    std::vector<MacroListEntry> entries = readMacroList(folder);
    std::optional<MacroListEntry> target;
    if (const int found = findMacroByName(entries, name); found >= 0) {
        target = entries[size_t(found)];
    } else {
        // findMacroByName answers -1 for a blank name too, so blank is refused here before a macro
        // is added.
        if (folded(name).empty()) return std::nullopt;
        target = addMacroRecord(folder, name);
    }
    if (!target || !saveMacroActions(folder, *target, rows)) return std::nullopt;
    return target;
}
