#pragma once
// Whole-file reads and atomic whole-file writes. A write goes to a temporary file in the same
// folder, is flushed, then renamed over the target, so a crash never leaves a torn file. A file
// that already holds exactly the bytes to write is left as it is (no write, no flush).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

std::optional<std::string> readWholeFile(const std::filesystem::path& path);
bool writeFileAtomic(const std::filesystem::path& path, std::string_view contents);
// Whether writeFileAtomic flushes each file to the disk before the rename (on by default). Only
// programs whose files nobody reads after a crash (the fuzz targets) turn it off.
void setFileSyncEnabled(bool on);

// True for a name usable as one path component: not empty, not "." or "..", no '/' or '\\',
// no NUL or other control character.
bool isPlainFileName(std::string_view name);
