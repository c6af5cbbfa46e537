#pragma once
// Whole-file JSON: read (a null document on any failure) and styled atomic write
// (indentation 3, trailing line break). Members the code does not name are kept because the
// whole document is read and written back.
#include <json/json.h>

#include <filesystem>
#include <optional>
#include <string>

Json::Value readJsonFile(const std::filesystem::path& path);
// The bytes of a regular file; none for a missing file, a folder or a read error.
std::optional<std::string> readRegularFile(const std::filesystem::path& path);
// Parses text; false (and *error set) when it is not JSON.
bool parseJsonText(const std::string& text, Json::Value& out, std::string* error = nullptr);
bool writeJsonFile(const std::filesystem::path& path, const Json::Value& document);
std::string styledJson(const Json::Value& document);
