// The archive of a knowledge base: a second database in the same folder whose UUID is derived from
// the first one's, so every replica finds and fills the same archive. Archiving copies the current
// state of documents (not their history) into it and then trashes and purges them at the source;
// a document that changed since it was copied stays at the source.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "store/KbTypes.h"

class KnowledgeBase;
struct KbdDocument;

// Which of a selection can go, computed before the user is asked.
struct ArchivePlan
{
    // Each once, in plan order: a selected document, then its responses.
    std::vector<std::string> documents;
    // Planned responses, and selected documents that answer a document not selected.
    int responses = 0;
    // Planned documents encrypted for readers other than the current ID alone; in the archive only
    // the current ID can read them.
    int encryptedForOthers = 0;
    // Title + ": " + reason, one per document that keeps its group at the source.
    std::vector<std::string> problems;
};

struct ArchiveResult
{
    // Path and name of the archive database.
    std::string archive;
    std::string title;
    // This run created the archive file.
    bool created = false;
    // Documents moved; set only on success.
    int archived = 0;
    // Moved documents carrying a "$Ref" field.
    int responses = 0;
    // The plan's problems and the documents kept at the source because they changed after copying.
    std::vector<std::string> messages;
};

// name + " – Archiv".
std::string ArchiveTitle(const std::string& name);
// A version-4 UUID from the SHA-256 of "tovix-archive:" + the database UUID text.
std::string ArchiveDatabaseUuid(const std::string& databaseUuid);
// Reads only. A group (a selected document and its responses) goes whole or not at all: one document
// in the trash, in conflict, unreadable for this ID or not loadable keeps the whole group here.
ArchivePlan PlanArchive(KnowledgeBase& kb, const std::vector<std::string>& selection);
// Copies the planned documents into the archive in `folder` (created there when missing), then
// trashes and purges them in `kb`. A failure while copying leaves the source untouched; a later run
// finds the documents already copied and only removes them here, unless their content changed since:
// those stay and are named in `result.messages`. Needs `kb`'s ID unlocked.
bool ArchiveDocuments(KnowledgeBase& kb, const std::string& folder, const ArchivePlan& plan, ArchiveResult& result,
                      std::string& error);
// The UUID of the folder reached by following `names` from the top level, creating the missing
// ones; empty (with `error`) on failure, and for an empty list.
std::string EnsureFolderPath(KnowledgeBase& kb, const std::vector<std::string>& names, std::string& error);
// The names from the top level down to the folder; a missing parent or a loop ends the walk.
std::vector<std::string> FolderPathNames(const std::map<std::string, KbFolder>& folders, const std::string& folderUuid);
// Gives the field of exactly this name `type` and the single text `value`, appending the field after
// the others when there is none.
void SetDocumentField(KbdDocument& doc, const std::string& name, const std::string& type, const std::string& value);
