#pragma once
// The name of a key assignment as the key editor shows it: the language key of its table row, or
// a short description for macros, rapid fire and assignments no table holds.
#include <string>

#include "profiles/profiletypes.h"

std::string assignmentName(const KeyAssignment& a);
