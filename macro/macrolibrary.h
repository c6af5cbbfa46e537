#pragma once
// What the macro page and kestrunectl's macro verb do to a device's macros, beyond the plain file
// operations of macrofiles.h: checked imports, renames under the name rules, saving an edited or
// recorded action list, and deleting a macro together with re-pointing every key that plays a
// macro in the device's profiles.
//
// Keys refer to macros by their position in "macro.config" (assignment type 0x70 or 0x71, macro
// number in the first code byte). Deleting macro n gives every key that played n its default
// assignment back and moves every key that played a later macro down by one.
#include <json/json.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "macro/macrofiles.h"
#include "macro/macrorecorder.h"
#include "profiles/profiletypes.h"

// ---- Key assignments that play macros
bool isMacroAssignment(const KeyAssignment& a);
// True when a key of the list plays macro `index`.
bool keysUseMacro(const std::vector<KeyEntry>& keys, int index);
// Re-points the keys for the deletion of macro `deleted`; true when any key changed.
bool repointMacroKeys(std::vector<KeyEntry>& keys, int deleted);
// The same over a profile document ("Device"[0]."KeyList" and "KeyFnList", the "Assignment"
// members; a key played the deleted macro gets its "DefaultAssignment").
bool profileUsesMacro(const Json::Value& profile, int index);
bool repointProfileMacros(Json::Value& profile, int deleted);

struct MacroDeletion {
    bool ok = false;                             // the macro is gone from the list
    std::vector<std::filesystem::path> changed;  // profile files rewritten
    std::vector<std::filesystem::path> skipped;  // damaged or unwritable profiles left as they were
    std::string error;                           // why ok is false
};
// Deletes macro `index` of the folder (its ".mac" file and its list entry) after re-pointing the
// keys of every profile file given, in the order given (the program passes the current profile
// last). A profile that cannot be read or written is skipped and listed; the deletion goes on.
MacroDeletion deleteMacroEverywhere(const std::filesystem::path& macroFolder, int index,
                                    const std::vector<std::filesystem::path>& profileFiles);
// The profile files of a device's profile folder ("ProfileList.ini"), current last, with the
// current one's path in *current when given. Empty when the folder has no list.
std::vector<std::filesystem::path> deviceProfileFiles(const std::filesystem::path& profileFolder,
                                                      const std::filesystem::path& currentProfile);

// ---- Files
// A macro file's content as an import takes it: a JSON object whose "Events" is an array of at
// most MacroLimits::MaxEvents actions, each an object with a text "Action", integer "Button" and
// "Type" (a known type: 1, 2, 3, 4, 5, 9 or 10) and a "Delay" that is text or an integer. False
// with *why set otherwise.
bool validateMacroDocument(const Json::Value& document, std::string* why);
// Import with the checks above: nothing changes for a refused file.
std::optional<MacroListEntry> importCheckedMacroFile(const std::filesystem::path& folder,
                                                     const std::filesystem::path& source, std::string* error);

enum class MacroRenameResult { Done, Blank, NameTaken, NoSuchMacro, WriteFailed };
MacroRenameResult renameMacro(const std::filesystem::path& folder, int index, const std::string& name);

// Index of the macro of that name (ignoring case), -1 when none.
int findMacroByName(const std::vector<MacroListEntry>& entries, std::string_view name);

// The actions of a macro file as rows (a delay above 65534 shows as 65535). `damaged` (when given)
// tells whether the file was missing or unreadable. With `stopAtSideButton` reading ends before the
// first back or forward button action, which an editor that cannot record them does not take.
std::vector<MacroAction> loadMacroActions(const std::filesystem::path& folder, const std::string& guid,
                                          bool* damaged = nullptr, bool stopAtSideButton = false);
// Writes the rows as the macro's file ("Delay" as decimal text; the integer 0 for a first row that
// kept it).
bool saveMacroActions(const std::filesystem::path& folder, const MacroListEntry& macro,
                      const std::vector<MacroAction>& rows);
// Saves rows under a name: overwrites the macro of that name (ignoring case) or adds a new one.
// None when the list is full (50) and the name is new, or a write failed.
std::optional<MacroListEntry> saveMacroUnderName(const std::filesystem::path& folder, const std::string& name,
                                                 const std::vector<MacroAction>& rows);
