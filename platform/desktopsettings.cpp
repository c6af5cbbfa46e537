/*
 * Builds the list of settings programs for the keyboard or mouse page and moves those of the
 * running desktop to the front; it neither looks for them nor starts them.
 */
#include "platform/desktopsettings.h"

#include <algorithm>
#include <cctype>

namespace {
std::string upper(std::string s)
{
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Whether the colon-separated desktop list names `desktop`.
bool names(const std::string& list, const std::string& desktop)
{
    // The outer colons make only whole entries match: "ubuntu:GNOME" becomes ":UBUNTU:GNOME:",
    // which contains ":GNOME:".
    const std::string all = ":" + upper(list) + ":";
    return all.find(":" + desktop + ":") != std::string::npos;
}
}  // namespace

std::vector<DesktopSettingsProgram> desktopSettingsPrograms(int which, const std::string& currentDesktop)
{
    if (which != 0 && which != 1) return {};
    const bool keyboard = which == 0;
    std::vector<DesktopSettingsProgram> list = {
        {"GNOME", "gnome-control-center", {keyboard ? "keyboard" : "mouse"}},
        {"KDE", "systemsettings", {keyboard ? "kcm_keyboard" : "kcm_mouse"}},
        {"KDE", "systemsettings5", {keyboard ? "kcm_keyboard" : "kcm_mouse"}},
        {"XFCE", keyboard ? "xfce4-keyboard-settings" : "xfce4-mouse-settings", {}},
    };
    // Stable, so under KDE systemsettings stays ahead of systemsettings5, followed by GNOME and
    // XFCE.
    std::stable_partition(list.begin(), list.end(),
                          [&](const DesktopSettingsProgram& p) { return names(currentDesktop, p.desktop); });
    return list;
}
