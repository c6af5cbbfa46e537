#pragma once
// Plain English names of assignments for the command line ("Esc", "F13", "LeftCtrl", "Ctrl+C",
// "Copy", "VolumeUp", "macro:Reload"), both ways. Every name the tool prints reads back to the
// same assignment; an assignment no name covers prints as its three bytes ("0x200068").
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "profiles/profiletypes.h"

// The name of an assignment. `macroNames`: the device's macros in list order.
std::string assignmentCliName(const KeyAssignment& a, std::span<const std::string> macroNames);

// The assignment a name stands for; none (with `error` set to one line) for a name that is not
// known. Letters are compared without regard to case. Accepted: the names assignmentCliName
// prints, modifier combinations joined by "+" ("Ctrl+Shift+Esc"; Ctrl, Shift, Alt and Win mean
// the left ones), "macro:NAME" and "macro:NAME*N" (repeat N times), and "0xTTCCCC".
std::optional<KeyAssignment> parseAssignmentCliName(std::string_view text, std::span<const std::string> macroNames,
                                                    std::string* error);
