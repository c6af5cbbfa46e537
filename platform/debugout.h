#pragma once
// Diagnostic output. Silent by default; enabled by --debug or KESTRUNE_DEBUG=1, then every
// line goes to standard error as UTF-8, exactly as given.
#include <string>
#include <string_view>

void debugOut(std::string_view line);
void setDebugOutputEnabled(bool enabled);
bool debugOutputEnabled();
