// Bringing files of the older schema versions 1 to 9 to the current schema, the full rebuild of
// the derived rows and the repair of the log order after every open.
//
// Every migration step commits together with the version number that describes its result, so a
// step that fails leaves a file whose number still tells the truth and whose next open resumes at
// the failed step. Scripts that only add tables with IF NOT EXISTS leave the number alone: run
// again after a later failure they change nothing.

#include <sqlite3.h>

#include "store/KnowledgeBase.h"
#include "store/KnowledgeBaseSchema.h"

void KnowledgeBase::setCurrentVersion()
{
    const std::string version = std::to_string(kKbSchemaVersion);
    exec("PRAGMA user_version = " + version + "; UPDATE metadata SET value = '" + version +
         "' WHERE key = 'schema_version';");
}

void KnowledgeBase::runMigrationStep(const char* script, int newVersion)
{
    Transaction transaction(handle());
    exec(script);
    if (newVersion > 0) {
        exec("PRAGMA user_version = " + std::to_string(newVersion));
    }
    transaction.commit();
}

void KnowledgeBase::migrateFrom(int version)
{
    if (version == 1) {
        runMigrationStep(KbSchema::kTagsConversion, 2);
        version = 2;
    }
    if (version == 2) {
        runMigrationStep(KbSchema::kFolderScript, 3);
        version = 3;
    }
    // Version 3 keeps its number after getting the read-mark table: the mark conversion treats files
    // of version 3 and older differently from version 4, whose read marks it keeps.
    if (version <= 3) {
        runMigrationStep(KbSchema::kReadMarksScript, 0);
    }
    if (version <= 5) {
        runMigrationStep(KbSchema::kLocalSettingsScript, 0);
    }
    if (version <= 6) {
        runMigrationStep(KbSchema::kNamesScript, 0);
    }
    if (version <= 7) {
        runMigrationStep(KbSchema::kFieldValuesScript, 0);
    }
    if (version <= 8) {
        runMigrationStep(KbSchema::kPurgeScript, 0);
    }
    if (version <= 4) {
        convertMarks(version);
        return;
    }

    Transaction transaction(handle());
    if (version <= 8) {
        exec("DELETE FROM rejected_records WHERE reason = 'unbekannte Art'; "
             "UPDATE replication_partners SET cursor_seq = 0, cursor_record = NULL;");
    }
    exec(KbSchema::kKeysScript);
    exec("DELETE FROM rejected_records WHERE reason IN ('unbekannte Art', "
         "'verschlüsselte Dokumente kann diese Version nicht lesen'); "
         "UPDATE replication_partners SET cursor_seq = 0, cursor_record = NULL;");
    loadMetadata();
    // Field values arrived with version 8; older files have none to show yet.
    if (version <= 7) {
        rebuildIndexRows();
    }
    setCurrentVersion();
    rebuildMarkState();
    transaction.commit();
}

// Files before version 5 kept favourites and read marks only locally; they become signed mark
// records of the current ID. Files before version 4 had no read marks: every document then counts
// as read at its current revision. One transaction, so a failure leaves the file as it was.
void KnowledgeBase::convertMarks(int version)
{
    Transaction transaction(handle());
    exec(KbSchema::kKeysScript);
    std::vector<std::string> favorites;
    std::vector<std::pair<std::string, std::string>> readMarks;
    {
        Stmt stmt(statements, "SELECT document_uuid FROM local_state WHERE favorite = 1 ORDER BY document_uuid");
        while (stmt.step()) {
            favorites.push_back(stmt.columnText(0));
        }
    }
    if (version == 4) {
        Stmt stmt(statements, "SELECT document_uuid, revision_uuid FROM read_marks ORDER BY document_uuid");
        while (stmt.step()) {
            readMarks.emplace_back(stmt.columnText(0), stmt.columnText(1));
        }
    }
    upgradeSchema();
    loadMetadata();
    rebuildIndexRows();
    if (version <= 3) {
        Stmt stmt(statements, "SELECT document_uuid, revision_uuid FROM documents ORDER BY document_uuid");
        while (stmt.step()) {
            readMarks.emplace_back(stmt.columnText(0), stmt.columnText(1));
        }
    }
    for (const std::string& document : favorites) {
        setMark(document, "favorite", "1");
    }
    for (const auto& [document, revision] : readMarks) {
        setMark(document, "read", revision);
    }
    rebuildMarkState();
    setCurrentVersion();
    transaction.commit();
}

void KnowledgeBase::rebuildIndexRows()
{
    exec("DELETE FROM heads; DELETE FROM documents; DELETE FROM document_tags; DELETE FROM links; "
         "DELETE FROM search_index; DELETE FROM field_values;");
    std::vector<std::string> documents;
    {
        Stmt stmt(statements, "SELECT DISTINCT document_uuid FROM revisions");
        while (stmt.step()) {
            documents.push_back(stmt.columnText(0));
        }
    }
    for (const std::string& document : documents) {
        reindexDocument(document);
    }
    rebuildFolders();
    rebuildMarkState();
}

bool KnowledgeBase::rebuildIndex(std::string& error)
{
    return inWriteTransaction(error, [&] { rebuildIndexRows(); });
}

void KnowledgeBase::repairLogOrder()
{
    Transaction transaction(handle());
    for (int pass = 0; pass < 100; ++pass) {
        std::vector<std::string> misplaced;
        {
            Stmt stmt(statements, "SELECT DISTINCT lc.record_uuid FROM log lc "
                                  "JOIN revision_parents p ON p.revision_uuid = lc.record_uuid "
                                  "JOIN log lp ON lp.kind = lc.kind AND lp.record_uuid = p.parent_uuid "
                                  "WHERE lc.kind = ? AND lp.seq > lc.seq");
            stmt.bindText(1, "rev");
            while (stmt.step()) {
                misplaced.push_back(stmt.columnText(0));
            }
        }
        if (misplaced.empty()) {
            break;
        }
        relogRevisions(misplaced);
    }
    transaction.commit();
}
