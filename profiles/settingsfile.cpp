/*
 * Loads and changes user settings by reading the whole JSON document, altering one part in memory
 * and writing the whole back, which is how unrelated members survive. Loading and single-value
 * writing both start from the same reader, which supplies an empty object when the file is missing
 * or unusable, so the code after it can rely on having an object.
 */
#include "profiles/settingsfile.h"

#include "platform/debugout.h"
#include "platform/paths.h"
#include "profiles/jsonaccess.h"
#include "profiles/jsonfile.h"

namespace fs = std::filesystem;

namespace {
// The user's document as an object; a file that exists but is not one is kept aside first.
Json::Value userDocument(const fs::path& file, SettingsFileLoad* load)
{
    Json::Value doc;
    std::string why;
    const JsonFileState state = readJsonFileChecked(file, doc, &why);
    if (state == JsonFileState::Ok && doc.isObject()) return doc;
    // A missing file is an ordinary first run, so it leaves no problem text and nothing to keep.
    if (state != JsonFileState::Missing) {
        fs::path copy = keepDamagedFile(file);
        if (load) {
            load->damagedCopy = copy;
            load->problem = state == JsonFileState::Damaged ? why : file.string() + " does not hold a JSON object";
        }
    }
    return Json::Value(Json::objectValue);
}

bool writeDocument(const fs::path& file, const Json::Value& doc)
{
    // A bare file name has no parent path, and then there is no folder to create.
    if (file.has_parent_path() && !ensureFolder(file.parent_path())) return false;
    return writeJsonFile(file, doc);
}
}  // namespace

SettingsFileLoad loadSettingsFile(const fs::path& userFile, const fs::path& shippedFile, const char* member)
{
    SettingsFileLoad out;
    Json::Value doc = userDocument(userFile, &out);
    const Json::Value& mine = jsonx::member(doc, member);
    // A usable member is returned without writing, so an ordinary load leaves the file untouched.
    if (mine.isObject() && out.problem.empty()) {
        out.settings = mine;
        return out;
    }
    // A null member counts as absent. The damagedCopy test prevents keeping the same file twice.
    if (!mine.isNull() && !mine.isObject() && out.damagedCopy.empty()) {
        // The member is there with another type: keep the file as it was before replacing it.
        out.damagedCopy = keepDamagedFile(userFile);
        out.problem = userFile.string() + ": \"" + member + "\" is not an object";
    }
    const Json::Value shippedDoc = readJsonFile(shippedFile);
    const Json::Value& shipped = jsonx::member(shippedDoc, member);
    // Without a shipped object there is nothing to install, so the function returns before the
    // write.
    if (!shipped.isObject()) {
        out.settings = mine.isObject() ? mine : Json::Value();
        return out;
    }
    // `mine` may refer to the value replaced here, so it must not be read after this line.
    doc[member] = shipped;
    out.settings = shipped;
    // A failed write is only logged; the caller still gets the defaults for this run.
    if (!writeDocument(userFile, doc)) debugOut("cannot write " + userFile.string());
    if (!out.problem.empty())
        debugOut(out.problem + "; the default settings are used" +
                 (out.damagedCopy.empty() ? std::string() : ", the old file is kept as " + out.damagedCopy.string()));
    return out;
}

bool writeSettingsValue(const fs::path& userFile, std::initializer_list<const char*> path, const Json::Value& value)
{
    // An empty path would make the value replace the whole document.
    if (path.size() == 0) return false;
    Json::Value doc = userDocument(userFile, nullptr);
    // A member on the way that is not an object is replaced; the file as it was is kept first.
    const Json::Value* probe = &doc;
    size_t depth = 0;
    for (const char* key : path) {
        // The last key is not tested, because its value is replaced whatever its type. For the
        // path "A", "B" only "A" is checked.
        if (++depth == path.size()) break;
        probe = &jsonx::member(*probe, key);
        if (!probe->isNull() && !probe->isObject()) {
            keepDamagedFile(userFile);
            break;
        }
    }
    Json::Value* at = &doc;
    for (const char* key : path) {
        Json::Value& next = jsonx::objectMember(*at, key);
        at = &next;
    }
    *at = value;
    return writeDocument(userFile, doc);
}
