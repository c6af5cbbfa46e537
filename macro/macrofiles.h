#pragma once
// Macro files of a device folder.
//
// "macro.config" lists the macros: {"MacroInfo": [{"MacroName", "Guid"}, ...]}. The position in
// the list is the macro's index, which key assignments use, so the order matters. Each macro's
// actions live beside it in Guid + ".mac": {"MacroName", "Guid", "Events": [...], "Version": 64}.
// The "Guid" is the local creation time "%d_%02d_%02d_%02d_%02d_%02d_%03d"; it names the file and
// never changes. A "Guid" that is not a plain file name is never used as one: its macro reads as
// having no actions and nothing is written or deleted for it.
//
// Files are read whole and written whole and atomically; members this code does not name are kept.
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macro/macroevent.h"

inline constexpr std::string_view kMacroListFileName = "macro.config";
// Mouse pads and the headset read the macro names from a file of the same form.
inline constexpr std::string_view kSharedMacroListFileName = "morvel_macro.config";
inline constexpr std::string_view kMacroFileExtension = ".mac";
inline constexpr int kMacroFileVersion = 64;

struct MacroListEntry {
    std::string name;
    std::string guid;
    bool operator==(const MacroListEntry&) const = default;
};

struct MacroFileData {
    std::string name;
    std::string guid;
    std::vector<MacroEvent> events;
};

std::filesystem::path macroListPath(const std::filesystem::path& folder);
// Folder + guid + ".mac"; none when the guid is not a plain file name.
std::optional<std::filesystem::path> macroFilePath(const std::filesystem::path& folder, std::string_view guid);

// The entries of a list document, in order. Elements that are not objects keep their place with
// an empty name and identifier.
std::vector<MacroListEntry> parseMacroList(const Json::Value& document);
// The list of a file; none when it is missing or not a JSON object.
std::optional<std::vector<MacroListEntry>> loadMacroList(const std::filesystem::path& listFile);
// The folder's "macro.config"; none when it is missing. A list file that exists but cannot be parsed
// would orphan every macro (the next write replaces it), so the list is rebuilt from the folder's
// ".mac" files instead: oldest identifier first, names from the files (default names where a file
// has none), at most MacroLimits::MaxMacros. The broken file is kept as "macro.config.bad" and the
// rebuilt list written. None as well when nothing could be rebuilt.
std::optional<std::vector<MacroListEntry>> readMacroListIfPresent(const std::filesystem::path& folder);
// The same, empty when there is no list.
std::vector<MacroListEntry> readMacroList(const std::filesystem::path& folder);
// Rewrites "macro.config" with the entries in order.
bool writeMacroList(const std::filesystem::path& folder, const std::vector<MacroListEntry>& entries);

MacroFileData parseMacroFile(const Json::Value& document);
// The macro file of an identifier; a missing, unreadable or unnamed file reads as no actions (its
// name and identifier are then empty).
MacroFileData readMacroFile(const std::filesystem::path& folder, std::string_view guid);
// Writes data.guid + ".mac" ("Version" 64); false when the identifier is not a plain file name or
// the write failed.
bool writeMacroFile(const std::filesystem::path& folder, const MacroFileData& data);

// "%d_%02d_%02d_%02d_%02d_%02d_%03d" of the local time.
std::string makeMacroIdentifier(std::chrono::system_clock::time_point when);

// List operations on a folder. Each reads "macro.config", changes it and writes it back.
// Adds a macro at the end with a new identifier from the current time (moved on by a millisecond
// while it is taken); none when the list already holds MacroLimits::MaxMacros or the write failed.
std::optional<MacroListEntry> addMacroRecord(const std::filesystem::path& folder, const std::string& name);
// Removes entry index (later entries move up by one) and deletes its ".mac" file; a missing file
// is not an error. False for an index outside the list or a failed write.
bool removeMacroRecord(const std::filesystem::path& folder, int index);
bool renameMacroRecord(const std::filesystem::path& folder, int index, const std::string& name);

// Import and export ("Macro Files(*.mac)"): byte copies of a ".mac" file. An import adds a macro with
// the default name and copies the file to its ".mac"; a file that is not a macro file (JSON object
// with an "Events" array) adds nothing, and *error (when given) says why. The imported file's own
// "MacroName" and "Guid" stay inside it as they were.
std::optional<MacroListEntry> importMacroFile(const std::filesystem::path& folder, const std::filesystem::path& source,
                                              std::string* error = nullptr);
bool exportMacroFile(const std::filesystem::path& folder, std::string_view guid, const std::filesystem::path& target);

// Name rules of the macro editors: not blank after trimming white space, and different, ignoring
// case, from every other name of the list (the entry at ignoreIndex is the one being renamed).
bool isAcceptableMacroName(const std::vector<MacroListEntry>& entries, std::string_view name, int ignoreIndex = -1);
// "macro_N" with the smallest N from 1 whose name is not yet in the list (ignoring case).
std::string defaultMacroName(const std::vector<MacroListEntry>& entries);
