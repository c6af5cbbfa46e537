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
// Deepest nesting accepted; no file of ours comes near it, and deeper text counts as damaged.
inline constexpr int kJsonDepthLimit = 256;

// Every JSON text the program reads goes through here. Parses text; false (and *error set) when
// it is not JSON or nests deeper than kJsonDepthLimit. Never throws.
bool parseJsonText(const std::string& text, Json::Value& out, std::string* error = nullptr);

enum class JsonFileState { Ok, Missing, Damaged };
// Like readJsonFile, telling a missing file from one that exists but cannot be read or parsed
// (out is then null and *error says why).
JsonFileState readJsonFileChecked(const std::filesystem::path& path, Json::Value& out, std::string* error = nullptr);
// Copies a damaged file to "<name>.bad" (or "<name>.bad.<time>" when an older, different copy is
// there) before its owner replaces it. The copy's path, or empty when there was nothing to keep.
std::filesystem::path keepDamagedFile(const std::filesystem::path& path);
bool writeJsonFile(const std::filesystem::path& path, const Json::Value& document);
std::string styledJson(const Json::Value& document);
