#include "profiles/jsonfile.h"

#include <exception>
#include <memory>

#include "platform/fileutil.h"

bool parseJsonText(const std::string& text, Json::Value& out, std::string* error)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errs;
    Json::Value value;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errs)) {
        if (error) *error = errs;
        return false;
    }
    out = std::move(value);
    return true;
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
