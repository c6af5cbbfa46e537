#pragma once
// Where the program's files live.
//  - user data folder: $XDG_DATA_HOME/Kestrune (default ~/.local/share/Kestrune), one sub-folder
//    per device name;
//  - settings file folder: $XDG_CONFIG_HOME/Kestrune (default ~/.config/Kestrune);
//  - program data folder (DefaultData, skin, Font, SDK): $KESTRUNE_DATA_DIR when set, else the
//    "data" folder beside the executable (build tree), else <prefix>/share/kestrune.
#include <filesystem>

std::filesystem::path userDataFolder();
std::filesystem::path configFolder();
std::filesystem::path programDataFolder();
std::filesystem::path defaultDataFolder();  // programDataFolder() / "DefaultData"
std::filesystem::path stateFolder();        // $XDG_STATE_HOME/Kestrune (default ~/.local/state/Kestrune)

// Creates the folder and its parents; true when it exists afterwards.
bool ensureFolder(const std::filesystem::path& folder);
