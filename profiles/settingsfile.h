#pragma once
// The user's settings files ("AudioFile.json", "OtherSetFile.json"): one top-level object member
// holds the settings; a shipped copy in the default data folder gives the defaults.
//
// A damaged file (not JSON, not an object, or its settings member of another type) is kept beside
// the file as "<name>.bad" before the default takes its place, and members the program does not
// name, at the top level and inside the settings member, survive every rewrite.
#include <json/json.h>

#include <filesystem>
#include <string>

struct SettingsFileLoad {
    Json::Value settings;               // the settings member (an object), or null when none exists anywhere
    std::filesystem::path damagedCopy;  // where a damaged user file was kept; empty when none was
    std::string problem;                // why the user file was not used as it was; empty when it was
};

// Reads `member` of the user's file; when the user has none (or it is damaged), the shipped
// default's member is put in the user's file, keeping the rest of it, and returned.
SettingsFileLoad loadSettingsFile(const std::filesystem::path& userFile, const std::filesystem::path& shippedFile,
                                  const char* member);

// Sets one value at member.path[0].path[1]... in the user's file and writes it back whole,
// keeping every other member. A damaged file is kept beside it first. False when it cannot be
// written.
bool writeSettingsValue(const std::filesystem::path& userFile, std::initializer_list<const char*> path,
                        const Json::Value& value);
