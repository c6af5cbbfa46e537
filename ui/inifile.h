#pragma once
// Small INI files of the program ("Kestrune.conf", "main.ini"): read one value, or set one value
// and rewrite the whole file atomically, keeping every other section, key and comment.
#include <filesystem>
#include <optional>
#include <string>

// The value of key in section ("" = before any section header); nullopt when absent.
std::optional<std::string> readIniValue(const std::filesystem::path& file, const std::string& section,
                                        const std::string& key);
// Sets key = value in section (added when missing). Creates the file and its folder. False when it
// cannot be written (the old file stays whole).
bool writeIniValue(const std::filesystem::path& file, const std::string& section, const std::string& key,
                   const std::string& value);
