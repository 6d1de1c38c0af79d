// The database directory: the ".kb" files directly inside one folder, read without a full open, and
// which of them this computer offers to others (one file per database, so a peer never sees two
// replicas of the same database here). Also the list form of the grant and partner settings and the
// file name for a new database in the folder.
#pragma once

#include <string>
#include <vector>

#include "store/KbTypes.h"

class IniFile;

struct KbDirectory
{
    // Every file of the folder that could be read, in path order.
    std::vector<KbFileInfo> files;
    // Those of `files` with net replication on, the first file per database UUID, in path order.
    std::vector<KbFileInfo> offered;
    // One German text per unreadable file and per offered duplicate left out, in path order.
    std::vector<std::string> messages;

    // The database folder of a [KnowledgeBase] Folder value: "." when empty, a relative value taken
    // from the settings file's folder, normalised.
    static std::string resolveFolder(const std::string& settingsFile, const std::string& folderSetting);
    // The regular files (symbolic links followed) directly in `folder` whose extension is exactly
    // ".kb". A folder that is missing, unreadable or not valid UTF-8 gives an empty result.
    static KbDirectory scan(const std::string& folder);
    // Whether `filePath` lies directly in `folder`: the same folder for the file system, else equal
    // absolute normalised paths. False for empty or invalid texts.
    static bool contains(const std::string& folder, const std::string& filePath);
    // Removes the file of a copy that no running copy makes any more (its maker was killed), with its
    // companions; a file whose copy still runs is left alone.
    static void removeUnfinishedCopy(const std::string& path);
    // removeUnfinishedCopy for every such file directly in `folder`: what a start does.
    static void removeUnfinishedCopies(const std::string& folder);
};

// The ending of the name a copy is made under until it is complete; the scan, which takes ".kb"
// files only, never lists it.
inline constexpr const char kKbUnfinishedCopySuffix[] = ".unfertig";

// A [NetGrants] or [NetPartners] value as items: split at every ";", each trimmed of blanks and tabs,
// empty items kept (an empty value is one empty item).
std::vector<std::string> SplitSettingsList(const std::string& value);
// The items joined with "; ".
std::string JoinSettingsList(const std::vector<std::string>& items);

// Puts a peer's new name into its [NetGrants] entry (first item) and into every [NetPartners] value
// whose first item is its ID (second item). True when anything was rewritten; `oldName` then holds the
// first name replaced. The settings change in memory only; saving is the caller's.
bool RenamePeerInSettings(IniFile& settings, const std::string& identityUuid, const std::string& newName,
                          std::string& oldName);

// A path in `folder` for a new ".kb" file named after `name` under which nothing exists yet: the
// characters / \ : * ? " < > | and control bytes become "_", trailing blanks and dots and leading
// blanks go ("Datenbank" when nothing is left), then " 2", " 3", … are tried before ".kb".
std::string NewDatabasePath(const std::string& folder, const std::string& name);
