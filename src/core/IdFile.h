// Where an ID file lives. The file format itself is written and read by Identity::writeFile and
// Identity::readFile; this header holds the path rule the start-up and the main window share.
#pragma once

#include <cstdint>
#include <string>

// Files above this size are refused before they are parsed.
inline constexpr std::int64_t kIdFileMaxSize = 65536;

// The ID file for a settings file and its [Identity] File value: "default.id" beside the settings for
// an empty value, a relative value taken from the settings file's folder, an absolute value unchanged;
// the empty text when there is no settings file (or a path is not valid UTF-8).
std::string IdentityFilePath(const std::string& settingsFile, const std::string& configured);
