// The section names of "tovix.ini", written once: the window, the headless modes, the server's
// callbacks and the store's directory all read and write the same sections, and a name spelt
// differently in one of them would silently start a section of its own. The names are the file
// format: users edit them by hand and older files carry them, so they never change.
#pragma once

// The database folder, the file chooser's folder and the last database opened.
inline constexpr const char* kSectionKnowledgeBase = "KnowledgeBase";
// The ID file.
inline constexpr const char* kSectionIdentity = "Identity";
// The server's address and ports and the LAN search's targets.
inline constexpr const char* kSectionNetwork = "Network";
// Automatic replication: whether, how often, how soon after a save and after the start.
inline constexpr const char* kSectionReplication = "Replication";
// Hosts replicated with, by address: the ID, name and fingerprint they proved.
inline constexpr const char* kSectionNetPartners = "NetPartners";
// IDs this computer serves, by ID: name and fingerprint.
inline constexpr const char* kSectionNetGrants = "NetGrants";
// IDs that asked to be served and wait for the user's answer.
inline constexpr const char* kSectionNetRequests = "NetRequests";
// IDs refused for good, by ID: name, fingerprint and when.
inline constexpr const char* kSectionBlocked = "Gesperrt";
// The navigation's counts and the colour of unread counts.
inline constexpr const char* kSectionNavigation = "Navigation";
// The document list and preview: unread in bold, images fitted, when the preview marks read.
inline constexpr const char* kSectionDocuments = "Documents";
// The main window's panes.
inline constexpr const char* kSectionWindow = "Window";
