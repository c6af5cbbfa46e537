/*
 * Keeps a folder's macro list and the action files beside it in step. No list is held in memory
 * between calls: adding, removing and renaming read it through readMacroList, change that copy and
 * hand the whole of it to writeMacroList. That function reads the stored document once more, so
 * that members unknown to this code survive. Reading can itself write, because a list that exists
 * but does not parse is rebuilt from the action files. Import builds on adding and takes the new
 * entry out again when the copy fails.
 */
#include "macro/macrofiles.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <system_error>

#include "platform/debugout.h"
#include "platform/fileutil.h"
#include "profiles/jsonfile.h"
#include "profiles/profileutil.h"

namespace fs = std::filesystem;

namespace {

// The object test must come first, because JsonCpp's member lookup does not accept an array, text
// or number.
std::string stringMember(const Json::Value& object, const char* key)
{
    if (!object.isObject()) return {};
    const Json::Value& v = object[key];
    return v.isString() ? v.asString() : std::string();
}

// Lowers only A to Z, whatever the locale. Bytes of UTF-8 letters outside ASCII pass unchanged, so
// names differing only in the case of such a letter count as different.
std::string foldCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trimmed(std::string_view s)
{
    const char* ws = " \t\r\n\f\v";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// The folder's list document, or an empty object when it is missing or unreadable.
// A damaged list is kept beside it before the caller writes a new one over it.
Json::Value listDocument(const fs::path& folder)
{
    Json::Value doc;
    if (readJsonFileChecked(macroListPath(folder), doc) == JsonFileState::Damaged || (!doc.isNull() && !doc.isObject()))
        keepDamagedFile(macroListPath(folder));
    if (!doc.isObject()) doc = Json::Value(Json::objectValue);
    return doc;
}

// The file is checked as well as the list: a .mac file left without an entry would otherwise lend
// its old actions to a new macro given the same identifier.
bool isUsedIdentifier(const fs::path& folder, const std::vector<MacroListEntry>& entries, const std::string& id)
{
    for (const auto& e : entries)
        if (e.guid == id) return true;
    std::error_code ec;
    auto path = macroFilePath(folder, id);
    return path && fs::exists(*path, ec);
}

}  // namespace

fs::path macroListPath(const fs::path& folder)
{
    return folder / kMacroListFileName;
}

std::optional<fs::path> macroFilePath(const fs::path& folder, std::string_view guid)
{
    if (!isPlainFileName(guid)) return std::nullopt;
    std::string name(guid);
    name += kMacroFileExtension;
    return folder / name;
}

std::vector<MacroListEntry> parseMacroList(const Json::Value& document)
{
    std::vector<MacroListEntry> entries;
    if (!document.isObject()) return entries;
    const Json::Value& info = document["MacroInfo"];
    if (!info.isArray()) return entries;
    entries.reserve(info.size());
    for (const Json::Value& e : info) entries.push_back({stringMember(e, "MacroName"), stringMember(e, "Guid")});
    return entries;
}

std::optional<std::vector<MacroListEntry>> loadMacroList(const fs::path& listFile)
{
    Json::Value doc = readJsonFile(listFile);
    if (!doc.isObject()) {
        // A device without macros yet has no list: nothing to say about that.
        std::error_code ec;
        if (fs::exists(listFile, ec)) debugOut("macro list unreadable: " + listFile.string());
        return std::nullopt;
    }
    return parseMacroList(doc);
}

namespace {

std::optional<std::vector<MacroListEntry>> rebuildMacroList(const fs::path& folder)
{
    std::vector<MacroListEntry> entries;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        const fs::path& p = item.path();
        if (p.extension() != kMacroFileExtension || !item.is_regular_file(ec)) continue;
        // The identifier comes from the file name, not from the "Guid" inside, because an imported
        // file keeps the "Guid" it was made with.
        const std::string guid = p.stem().string();
        if (!isPlainFileName(guid)) continue;
        Json::Value doc = readJsonFile(p);
        if (!doc.isObject()) continue;
        entries.push_back({stringMember(doc, "MacroName"), guid});
    }
    if (entries.empty()) return std::nullopt;
    // Identifiers are creation times, so their order is the order the macros were made in.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.guid < b.guid; });
    if (entries.size() > static_cast<size_t>(MacroLimits::MaxMacros)) entries.resize(MacroLimits::MaxMacros);
    std::vector<MacroListEntry> named;
    for (auto& e : entries) {
        // Names are checked against those already taken over, so the older macro keeps a shared
        // name. Files named "Jump", "jump" and "" become "Jump", "macro_1" and "macro_2".
        if (!isAcceptableMacroName(named, e.name)) e.name = defaultMacroName(named);
        named.push_back(e);
    }
    const fs::path list = macroListPath(folder);
    fs::path backup = list;
    backup += ".bad";
    // The broken list has to be moved away before the write: writeMacroList then finds no list and
    // starts from an empty document. If the move fails, nothing is written and the broken file
    // stays in place.
    fs::rename(list, backup, ec);
    if (ec || !writeMacroList(folder, named)) {
        debugOut("macro list could not be rebuilt: " + list.string());
        return std::nullopt;
    }
    debugOut("macro list rebuilt from the macro files: " + list.string());
    return named;
}

}  // namespace

std::optional<std::vector<MacroListEntry>> readMacroListIfPresent(const fs::path& folder)
{
    const fs::path list = macroListPath(folder);
    // loadMacroList gives none for a missing and for an unreadable list alike. The existence test
    // tells them apart, so a folder without a list is not rebuilt.
    if (auto entries = loadMacroList(list)) return entries;
    std::error_code ec;
    if (!fs::exists(list, ec)) return std::nullopt;
    return rebuildMacroList(folder);
}

std::vector<MacroListEntry> readMacroList(const fs::path& folder)
{
    return readMacroListIfPresent(folder).value_or(std::vector<MacroListEntry>{});
}

bool writeMacroList(const fs::path& folder, const std::vector<MacroListEntry>& entries)
{
    Json::Value doc = listDocument(folder);
    // Members of an entry that this code does not name stay with the macro they belong to.
    std::map<std::string, Json::Value> previous;
    if (doc["MacroInfo"].isArray()) {
        for (const Json::Value& e : doc["MacroInfo"]) {
            std::string guid = stringMember(e, "Guid");
            // emplace keeps the first of two entries with the same identifier. Entries without one
            // are left out, since an empty identifier cannot tell which macro the members belong
            // to.
            if (!guid.empty() && e.isObject()) previous.emplace(guid, e);
        }
    }
    Json::Value info(Json::arrayValue);
    for (const auto& entry : entries) {
        Json::Value e(Json::objectValue);
        if (auto it = previous.find(entry.guid); it != previous.end() && !entry.guid.empty()) e = it->second;
        e["MacroName"] = entry.name;
        e["Guid"] = entry.guid;
        info.append(e);
    }
    doc["MacroInfo"] = info;
    return writeJsonFile(macroListPath(folder), doc);
}

MacroFileData parseMacroFile(const Json::Value& document)
{
    MacroFileData data;
    if (!document.isObject()) return data;
    data.name = stringMember(document, "MacroName");
    data.guid = stringMember(document, "Guid");
    const Json::Value& events = document["Events"];
    if (events.isArray()) {
        data.events.reserve(events.size());
        for (const Json::Value& e : events) data.events.push_back(macroEventFromJson(e));
    }
    return data;
}

MacroFileData readMacroFile(const fs::path& folder, std::string_view guid)
{
    auto path = macroFilePath(folder, guid);
    if (!path) return {};
    Json::Value doc = readJsonFile(*path);
    if (!doc.isObject()) {
        debugOut("macro file unreadable: " + path->string());
        return {};
    }
    return parseMacroFile(doc);
}

bool writeMacroFile(const fs::path& folder, const MacroFileData& data)
{
    auto path = macroFilePath(folder, data.guid);
    if (!path) return false;
    // The stored file is read first so that its other members are carried over; "Events" is
    // replaced as a whole.
    Json::Value doc = readJsonFile(*path);
    if (!doc.isObject()) doc = Json::Value(Json::objectValue);
    doc["MacroName"] = data.name;
    doc["Guid"] = data.guid;
    Json::Value events(Json::arrayValue);
    for (const auto& e : data.events) events.append(macroEventToJson(e));
    doc["Events"] = events;
    doc["Version"] = kMacroFileVersion;
    return writeJsonFile(*path, doc);
}

std::string makeMacroIdentifier(std::chrono::system_clock::time_point when)
{
    return makeTimestampId(when);
}

// Writes only the list. The .mac file comes into being when the actions are saved, and until then
// the macro reads as having none. The name is stored as given, without a check.
std::optional<MacroListEntry> addMacroRecord(const fs::path& folder, const std::string& name)
{
    std::vector<MacroListEntry> entries = readMacroList(folder);
    if (entries.size() >= static_cast<size_t>(MacroLimits::MaxMacros)) return std::nullopt;
    auto when = std::chrono::system_clock::now();
    std::string id = makeMacroIdentifier(when);
    // Two macros made within the same millisecond must not share a file.
    while (isUsedIdentifier(folder, entries, id)) {
        when += std::chrono::milliseconds(1);
        id = makeMacroIdentifier(when);
    }
    MacroListEntry entry{name, id};
    entries.push_back(entry);
    if (!writeMacroList(folder, entries)) return std::nullopt;
    return entry;
}

bool removeMacroRecord(const fs::path& folder, int index)
{
    std::vector<MacroListEntry> entries = readMacroList(folder);
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return false;
    // Copied before the erase, which moves the later entries down over this place.
    const std::string guid = entries[static_cast<size_t>(index)].guid;
    entries.erase(entries.begin() + index);
    // The list goes first: if this write fails, the entry still has its file. A failed delete
    // afterwards is ignored, and isUsedIdentifier then keeps the leftover file's identifier from
    // being given out again.
    if (!writeMacroList(folder, entries)) return false;
    // Another entry may (in a hand-edited list) name the same file; keep it for that one.
    bool stillListed = false;
    for (const auto& e : entries) stillListed = stillListed || e.guid == guid;
    if (auto path = macroFilePath(folder, guid); path && !stillListed) {
        std::error_code ec;
        fs::remove(*path, ec);
    }
    return true;
}

// Changes the list alone; the "MacroName" inside the .mac file stays as it was.
bool renameMacroRecord(const fs::path& folder, int index, const std::string& name)
{
    std::vector<MacroListEntry> entries = readMacroList(folder);
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return false;
    entries[static_cast<size_t>(index)].name = name;
    return writeMacroList(folder, entries);
}

std::optional<MacroListEntry> importMacroFile(const fs::path& folder, const fs::path& source, std::string* error)
{
    auto fail = [&](std::string why) -> std::optional<MacroListEntry> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    auto bytes = readWholeFile(source);
    if (!bytes) return fail("cannot read " + source.string());
    Json::Value doc;
    std::string why;
    if (!parseJsonText(*bytes, doc, &why)) return fail("not a JSON file: " + why);
    if (!doc.isObject() || !doc["Events"].isArray()) return fail("no \"Events\" list of actions");
    std::vector<MacroListEntry> entries = readMacroList(folder);
    // Tested here although addMacroRecord tests it too, because that returns the same none for a
    // full list and a failed write, and the message should tell which it was.
    if (entries.size() >= static_cast<size_t>(MacroLimits::MaxMacros)) return fail("the macro list is full");
    auto entry = addMacroRecord(folder, defaultMacroName(entries));
    if (!entry) return fail("cannot write " + macroListPath(folder).string());
    auto target = macroFilePath(folder, entry->guid);
    if (!target || !writeFileAtomic(*target, *bytes)) {
        // addMacroRecord appends, so the entry to take back is the last one of the list read
        // afresh.
        removeMacroRecord(folder, static_cast<int>(readMacroList(folder).size()) - 1);
        return fail("cannot write the macro file");
    }
    return entry;
}

// Copies without parsing, so a file that is not valid JSON is exported as it is.
bool exportMacroFile(const fs::path& folder, std::string_view guid, const fs::path& target)
{
    auto path = macroFilePath(folder, guid);
    if (!path) return false;
    auto bytes = readWholeFile(*path);
    return bytes && writeFileAtomic(target, *bytes);
}

bool isAcceptableMacroName(const std::vector<MacroListEntry>& entries, std::string_view name, int ignoreIndex)
{
    std::string_view t = trimmed(name);
    if (t.empty()) return false;
    const std::string folded = foldCase(t);
    for (size_t i = 0; i < entries.size(); ++i) {
        // The default of -1 matches no entry, so a new name is compared with the whole list. "Jump
        // " beside "JUMP" is refused, as both fold to "jump".
        if (static_cast<int>(i) == ignoreIndex) continue;
        if (foldCase(trimmed(entries[i].name)) == folded) return false;
    }
    return true;
}

// The loop ends because each entry can block at most one candidate: k entries leave one free by n
// = k + 1. With "Macro_1" and "macro_3" in the list the result is "macro_2".
std::string defaultMacroName(const std::vector<MacroListEntry>& entries)
{
    for (int n = 1;; ++n) {
        std::string candidate = "macro_" + std::to_string(n);
        bool used = false;
        for (const auto& e : entries) used = used || foldCase(trimmed(e.name)) == candidate;
        if (!used) return candidate;
    }
}
