// The IDs blocked on this computer: records signed by them are no longer taken in, their keys are no
// longer offered, peers using them are turned away. The list lives in the settings section [Gesperrt];
// this is the process-wide copy that storage and network code consult from any thread.
#pragma once

#include <set>
#include <string>

class IniFile;

class BlockedIdentities
{
public:
    // The keys of [Gesperrt] whose value holds more than blanks and tabs. Touches no shared state.
    static std::set<std::string> read(const IniFile& settings);
    // Replaces the process-wide set. Empty until the first install.
    static void install(const std::set<std::string>& blocked);
    // Whether the set holds exactly this UUID text (case-sensitive); false for the empty text.
    static bool contains(const std::string& identityUuid);
};
