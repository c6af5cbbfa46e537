#pragma once
// The desktop's own keyboard and mouse settings programs (GNOME, KDE Plasma, Xfce): each with the
// fixed arguments that open its keyboard or mouse page. The window starts the first one found on
// PATH directly, without a shell.
#include <string>
#include <vector>

struct DesktopSettingsProgram {
    std::string desktop;  // as XDG_CURRENT_DESKTOP names it ("GNOME", "KDE", "XFCE")
    std::string program;
    std::vector<std::string> arguments;
};

// `which` 0: keyboard, 1: mouse; other values give nothing. The programs of the running desktop
// (`currentDesktop`, the value of XDG_CURRENT_DESKTOP, a colon-separated list) come first, then
// GNOME, KDE Plasma and Xfce.
std::vector<DesktopSettingsProgram> desktopSettingsPrograms(int which, const std::string& currentDesktop);
