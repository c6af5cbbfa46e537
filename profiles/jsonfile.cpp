#include "profiles/jsonfile.h"

#include <chrono>
#include <exception>
#include <memory>

#include "platform/debugout.h"
#include "platform/fileutil.h"

bool parseJsonText(const std::string& text, Json::Value& out, std::string* error)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // jsoncpp throws when nesting passes its stack limit (and on a few other inputs); the
    // exception must never leave this function, whatever the text holds.
    builder["stackLimit"] = kJsonDepthLimit;
    std::string errs;
    Json::Value value;
    bool parsed = false;
    try {
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        parsed = reader->parse(text.data(), text.data() + text.size(), &value, &errs);
    } catch (const std::exception& e) {
        errs = e.what();
        parsed = false;
    } catch (...) {
        errs = "unreadable JSON";
        parsed = false;
    }
    if (!parsed) {
        if (error) *error = errs.empty() ? std::string("not JSON") : errs;
        return false;
    }
    out = std::move(value);
    return true;
}

JsonFileState readJsonFileChecked(const std::filesystem::path& path, Json::Value& out, std::string* error)
{
    out = Json::Value();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return JsonFileState::Missing;
    auto text = readRegularFile(path);
    if (!text) {
        if (error) *error = "cannot read " + path.string();
        return JsonFileState::Damaged;
    }
    std::string why;
    if (!parseJsonText(*text, out, &why)) {
        out = Json::Value();
        if (error) *error = path.string() + " is damaged: " + why;
        return JsonFileState::Damaged;
    }
    return JsonFileState::Ok;
}

std::filesystem::path keepDamagedFile(const std::filesystem::path& path)
{
    auto bytes = readRegularFile(path);
    if (!bytes || bytes->empty()) return {};
    std::filesystem::path backup = path;
    backup += ".bad";
    std::error_code ec;
    if (std::filesystem::exists(backup, ec)) {
        // An older copy is kept too: every damaged version stays until the user removes it.
        auto existing = readRegularFile(backup);
        if (existing && *existing == *bytes) return backup;
        backup += ".";  // appended apart: GCC 12 at -O3 warns (-Wrestrict) on "." + a string
        backup += std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    }
    if (!writeFileAtomic(backup, *bytes)) return {};
    debugOut("damaged file " + path.string() + " kept as " + backup.string());
    return backup;
}

std::optional<std::string> readRegularFile(const std::filesystem::path& path)
{
    // A folder where a file is expected reads as missing; the stream library would otherwise
    // throw while reading it.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    try {
        return readWholeFile(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Json::Value readJsonFile(const std::filesystem::path& path)
{
    auto text = readRegularFile(path);
    if (!text) return Json::Value();
    Json::Value doc;
    if (!parseJsonText(*text, doc)) return Json::Value();
    return doc;
}

std::string styledJson(const Json::Value& document)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    builder["emitUTF8"] = true;
    std::string text = Json::writeString(builder, document);
    if (text.empty() || text.back() != '\n') text.push_back('\n');
    return text;
}

bool writeJsonFile(const std::filesystem::path& path, const Json::Value& document)
{
    return writeFileAtomic(path, styledJson(document));
}
