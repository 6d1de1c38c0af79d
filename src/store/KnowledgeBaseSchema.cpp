// The schema of a knowledge base: the creation scripts, the upgrade of the record tables to signed
// columns with the record log filled from the older order lists, and the schema queries. The order
// of the scripts at creation is fixed, so every new file is built the same way.

#include "store/KnowledgeBaseSchema.h"

#include <sqlite3.h>

#include "store/KnowledgeBase.h"

namespace KbSchema {

// Uses plain CREATE, so it works only on an empty file and a second run fails at the first table.
// The revisions table lacks the signed columns and changes is only a stopover: upgradeSchema adds
// the former and drops the latter. In heads the key is the revision, so a document with two heads
// has two rows there, while documents holds one row for each document.
const char* const kBaseScript = R"(
CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE revisions (
    revision_uuid TEXT PRIMARY KEY,
    document_uuid TEXT NOT NULL,
    author TEXT NOT NULL,
    replica_uuid TEXT NOT NULL,
    created_at TEXT NOT NULL,
    deleted INTEGER NOT NULL DEFAULT 0,
    body TEXT);
CREATE INDEX revisions_document ON revisions (document_uuid);
CREATE TABLE revision_parents (
    revision_uuid TEXT NOT NULL REFERENCES revisions,
    parent_uuid TEXT NOT NULL REFERENCES revisions,
    PRIMARY KEY (revision_uuid, parent_uuid));
CREATE INDEX revision_parents_parent ON revision_parents (parent_uuid);
CREATE TABLE blobs (blob_id TEXT PRIMARY KEY, size INTEGER NOT NULL, data BLOB NOT NULL);
CREATE TABLE revision_resources (
    revision_uuid TEXT NOT NULL REFERENCES revisions,
    blob_id TEXT NOT NULL REFERENCES blobs,
    PRIMARY KEY (revision_uuid, blob_id));
CREATE TABLE changes (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    revision_uuid TEXT NOT NULL UNIQUE REFERENCES revisions);
CREATE TABLE local_state (document_uuid TEXT PRIMARY KEY, favorite INTEGER NOT NULL DEFAULT 0);
CREATE TABLE heads (
    document_uuid TEXT NOT NULL,
    revision_uuid TEXT NOT NULL PRIMARY KEY REFERENCES revisions);
CREATE INDEX heads_document ON heads (document_uuid);
CREATE TABLE documents (
    document_uuid TEXT PRIMARY KEY,
    revision_uuid TEXT NOT NULL REFERENCES revisions,
    title TEXT NOT NULL,
    author TEXT NOT NULL,
    changed_at TEXT NOT NULL,
    deleted INTEGER NOT NULL,
    conflict INTEGER NOT NULL);
CREATE TABLE document_tags (document_uuid TEXT NOT NULL, path TEXT NOT NULL);
CREATE INDEX document_tags_document ON document_tags (document_uuid);
CREATE INDEX document_tags_path ON document_tags (path);
CREATE TABLE links (source_document TEXT NOT NULL, target_database TEXT NOT NULL, target_document TEXT NOT NULL);
CREATE INDEX links_source ON links (source_document);
CREATE INDEX links_target ON links (target_document);
CREATE VIRTUAL TABLE search_index USING fts5 (document_uuid UNINDEXED, title, text);
)";

// An entry and its removal are separate records that share a UUID, so an entry can have at most
// one removal. folder_documents holds a folder and document pair once, even if several entries
// place the document in that folder. As with changes, folder_changes is emptied into the log and
// dropped by upgradeSchema.
const char* const kFolderScript = R"(
CREATE TABLE folder_revisions (
    revision_uuid TEXT PRIMARY KEY,
    folder_uuid TEXT NOT NULL,
    parent_folder TEXT,
    name TEXT NOT NULL,
    author TEXT NOT NULL,
    replica_uuid TEXT NOT NULL,
    created_at TEXT NOT NULL,
    deleted INTEGER NOT NULL DEFAULT 0);
CREATE INDEX folder_revisions_folder ON folder_revisions (folder_uuid);
CREATE TABLE folder_entries (
    entry_uuid TEXT PRIMARY KEY,
    folder_uuid TEXT NOT NULL,
    document_uuid TEXT NOT NULL,
    author TEXT NOT NULL,
    replica_uuid TEXT NOT NULL,
    created_at TEXT NOT NULL);
CREATE INDEX folder_entries_folder ON folder_entries (folder_uuid, document_uuid);
CREATE TABLE folder_entry_removals (
    entry_uuid TEXT PRIMARY KEY REFERENCES folder_entries,
    author TEXT NOT NULL,
    replica_uuid TEXT NOT NULL,
    created_at TEXT NOT NULL);
CREATE TABLE folder_changes (seq INTEGER PRIMARY KEY AUTOINCREMENT, record_uuid TEXT NOT NULL UNIQUE);
CREATE TABLE folders (folder_uuid TEXT PRIMARY KEY, parent_folder TEXT, name TEXT NOT NULL);
CREATE TABLE folder_documents (
    folder_uuid TEXT NOT NULL,
    document_uuid TEXT NOT NULL,
    PRIMARY KEY (folder_uuid, document_uuid));
CREATE INDEX folder_documents_document ON folder_documents (document_uuid);
)";

// The index is on the expression lower(name), so SQLite can use it for the name only where a query
// writes the same expression. SQLite's built-in lower folds ASCII letters alone: "Plan" and "plan"
// meet, "Ä" and "ä" do not.
const char* const kFolderIndexScript =
    "CREATE INDEX IF NOT EXISTS folders_sibling_name ON folders (parent_folder, lower(name));";

// IF NOT EXISTS throughout, because upgradeSchema runs this on new and older files alike. The
// UNIQUE pair of kind and record_uuid is what lets the INSERT OR IGNORE statements there pass over
// records already logged. AUTOINCREMENT keeps a seq from being given out again after its row is
// deleted, so the order of the log stays unambiguous.
const char* const kLogScript = R"(
CREATE TABLE IF NOT EXISTS log (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL,
    record_uuid TEXT NOT NULL,
    UNIQUE (kind, record_uuid));
CREATE TABLE IF NOT EXISTS identity_profiles (
    record_uuid TEXT PRIMARY KEY,
    identity_uuid TEXT NOT NULL,
    public_key BLOB NOT NULL,
    name TEXT NOT NULL,
    has_password INTEGER NOT NULL,
    created_at TEXT NOT NULL,
    signature BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS identity_profiles_identity ON identity_profiles (identity_uuid);
CREATE TABLE IF NOT EXISTS identity_successions (
    record_uuid TEXT PRIMARY KEY,
    old_identity TEXT NOT NULL,
    new_identity TEXT NOT NULL,
    created_at TEXT NOT NULL,
    signature_old BLOB NOT NULL,
    signature_new BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS personal_marks (
    record_uuid TEXT PRIMARY KEY,
    identity_uuid TEXT NOT NULL,
    document_uuid TEXT NOT NULL,
    kind TEXT NOT NULL,
    value TEXT NOT NULL,
    created_at TEXT NOT NULL,
    replica_uuid TEXT NOT NULL,
    signature BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS personal_marks_document ON personal_marks (document_uuid, kind);
CREATE TABLE IF NOT EXISTS replication_partners (
    replica_uuid TEXT PRIMARY KEY,
    path TEXT NOT NULL,
    name TEXT NOT NULL DEFAULT '',
    cursor_seq INTEGER NOT NULL DEFAULT 0,
    cursor_record TEXT,
    last_run TEXT,
    last_result TEXT,
    last_error TEXT);
CREATE TABLE IF NOT EXISTS rejected_records (
    kind TEXT NOT NULL,
    record_uuid TEXT NOT NULL,
    reason TEXT NOT NULL,
    seen_at TEXT NOT NULL,
    PRIMARY KEY (kind, record_uuid));
)";

// The document is the key, so there is one mark for each document and a newer one has to replace
// the row.
const char* const kReadMarksScript = R"(
CREATE TABLE IF NOT EXISTS read_marks (document_uuid TEXT PRIMARY KEY, revision_uuid TEXT NOT NULL);
)";

const char* const kLocalSettingsScript = R"(
CREATE TABLE IF NOT EXISTS local_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
)";

// Keyed by record and not by name, so a renaming adds a row beside the earlier names, and a reader
// has to choose among them.
const char* const kNamesScript = R"(
CREATE TABLE IF NOT EXISTS kb_names (
    record_uuid TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    identity_uuid TEXT NOT NULL,
    replica_uuid TEXT NOT NULL,
    created_at TEXT NOT NULL,
    signature BLOB NOT NULL);
)";

// There is no unique key: a document may have several rows for one name, told apart by position.
// Anything that rewrites a document's values must delete its old rows first, or they stay beside
// the new ones. The index here serves that access by document; access by name has a script of its
// own.
const char* const kFieldValuesScript = R"(
CREATE TABLE IF NOT EXISTS field_values (
    document_uuid TEXT NOT NULL,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL,
    position INTEGER NOT NULL,
    type TEXT NOT NULL,
    text_value TEXT,
    number_value REAL);
CREATE INDEX IF NOT EXISTS field_values_document ON field_values (document_uuid);
)";

// The new index has a different name, so IF NOT EXISTS alone would leave the old one in place,
// still to be maintained on each write; hence the DROP. With name_key fixed, entries lie in order
// of document_uuid and then position, and the last three columns are there only so that the values
// can be read from the index.
const char* const kFieldValuesIndexScript = R"(
DROP INDEX IF EXISTS field_values_name;
CREATE INDEX IF NOT EXISTS field_values_name_document
    ON field_values (name_key, document_uuid, position, type, text_value, number_value);
)";

// Only record_uuid is unique, so several purge records may name the same document, for instance
// from different replicas. The index finds them by document.
const char* const kPurgeScript = R"(
CREATE TABLE IF NOT EXISTS purged_documents (
    record_uuid TEXT PRIMARY KEY,
    document_uuid TEXT NOT NULL,
    identity_uuid TEXT NOT NULL,
    replica_uuid TEXT NOT NULL,
    created_at TEXT NOT NULL,
    signature BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS purged_documents_document ON purged_documents (document_uuid);
)";

// A purge from elsewhere of a document that is live here waits, stored and passed on, until the
// document is in the trash here too or a later revision makes the purge obsolete.
const char* const kWaitingPurgesScript = R"(
CREATE TABLE IF NOT EXISTS waiting_purges (record_uuid TEXT PRIMARY KEY);
)";

// encryption_keys keeps a row for each published key of an identity; ensureEncryptionKey compares
// with the newest by created_at and adds a row when the key differs, so the older ones stay.
const char* const kKeysScript = R"(
CREATE TABLE IF NOT EXISTS encryption_keys (
    record_uuid TEXT PRIMARY KEY,
    identity_uuid TEXT NOT NULL,
    public_key BLOB NOT NULL,
    created_at TEXT NOT NULL,
    signature BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS encryption_keys_identity ON encryption_keys (identity_uuid);
CREATE TABLE IF NOT EXISTS purged_revisions (
    record_uuid TEXT PRIMARY KEY,
    document_uuid TEXT NOT NULL,
    revisions TEXT NOT NULL,
    identity_uuid TEXT NOT NULL,
    replica_uuid TEXT NOT NULL,
    created_at TEXT NOT NULL,
    signature BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS purged_revisions_document ON purged_revisions (document_uuid);
)";

// Copies nothing from document_categories, so document_tags starts empty and has to be filled
// afterwards. The table and its indexes match those in kBaseScript and must be kept the same. It
// fails on a file without document_categories.
const char* const kTagsConversion = "DROP TABLE document_categories; "
                                    "CREATE TABLE document_tags (document_uuid TEXT NOT NULL, path TEXT NOT NULL); "
                                    "CREATE INDEX document_tags_document ON document_tags (document_uuid); "
                                    "CREATE INDEX document_tags_path ON document_tags (path);";

} // namespace KbSchema

namespace {

// The signed columns that the record tables gained after their first version, in the order they
// are added.
struct AddedColumn
{
    // All three texts are pasted into the SQL as they stand, so they must be plain identifiers and
    // a type name.
    const char* table;
    const char* column;
    const char* type;
};

// The columns are nullable because SQLite adds a NOT NULL column only with a non-null default.
// Rows from before the upgrade hold NULL in them, and readRecord then leaves these fields out of
// the record.
constexpr AddedColumn kAddedColumns[] = {
    {"revisions", "author_id", "TEXT"},
    {"revisions", "signature", "BLOB"},
    {"revisions", "encryption", "TEXT"},
    {"folder_revisions", "author_id", "TEXT"},
    {"folder_revisions", "signature", "BLOB"},
    {"folder_entries", "author_id", "TEXT"},
    {"folder_entries", "signature", "BLOB"},
    {"folder_entry_removals", "author_id", "TEXT"},
    {"folder_entry_removals", "signature", "BLOB"},
};

} // namespace

// A table that does not exist yields no rows and so also gives false.
bool KnowledgeBase::columnExists(const char* table, const char* column)
{
    // PRAGMA table_info takes no parameters; the table names come only from kAddedColumns.
    Stmt stmt(statements, std::string("PRAGMA table_info(") + table + ")");
    while (stmt.step()) {
        // In a row of table_info, column 0 is the position and column 1 the name. The comparison
        // is case-sensitive, so kAddedColumns must spell the names as the schema does.
        if (stmt.columnText(1) == column) {
            return true;
        }
    }
    return false;
}

// Can be run again on a file already upgraded: columns are added only if absent, the log script
// skips what exists and logged records are ignored. The order matters, as the log must exist
// before it is filled, and the old lists go in before the sweeps by date so that their order wins.
void KnowledgeBase::upgradeSchema()
{
    for (const AddedColumn& added : kAddedColumns) {
        // SQLite has no ADD COLUMN IF NOT EXISTS, and adding a column twice is an error.
        if (!columnExists(added.table, added.column)) {
            exec(std::string("ALTER TABLE ") + added.table + " ADD COLUMN " + added.column + " " + added.type);
        }
    }
    exec(KbSchema::kLogScript);
    if (tableExists("changes")) {
        // ORDER BY seq hands the old order on to the new log's seq. Dropping the table afterwards
        // also marks the step as done, since tableExists then skips it.
        exec("INSERT OR IGNORE INTO log (kind, record_uuid) SELECT 'rev', revision_uuid FROM changes ORDER BY seq; "
             "DROP TABLE changes;");
    }
    // Picks up revisions the old list did not name. If changes held B and A and the table also has
    // C, the log reads B, A, C, even if C is the oldest. The UUID settles equal timestamps.
    exec("INSERT OR IGNORE INTO log (kind, record_uuid) "
         "SELECT 'rev', revision_uuid FROM revisions ORDER BY created_at, revision_uuid;");
    if (tableExists("folder_changes")) {
        // The statements that read folder_changes live in that method and go out of scope before
        // the DROP; SQLite refuses to drop a table while a read of it is still open.
        logFolderChanges();
        exec("DROP TABLE folder_changes;");
    }
    // The same sweep for folder records. Entries come before removals, so within the sweep an
    // entry gets a lower seq than its own removal.
    exec("INSERT OR IGNORE INTO log (kind, record_uuid) "
         "SELECT 'frev', revision_uuid FROM folder_revisions ORDER BY created_at, revision_uuid; "
         "INSERT OR IGNORE INTO log (kind, record_uuid) "
         "SELECT 'fent', entry_uuid FROM folder_entries ORDER BY created_at, entry_uuid; "
         "INSERT OR IGNORE INTO log (kind, record_uuid) "
         "SELECT 'frem', entry_uuid FROM folder_entry_removals ORDER BY created_at, entry_uuid;");
}

// The old folder order list named removals "removed:" + entry UUID and did not say whether a UUID
// was a folder revision or an entry; the revision table tells.
void KnowledgeBase::logFolderChanges()
{
    static const std::string kRemovedPrefix = "removed:";
    Stmt changes(statements, "SELECT record_uuid FROM folder_changes ORDER BY seq");
    Stmt isRevision(statements, "SELECT 1 FROM folder_revisions WHERE revision_uuid = ?");
    while (changes.step()) {
        const std::string recorded = changes.columnText(0);
        // Matches only at the start of the text; one shorter than the prefix compares unequal.
        // "removed:ab12" is logged as 'frem' with the record UUID "ab12".
        if (recorded.compare(0, kRemovedPrefix.size(), kRemovedPrefix) == 0) {
            appendLog("frem", recorded.substr(kRemovedPrefix.size()));
            continue;
        }
        isRevision.bindText(1, recorded);
        const bool revision = isRevision.step();
        // Resets the lookup for the next binding while the outer statement is still stepping
        // through the list.
        isRevision.reset();
        // Whatever is not found in folder_revisions is logged as an entry, without a look into
        // folder_entries.
        appendLog(revision ? "frev" : "fent", recorded);
    }
}

// Builds a new file from nothing. The two index scripts need the tables made just before them, and
// upgradeSchema needs the base and folder tables.
void KnowledgeBase::createSchema()
{
    exec(KbSchema::kBaseScript);
    exec(KbSchema::kFolderScript);
    exec(KbSchema::kFolderIndexScript);
    exec(KbSchema::kReadMarksScript);
    // The tables are still empty, so here this adds the signed columns, creates the log and
    // removes changes and folder_changes again. New and upgraded files thus get these parts from
    // the same code.
    upgradeSchema();
    exec(KbSchema::kLocalSettingsScript);
    exec(KbSchema::kNamesScript);
    exec(KbSchema::kFieldValuesScript);
    exec(KbSchema::kFieldValuesIndexScript);
    exec(KbSchema::kPurgeScript);
    exec(KbSchema::kKeysScript);
    exec(KbSchema::kWaitingPurgesScript);
    exec("PRAGMA application_id = " + std::to_string(kKbApplicationId) +
         "; PRAGMA user_version = " + std::to_string(kKbSchemaVersion) + ";");
}
