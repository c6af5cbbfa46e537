/*
 * Keeps a list file of profiles, in order and with the selected position, beside one JSON file per
 * profile named after its identifier. An operation that changes the list re-reads it from disk,
 * edits the document and hands it to `writeList`, which also refreshes the in-memory names that
 * the duplicate checks use. Profile files are written through `writeProfileFile`, which stamps the
 * name and identifier into them. `initialiseStore` loads the names and selects a profile, so it
 * has to run before the other operations.
 */
#include "profiles/profilestore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/debugout.h"
#include "platform/fileutil.h"
#include "platform/paths.h"
#include "profiles/jsonaccess.h"
#include "profiles/jsonfile.h"
#include "profiles/profileutil.h"

namespace fs = std::filesystem;
using jsonx::member;
using jsonx::objectMember;
using jsonx::stringAt;

namespace {
constexpr const char* kProfileExtension = ".Json";

// The result refers into `list`, so the caller must keep that document alive while using it.
const Json::Value& entriesOf(const Json::Value& list)
{
    return member(list, "profilelist");
}

// `pattern` must hold exactly one int conversion: "profile%d" with 3 gives "profile3". Text beyond
// 31 characters is cut off.
std::string formatNumbered(const char* pattern, int n)
{
    char text[32];
    std::snprintf(text, sizeof text, pattern, n);
    return text;
}
}  // namespace

CProfileStore::CProfileStore(fs::path profileFolder, fs::path defaultProfileFile, int deviceKind)
    : m_folder(std::move(profileFolder)), m_defaultFile(std::move(defaultProfileFile)), m_kind(deviceKind)
{
}

// Returns false so that an operation can record its reason and leave in one statement. A later
// success does not clear the reason.
bool CProfileStore::fail(std::string why)
{
    m_error = std::move(why);
    return false;
}

// ---------------------------------------------------------------------------------------------
// List file

Json::Value CProfileStore::readList() const
{
    // An unreadable or malformed file comes back as an object with an empty "profilelist" array,
    // so callers can index and append without checking.
    Json::Value list = readJsonFile(listFilePath());
    if (!list.isObject()) list = Json::Value(Json::objectValue);
    if (!list["profilelist"].isArray()) list["profilelist"] = Json::Value(Json::arrayValue);
    return list;
}

bool CProfileStore::writeList(const Json::Value& list)
{
    ensureFolder(m_folder);
    const bool ok = writeJsonFile(listFilePath(), list);
    mirror(list);
    return ok;
}

// Rebuilds the names in list order, so a position in `m_names` is also a position in the file. A
// selection past the end moves to the last entry: 4 with three names left becomes 2, and with none
// left -1.
void CProfileStore::mirror(const Json::Value& list)
{
    m_names.clear();
    for (const Json::Value& e : entriesOf(list)) m_names.push_back(stringAt(e, "profilename"));
    if (m_current >= int(m_names.size())) m_current = m_names.empty() ? -1 : int(m_names.size()) - 1;
}

int CProfileStore::profileCount() const
{
    return int(entriesOf(readList()).size());
}

std::string CProfileStore::identifierAt(int position) const
{
    const Json::Value list = readList();
    const Json::Value& entries = entriesOf(list);
    // The negative test has to come first, because the cast to an unsigned index would turn -1
    // into a huge number.
    if (position < 0 || Json::ArrayIndex(position) >= entries.size()) return {};
    return stringAt(entries[Json::ArrayIndex(position)], "profileUUID");
}

fs::path CProfileStore::pathForId(const std::string& id) const
{
    // The identifier names a file in the profile folder; anything that could point elsewhere
    // counts as a missing profile.
    if (!isPlainFileName(id)) return {};
    // The extension is appended as text rather than with `replace_extension`, so an identifier
    // containing a dot keeps all its characters.
    return m_folder / (id + kProfileExtension);
}

fs::path CProfileStore::profilePathAt(int position) const
{
    return pathForId(identifierAt(position));
}

std::string CProfileStore::newIdentifier(const Json::Value& list) const
{
    // Identifiers have millisecond resolution; profiles made in quick succession wait for the
    // next millisecond rather than share a file.
    for (int attempt = 0;; ++attempt) {
        std::string id = makeTimestampId();
        bool used = false;
        // The list is searched as well as the folder, because an entry can exist whose file is
        // gone.
        for (const Json::Value& e : entriesOf(list)) used = used || stringAt(e, "profileUUID") == id;
        std::error_code ec;
        if (!used && !fs::exists(pathForId(id), ec)) return id;
        // Ends the wait after 5001 tries, at least five seconds, with an identifier ending in
        // "_5001".
        if (attempt > 5000) return id + "_" + std::to_string(attempt);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

Json::Value CProfileStore::defaultDocument() const
{
    Json::Value doc = readJsonFile(m_defaultFile);
    if (!doc.isObject()) doc = Json::Value(Json::objectValue);
    return doc;
}

// Takes the document by value, so the caller's copy keeps its own name and identifier. Overwriting
// both here is what gives a copied or imported profile its own identity.
bool CProfileStore::writeProfileFile(Json::Value document, const std::string& name, const std::string& id)
{
    const fs::path path = pathForId(id);
    if (path.empty()) return false;
    if (!document.isObject()) document = Json::Value(Json::objectValue);
    document["profilename"] = name;
    document["profileUUID"] = id;
    ensureFolder(m_folder);
    return writeJsonFile(path, document);
}

// Compares without regard to case, so "Profile1" blocks "profile1". `except` is the position to
// ignore, which lets a profile be renamed to a different casing of its own name.
bool CProfileStore::nameTaken(const std::string& name, int except) const
{
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (int(i) != except && equalsIgnoreCase(m_names[i], name)) return true;
    }
    return false;
}

std::string CProfileStore::uniqueIndexedName(std::string name) const
{
    // Suffixes pile up on the changed name: if "Game" is taken it becomes "Game(1)", and if that
    // is taken too, "Game(1)(2)".
    for (int counter = 1; nameTaken(name); ++counter) name += formatNumbered("(%d)", counter);
    return name;
}

// Changes only the document in memory; the caller must pass it to `writeList` afterwards.
void CProfileStore::appendEntry(Json::Value& list, const std::string& name, const std::string& id)
{
    Json::Value entry(Json::objectValue);
    entry["profilename"] = name;
    entry["profileUUID"] = id;
    entry["profileislink"] = 0;
    entry["profilelinkmame"] = "";
    list["profilelist"].append(entry);
}

// ---------------------------------------------------------------------------------------------
// Initialise and select

void CProfileStore::keepDamagedList()
{
    // Must run before a new list is written over the old file. A readable list without entries is
    // kept as well, since `initialiseStore` treats it as unusable.
    auto bytes = readRegularFile(listFilePath());
    if (!bytes || bytes->empty()) return;
    fs::path backup = listFilePath();
    backup += ".bad";
    std::error_code ec;
    // The first backup is never overwritten; later ones get a timestamp after ".bad.".
    if (fs::exists(backup, ec)) {
        backup += ".";  // appended apart: GCC 12 at -O3 warns (-Wrestrict) on "." + a string
        backup += makeTimestampId();
    }
    if (writeFileAtomic(backup, *bytes)) debugOut("damaged profile list kept as " + backup.string());
}

bool CProfileStore::rebuildFromProfileFiles()
{
    struct Found {
        std::string id, name;
    };
    std::vector<Found> found;
    std::error_code ec;
    for (fs::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() != kProfileExtension || !it->is_regular_file(ec)) continue;
        const Json::Value doc = readJsonFile(p);
        const std::string id = stringAt(doc, "profileUUID");
        // The file name must match the identifier inside. A file copied by hand under another name
        // still carries the original's identifier and would otherwise add a second entry for the
        // same profile.
        if (!isPlainFileName(id) || p.stem().string() != id) continue;
        found.push_back({id, stringAt(doc, "profilename")});
    }
    if (found.empty()) return false;
    // Identifiers are creation times, so sorting them restores the order of creation.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.id < b.id; });

    Json::Value list(Json::objectValue);
    list["profilelist"] = Json::Value(Json::arrayValue);
    // The names are collected by hand here because `nameTaken` must see those already given out in
    // this pass. If a blank first name becomes "profile1", a later file really called "profile1"
    // ends up as "profile1(1)".
    m_names.clear();
    for (const Found& f : found) {
        std::string name = f.name;
        if (isBlank(name)) {
            int n = 1;
            while (nameTaken(formatNumbered("profile%d", n))) ++n;
            name = formatNumbered("profile%d", n);
        }
        name = uniqueIndexedName(name);
        if (name != f.name) {
            // Writes the changed name back so that the file and the list agree; the rest of the
            // document is kept.
            Json::Value doc = readJsonFile(pathForId(f.id));
            writeProfileFile(doc, name, f.id);
        }
        appendEntry(list, name, f.id);
        m_names.push_back(name);
    }
    list["profileselect"] = 0;
    writeList(list);
    return true;
}

void CProfileStore::initialiseStore(bool restoreSelection)
{
    ensureFolder(m_folder);
    m_rebuilt = false;
    m_current = -1;
    m_currentId.clear();
    // Read directly rather than through `readList`, which would turn a damaged file into a valid
    // empty list and hide the need for a rebuild.
    const Json::Value stored = readJsonFile(listFilePath());
    const Json::Value& entries = entriesOf(stored);
    const bool usable = stored.isObject() && entries.isArray() && !entries.empty();

    bool fresh = false;
    if (!usable) {
        keepDamagedList();
        m_rebuilt = rebuildFromProfileFiles();
        if (!m_rebuilt) {
            Json::Value list(Json::objectValue);
            list["profilelist"] = Json::Value(Json::arrayValue);
            const std::string id = newIdentifier(list);
            appendEntry(list, "profile1", id);
            list["profileselect"] = 0;
            writeList(list);
            writeProfileFile(defaultDocument(), "profile1", id);
            fresh = true;
        }
    } else {
        mirror(readList());
    }

    if (fresh) {
        // Adds two profiles to the first one. Each call points "profileselect" at the entry it
        // added, so it is set back to 0 afterwards.
        createProfile();
        createProfile();
        Json::Value list = readList();
        list["profileselect"] = 0;
        writeList(list);
    }
    int position = 0;
    if (restoreSelection && usable) {
        const int64_t recorded = jsonx::intAt(stored, "profileselect");
        // Compared at 64 bits before narrowing, so an oversized number cannot wrap into a valid
        // position. A recorded 5 with three profiles falls back to 0.
        if (recorded >= 0 && recorded < int64_t(m_names.size())) position = int(recorded);
    }
    selectProfile(position);
}

// On failure the selection stays as it was. An entry whose identifier is not a plain file name can
// still be selected, but `m_currentId` is then empty.
bool CProfileStore::selectProfile(int position)
{
    Json::Value list = readList();
    const Json::Value& entries = entriesOf(list);
    if (position < 0 || Json::ArrayIndex(position) >= entries.size()) return fail("no profile at that position");
    m_current = position;
    const std::string id = stringAt(entries[Json::ArrayIndex(position)], "profileUUID");
    m_currentId = isPlainFileName(id) ? id : std::string();
    list["profileselect"] = position;
    writeList(list);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Operations

bool CProfileStore::createProfile()
{
    if (int(m_names.size()) >= kMaxCreatedProfiles)
        return fail("there are already " + std::to_string(kMaxCreatedProfiles) + " profiles");
    // Takes the lowest free number: with "profile1" and "profile3" present, the new one is
    // "profile2".
    int n = 1;
    while (nameTaken(formatNumbered("profile%d", n))) ++n;
    const std::string name = formatNumbered("profile%d", n);
    Json::Value list = readList();
    const std::string id = newIdentifier(list);
    appendEntry(list, name, id);
    // Records the new entry's position in the file only; `m_current` does not move until
    // `selectProfile` is called.
    list["profileselect"] = int(entriesOf(list).size()) - 1;
    writeList(list);
    writeProfileFile(defaultDocument(), name, id);
    return true;
}

bool CProfileStore::copyProfile()
{
    if (m_current < 0 || m_current >= int(m_names.size())) return fail("no profile is selected");
    // Copying "Game" twice gives "Game copy" and then "Game copy copy".
    std::string name = m_names[size_t(m_current)] + " copy";
    while (nameTaken(name)) name += " copy";
    const fs::path source = profilePathAt(m_current);
    Json::Value list = readList();
    const std::string id = newIdentifier(list);
    appendEntry(list, name, id);
    writeList(list);
    Json::Value doc = source.empty() ? Json::Value() : readJsonFile(source);
    // A current profile whose file is gone is copied as a fresh profile.
    if (!doc.isObject()) doc = defaultDocument();
    writeProfileFile(doc, name, id);
    return true;
}

bool CProfileStore::deleteProfile()
{
    if (m_current < 0 || m_current >= int(m_names.size())) return fail("no profile is selected");
    if (m_names.size() <= 1) return fail("the last profile cannot be deleted");
    const int s = m_current;
    // Selects the neighbour before the deleted profile: deleting 2 selects 1, while deleting 0
    // selects the entry that moves up into position 0.
    const int n = s == 0 ? 0 : s - 1;
    Json::Value list = readList();
    Json::Value removed;
    // The list was just re-read and may be shorter than the names in memory, so the removal can
    // fail; nothing has been changed at that point.
    if (!list["profilelist"].removeIndex(Json::ArrayIndex(s), &removed)) return fail("no profile at that position");
    const fs::path file = pathForId(stringAt(removed, "profileUUID"));
    std::error_code ec;
    // A file that is missing or cannot be removed does not stop the entry from leaving the list.
    if (!file.empty()) fs::remove(file, ec);
    list["profileselect"] = n;
    writeList(list);
    selectProfile(n);
    return true;
}

bool CProfileStore::importProfile(const fs::path& file)
{
    // Profiles are a few hundred kilobytes at most; anything far larger is not one of ours.
    constexpr std::uintmax_t kMaxImportBytes = 32u << 20;
    std::error_code sizeError;
    if (!fs::is_regular_file(file, sizeError)) return fail("cannot read " + file.string() + " (not a file)");
    // The size is checked before reading, so an oversized file is not loaded into memory. If the
    // size cannot be determined, the read below decides.
    const std::uintmax_t size = fs::file_size(file, sizeError);
    if (!sizeError && size > kMaxImportBytes) return fail(file.string() + " is too large to be a profile file");
    auto bytes = readRegularFile(file);
    if (!bytes) return fail("cannot read " + file.string());
    Json::Value doc;
    std::string parseError;
    if (!parseJsonText(*bytes, doc, &parseError)) return fail(file.string() + " is not a JSON file");
    if (!doc.isObject()) return fail(file.string() + " does not hold a profile (not a JSON object)");
    if (!member(doc, "profilename").isString() || !member(doc, "profileUUID").isString())
        return fail(file.string() + " is not a profile file (\"profilename\" or \"profileUUID\" is missing)");
    if (doc.isMember("Device") && !doc["Device"].isArray())
        return fail(file.string() + " is not a profile file (\"Device\" is not a list)");

    // The name comes from the file name, not from the "profilename" inside: "Game.Json" is
    // imported as "Game".
    std::string name = file.stem().string();
    if (isBlank(name)) {
        int n = 1;
        while (nameTaken(formatNumbered("profile%d", n))) ++n;
        name = formatNumbered("profile%d", n);
    }
    name = uniqueIndexedName(name);
    Json::Value list = readList();
    const std::string id = newIdentifier(list);
    // The file is written before the entry is added, so a failed write leaves the list unchanged.
    if (!writeProfileFile(doc, name, id)) return fail("cannot write the imported profile");
    appendEntry(list, name, id);
    writeList(list);
    return true;
}

bool CProfileStore::exportProfile(const fs::path& destination)
{
    if (m_current < 0) return fail("no profile is selected");
    const fs::path source = profilePathAt(m_current);
    const Json::Value doc = source.empty() ? Json::Value() : readJsonFile(source);
    // The exported document keeps its name and identifier; `importProfile` replaces both when it
    // is read back.
    if (doc.isNull()) return fail("the profile file of \"" + m_names[size_t(m_current)] + "\" cannot be read");
    if (!writeJsonFile(destination, doc)) return fail("cannot write " + destination.string());
    return true;
}

// Changes the name in the list and inside the profile file. The file itself keeps its name, which
// comes from the identifier. Having no selection is reported as RENAME_NAME_TAKEN.
int CProfileStore::renameProfile(const std::string& newName)
{
    if (isBlank(newName)) return RENAME_BLANK;
    if (m_current < 0 || m_current >= int(m_names.size())) return RENAME_NAME_TAKEN;
    if (nameTaken(newName, m_current)) return RENAME_NAME_TAKEN;
    Json::Value list = readList();
    Json::Value& entries = list["profilelist"];
    if (Json::ArrayIndex(m_current) < entries.size())
        objectMember(entries[Json::ArrayIndex(m_current)], "profilename") = newName;
    writeList(list);
    const fs::path path = profilePathAt(m_current);
    if (!path.empty()) {
        Json::Value doc = readJsonFile(path);
        // An unreadable profile file is left alone, and the rename still counts as done because
        // the list holds the new name.
        if (doc.isObject()) {
            doc["profilename"] = newName;
            writeJsonFile(path, doc);
        }
    }
    return RENAME_DONE;
}

// Replaces the contents of the first `kOnboardProfiles` profiles with the default document. Names,
// identifiers and order stay, so the list file needs no rewrite, and later profiles are not
// touched.
bool CProfileStore::resetProfiles()
{
    const Json::Value list = readList();
    const Json::Value& entries = entriesOf(list);
    const Json::Value defaults = defaultDocument();
    for (Json::ArrayIndex i = 0; i < entries.size() && i < Json::ArrayIndex(kOnboardProfiles); ++i) {
        const std::string name = stringAt(entries[i], "profilename");
        const std::string id = stringAt(entries[i], "profileUUID");
        const fs::path path = pathForId(id);
        if (path.empty()) continue;
        Json::Value doc = defaults;
        if (m_kind == 7) {
            // The headset's own equaliser curves survive a reset.
            const Json::Value current = readJsonFile(path);
            const Json::Value& entry = jsonx::element(member(current, "Device"), 0);
            for (const char* key : {"CustomEQNameInfo", "CustomEQHzValueInfo"}) {
                const Json::Value& kept = member(entry, key);
                // Copied key by key, so a value the current file lacks keeps whatever the default
                // document has.
                if (!kept.isNull()) objectMember(jsonx::arrayElement(objectMember(doc, "Device"), 0), key) = kept;
            }
        }
        writeProfileFile(doc, name, id);
    }
    return true;
}
