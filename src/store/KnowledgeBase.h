// One open ".kb" knowledge base: the only code of the program that talks to SQLite. An object
// exists only with an open, checked and migrated connection; it signs every record it writes with
// its copy of the ID and is read-only while that ID is missing or locked. Objects are never shared
// between threads: each thread opens its own, and writers meet inside SQLite (write-ahead log,
// 5000 ms busy time-out, BEGIN IMMEDIATE).
//
// The member functions are spread over KnowledgeBase*.cpp files by topic; this header stays one.
// Public operations fail by returning false with a German text in their trailing `std::string& error`,
// or an empty result where they have none, and never throw, except the lookups marked as throwing (in
// their comment or by a name ending in "OrThrow"): those throw std::runtime_error and are run by
// replication inside its own error handling. The private helpers throw std::runtime_error with a German
// text inside the transaction of the operation that calls them.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/Identity.h"
#include "store/KbRecord.h"
#include "store/KbRevisionInfo.h"
#include "store/KbTypes.h"
#include "store/Sqlite.h"

// The current schema version (major 1, minor 0); major × 10000 + minor.
inline constexpr int kKbSchemaVersion = 10000;
// application_id of every knowledge base: the ASCII bytes "TOVX", most significant first.
inline constexpr std::int32_t kKbApplicationId = 0x544F5658;
// Revisions whose body is encrypted name this scheme in their `encryption` column.
inline constexpr const char* kKbEncryptionScheme = "x25519-aes256gcm-v1";
// The longest name in bytes (of a database, a folder, an author), for own records and received ones alike.
inline constexpr std::size_t kMaxNameBytes = 200;
// The refusal of a new folder name that a folder of the same parent bears already (ignoring ASCII case).
std::string FolderNameTakenMessage(const std::string& name);
// The largest image or attachment a database stores or a peer may send.
inline constexpr std::int64_t kMaxBlobBytes = 536870912;

// Selects the ChaCha20 page cipher (legacy 0, 64007 key-derivation rounds) for a connection; run
// before sqlite3_key, or before sqlite3_rekey switches encryption on. True only when SQLite took all
// three settings.
bool ConfigureCipher(sqlite3* db);

// The text shown for a signature check: "signiert von …", "unsigniert", "Signatur ungültig" or
// "nicht gefunden".
std::string DescribeSignature(const KbSignatureInfo& info);

// Opens one reader's wrapped content key in an envelope's "encrypted" object with `id`'s X25519
// key. True with the 32-byte key; `key` is left empty otherwise.
bool UnwrapForIdentity(const Identity& id, const nlohmann::json& encrypted, const std::string& documentUuid,
                       std::string& key);

// ---- Blobs, folders, derived rows, responses and lists (KnowledgeBaseBlobs.cpp, …Folders.cpp,
// …Index.cpp, …Links.cpp, …Lists.cpp) ----

class KbPrivateCopy;
struct KbdDocument;
class KbdBodyReader;
struct KbPreparedDocument;
struct KbPreparedFolder;
struct KbDerivedRows;
struct ViewFieldMap;
class ViewValuesByDocument;

// The fixed document lists of the navigation, as numbered for KnowledgeBase::listDocuments.
enum KbListKind : int
{
    kKbListAll = 0,
    kKbListTrash = 1,
    kKbListConflicts = 2,
    kKbListFavorites = 3,
    kKbListWithoutLinks = 4,
    kKbListInNoFolder = 5,
    kKbListDesign = 6,
};

// The counts of a list already read.
KbListCounts CountListRows(const std::vector<KbDocumentInfo>& rows);

// The counts beside the navigation's fixed lists and folders, read in one pass
// (KnowledgeBase::countNavigation).
struct KbNavigationCounts
{
    // By KbListKind: what countDocuments(kind) gives.
    std::array<KbListCounts, kKbListDesign + 1> kinds{};
    // What countDocumentsInFolders gives.
    std::map<std::string, KbListCounts> folders;
    // What listDocumentMarks gives, when asked for.
    std::vector<KbDocumentInfo> marks;
    // False after a failure, when every count is zero.
    bool read = false;
};

// The associated data that binds an encrypted body to its document and its clear title and tags:
// document UUID, line feed, title, line feed, the compact JSON of the tags (an empty array for null).
std::string EncryptedBodyAad(const std::string& documentUuid, const std::string& title, const nlohmann::json& tags);
// The text indexed for a document: the body's plain text, one line per tag (names joined by blanks)
// and one line per field (name, then its value texts).
std::string SearchText(const KbdDocument& doc);
// A tag path as compact JSON (non-ASCII as UTF-8): the key under which tags are stored and selected.
std::string TagPathJson(const std::vector<std::string>& tagPath);
// Every document that reaches `root` through the answer links, each once, breadth first, children in
// UUID order; `root` itself is left out.
std::vector<std::string> ResponsesFromLinks(const std::map<std::string, std::string>& links, const std::string& root);
// The full-text expression of a search text: each word split at ASCII white space, its double quotes
// doubled, quoted as a prefix phrase, the phrases joined by blanks (all must match). Empty without words.
std::string SearchMatchExpression(const std::string& text);

// ---- Applying replicated records, copies and changes of ID (KnowledgeBaseImport.cpp,
// …ImportPrepare.cpp, …ImportMerge.cpp, …Copies.cpp, …IdentityChange.cpp) ----

struct IdentitySuccession;
// One document head prepared for re-encryption to a new ID; defined where it is used.
struct KbReencryption;
// Per-call state of KnowledgeBase::importRecords; defined where it is used.
struct KbImportBatch;
struct KbRecordFate;
struct KbPreparedRecord;

// Fetches one blob that a batch of pulled records needs: writes the blob `blobId` into `filePath`
// and returns true; false, optionally with a text, when it cannot. `filePath` names an empty file
// that importRecords has just created for this purpose (exclusively, mode 0600, in a folder of its
// own that only this user can enter); the callback opens it for writing and truncates it, and leaves
// it in place. It is called once per missing blob of a revision whose signature holds, on the thread
// that called importRecords, before the batch's write transaction begins, so a long download never
// holds the database's write lock; only a blob that was stored then and that a purge earlier in the
// same batch deleted is fetched again inside the transaction. A blob that cannot be fetched or stored,
// whatever the cause (the callback's false, an exception it throws, a full disk), fails the whole
// batch: a missing blob says nothing about the revision, which must come in with the next run.
using KbBlobFetch = std::function<bool(const std::string& blobId, const std::string& filePath, std::string& error)>;

// Thrown by a fetch whose connection to the peer broke. Like every failed fetch it fails the batch;
// the source also knows from it that its channel is gone.
class KbFetchInterrupted : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The page encryption of a copy made as a new database.
enum KbCopyEncryption : int
{
    // Encrypted exactly when the source is; then with the copying ID's key.
    kKbCopyLikeSource = 0,
    kKbCopyPlain = 1,
    kKbCopyEncrypted = 2,
};

class KnowledgeBase
{
public:
    ~KnowledgeBase();
    KnowledgeBase(const KnowledgeBase&) = delete;
    KnowledgeBase& operator=(const KnowledgeBase&) = delete;

    // ---- Creating and opening (KnowledgeBaseOpen.cpp; the name rule in KnowledgeBase.cpp) ----

    // A new database file signed by `identity`, which must be unlocked. An empty `databaseUuid`
    // starts a new database (with a name record); a given one makes the file a further replica of it.
    // `encrypt` encrypts the pages with the ID's database key (the ID needs a password). On failure
    // null with the German message, and the file and its -wal, -shm and -journal companions removed.
    static std::unique_ptr<KnowledgeBase> create(const std::string& path, const std::string& name,
                                                 const Identity& identity, std::string& error,
                                                 const std::string& databaseUuid = {}, bool encrypt = false);
    // An existing file, migrated to the current schema where needed (old versions need an unlocked
    // ID). With a missing or locked ID the object is read-only. Null with the German message on
    // failure; migration steps already committed stay.
    static std::unique_ptr<KnowledgeBase> open(const std::string& path, const Identity& identity, std::string& error);
    // The summary of a file, opened read-only without an ID (an encrypted file only with a key in the
    // process-wide key cache) and closed again.
    static bool readFileInfo(const std::string& path, KbFileInfo& info, std::string& error);
    // A second connection to this object's file that only reads (with this object's page key), for a
    // thread of its own: it sees what this object has committed, never its open transaction. Null with
    // the German message when the file cannot be opened again. `oneThreadAtATime`: the connection
    // takes no lock of its own on each call, so it must never be used by two threads at once.
    std::unique_ptr<KnowledgeBase> openReader(std::string& error, bool oneThreadAtATime = false) const;
    // The first 16 bytes can be read and are not the plain SQLite header.
    static bool looksEncrypted(const std::string& path);
    // Puts the ID's database key in front of the process-wide key cache; nothing while it is locked.
    static void rememberIdentityKey(const Identity& identity);
    // The rule for database names: "Name fehlt", "Name mit Zeilenumbruch", "Name zu lang" (> 200 bytes).
    static bool checkName(const std::string& name, std::string& error);

    // ---- What the program reads of an open database ----

    const std::string& path() const { return filePath; }
    const std::string& databaseUuid() const { return databaseId; }
    const std::string& replicaUuid() const { return replicaId; }
    const std::string& name() const { return displayName; }
    bool isEncrypted() const { return encrypted; }
    // The ID this object signs with; writable exactly when it has a UUID and its private key.
    const Identity& identity() const { return signer; }
    bool isWritable() const { return !signer.id.empty() && !signer.privateKey.empty(); }
    // Asked before the blob of a purged revision is deleted; true keeps it.
    void setBlobStillNeeded(std::function<bool(const std::string& blobId)> callback)
    {
        blobStillNeeded = std::move(callback);
    }
    // While a reason is set, every write of this object fails at once with it, so that a writer on
    // another connection (the one-time pruning) is not waited for on the frame. Empty lets writes through.
    void holdWrites(const std::string& reason) { heldWrites = reason; }
    bool writesHeld() const { return !heldWrites.empty(); }
    // Makes the statement running on this connection fail at once, its transaction rolled back; the only
    // member that may be called from another thread while one works with the object.
    void interrupt() const;

    // Checkpoint, VACUUM, checkpoint; never reports failure.
    void compact();
    // Merges the full-text index (dropping the words of deleted entries), then checkpoints, vacuums and
    // checkpoints again, so that no superseded content stays readable in the file or its log
    // (KnowledgeBaseTraces.cpp). False with the reason when a step fails; earlier steps stay done.
    bool eraseOldTraces(std::string& error);
    // Rebuilds every derived document row from the revisions in one transaction.
    bool rebuildIndex(std::string& error);

    // ---- The record log (KnowledgeBaseLog.cpp) ----

    // False when there is no entry with that number or on any database error.
    bool logAt(std::int64_t seq, KbLogEntry& out);
    // Every entry after `afterSeq` in log order; empty on a database error.
    std::vector<KbLogEntry> logSince(std::int64_t afterSeq);
    // The kind's table holds the record; false for a kind that is not in the table. Throws on SQLite errors.
    bool hasRecord(const std::string& kind, const std::string& recordUuid);
    // The record was refused before. Throws on SQLite errors.
    bool isRejected(const std::string& kind, const std::string& recordUuid);
    // A purge record of the document was applied here (none of them waits). Throws on SQLite errors.
    bool isPurgedDocument(const std::string& documentUuid);
    // Number of documents in conflict; 0 on error.
    std::int64_t conflictCount();

    // ---- Records (KnowledgeBaseRecords.cpp, KnowledgeBaseValidation.cpp) ----

    // One stored record of any kind as replication carries it; `out` is untouched on failure.
    bool exportRecord(const std::string& kind, const std::string& recordUuid, KbRecord& out, std::string& error);
    // Whether a record from elsewhere may be stored; false with the German reason. Reads the database
    // only for 'frem' and 'prge', whose SQLite errors are thrown.
    bool validateRecord(const KbRecord& rec, std::string& reason);
    // The part of validateRecord that needs the file's rows ('frem' and 'prge'), for a record
    // that ValidateRecordAlone accepted.
    bool validateAgainstRowsOrThrow(const KbRecord& rec, std::string& reason);

    // ---- Partners and rejected records (KnowledgeBasePartners.cpp) ----

    // Ordered by name ignoring case, then path; empty on error.
    std::vector<ReplicationPartner> partners();
    // The row of exactly that replica UUID; false when there is none.
    bool findPartner(const std::string& partnerReplicaId, ReplicationPartner& out);
    // Inserts or updates the row; the cursor of an existing row is kept.
    bool savePartner(const ReplicationPartner& partner, std::string& error);
    // The database is offered to other computers. Throws on SQLite errors.
    bool netReplication();
    bool setNetReplication(bool on, std::string& error);
    // A new random replica UUID, for a file found to share its replica UUID with another one.
    bool renewReplicaId(std::string& error);
    // Whether the current replica UUID was announced to the host of the ID `hostIdentity`: such a host
    // can name it back without holding a copy of this file. False on a storage failure.
    bool replicaIdToldTo(const std::string& hostIdentity);
    // Notes that the current replica UUID is announced to that host now (a local setting of this file).
    bool noteReplicaIdTold(const std::string& hostIdentity, std::string& error);
    // Forgets rejections of IDs no longer blocked here together with every "Vorgänger abgelehnt"
    // and resets every partner cursor, so the next pull offers those records again. Never throws.
    void forgetObsoleteRejections();

    // ---- Profiles, signatures, keys and names (KnowledgeBaseSignatures.cpp, …Keys.cpp, …Names.cpp) ----

    // Publishes the ID's profile (and encryption key) in its own write transaction when missing or changed.
    bool publishProfile(std::string& error);
    // Never throws: errors give KbSignatureStatus::Invalid.
    KbSignatureInfo checkSignature(const std::string& kind, const std::string& recordUuid);
    // The identity now in use for `identityUuid`, following validly signed hand-overs; never throws.
    std::string currentSuccessor(const std::string& identityUuid);
    // Every identity's current, validly signed key that is not blocked here and not handed over to
    // an identity with a key of its own; the own identity first, then by name. Never throws.
    std::vector<KbEncryptionKey> encryptionKeys();
    // A signed name record, shared by every replica; nothing is written when the name is recorded already.
    bool rename(const std::string& newName, std::string& error);

    // ---- Blobs (KnowledgeBaseBlobs.cpp) ----
    // Images and attachments, stored once per database under "sha256:" + the hex SHA-256 of their
    // bytes, at most kMaxBlobBytes each. Files go in and out in 1 MiB steps and are never held whole.

    // A row with this id exists. Throws on SQLite errors.
    bool hasBlob(const std::string& blobId);
    // The stored size in bytes, -1 without a row. Throws on SQLite errors.
    std::int64_t blobSize(const std::string& blobId);
    // Stores bytes from memory (an existing row is never rewritten); joins the caller's transaction
    // when there is one.
    bool putBlob(const std::string& data, std::string& blobId, std::string& error);
    // The stored bytes, or the opened sealed copy of a file of an encrypted document decoded through
    // this object.
    bool readBlob(const std::string& blobId, std::string& data, std::string& error);
    // Stores a file in its own write transaction; on failure nothing is stored.
    bool importBlobFile(const std::string& filePath, std::string& blobId, std::string& error);
    // Deletes those of `blobIds` that no revision refers to, in one write transaction (a blob a
    // revision took meanwhile stays); `removed` counts the deleted ones.
    bool removeBlobsNoRevisionUses(const std::set<std::string>& blobIds, int& removed, std::string& error);
    // Writes the stored bytes to a file as stored (a sealed copy stays sealed); a failed export
    // removes the partly written file.
    bool exportBlob(const std::string& blobId, const std::string& filePath, std::string& error);
    // Writes the blob's content into `copy`, a private temporary file the caller has just created
    // (KbPrivateCopy::create), for opening, dragging out or sending, and closes it. A file of an
    // encrypted document decoded through this object is written opened. On failure the copy is
    // removed at once.
    bool exportBlobPrivately(const std::string& blobId, KbPrivateCopy& copy, std::string& error);

    // ---- Folders (KnowledgeBaseFolders.cpp) ----
    // Each change writes signed folder records and rebuilds the derived tree in one transaction.

    // Every live folder, by name ignoring case, then UUID; on failure the rows read so far.
    std::vector<KbFolder> folders();
    // The live folders holding the document, by name ignoring case; on failure the UUIDs read so far.
    std::vector<std::string> foldersOf(const std::string& documentUuid);
    // An empty `parentUuid` means the top level.
    bool createFolder(const std::string& name, const std::string& parentUuid, std::string& newUuid, std::string& error);
    bool renameFolder(const std::string& folderUuid, const std::string& newName, std::string& error);
    // An empty `newParentUuid` means the top level; a folder cannot go below itself.
    bool moveFolder(const std::string& folderUuid, const std::string& newParentUuid, std::string& error);
    // Deletes the folder and every folder below it; the documents stay.
    bool deleteFolder(const std::string& folderUuid, std::string& error);
    // Files a document (one in the trash too); nothing is written when it is filed there already.
    bool addToFolder(const std::string& folderUuid, const std::string& documentUuid, std::string& error);
    // Removes every live filing of the document in the folder.
    bool removeFromFolder(const std::string& folderUuid, const std::string& documentUuid, std::string& error);
    // A new folder and a filing in two steps, for a writer that prepares them ahead of its writes (as
    // prepareDocumentWithId): these read no row, so they may run on a reader of the file on another
    // thread. The new folder gets the UUID the caller made for it (Uuid::random), so that a tree can be
    // planned on one thread and its records signed on others; its name is trimmed and checked by itself
    // and its first revision signed; whether its parent is there and no sibling bears its name is
    // checked when it is written. A filing of an empty folder UUID is refused with "Ordner nicht gefunden".
    bool prepareNewFolder(const std::string& folderUuid, const std::string& name, const std::string& parentUuid,
                          KbPreparedFolder& prepared, std::string& error) const;
    bool prepareFiling(const std::string& folderUuid, const std::string& documentUuid, KbRecord& filing,
                       std::string& error) const;
    // Writes prepared folders, each after its parent, in one commit, with createFolder's checks and messages.
    bool createPreparedFolders(const std::vector<KbPreparedFolder>& prepared, std::string& error);

    // ---- Derived document rows (KnowledgeBaseIndex.cpp) ----

    // The document's heads, newest first; empty on any failure.
    std::vector<std::string> heads(const std::string& documentUuid);
    // The earliest non-empty creation time of the document's revisions; empty when none or on failure.
    std::string createdAt(const std::string& documentUuid);

    // ---- Responses (KnowledgeBaseLinks.cpp) ----
    // Read only; failures give empty or partial results.

    // Live document → the document it answers (first "$Ref" value, lower-cased).
    std::map<std::string, std::string> responseLinks();
    // The live thread below a document, breadth first.
    std::vector<std::string> responsesOf(const std::string& documentUuid);
    // The trashed documents of the thread below a document; with `trashedWithIt` only those trashed
    // together with it or later.
    std::vector<std::string> trashedResponses(const std::string& documentUuid, bool trashedWithIt);

    // ---- Personal marks (KnowledgeBaseMarks.cpp) ----
    // Favourites and read state are signed marks of the current ID that replicate; each call is one
    // write transaction and writes nothing for documents already in the wanted state.

    bool setFavorite(const std::string& documentUuid, bool on, std::string& error);
    // Unknown documents are skipped.
    bool setRead(const std::vector<std::string>& documentUuids, bool read, std::string& error);
    // Re-reads the metadata and the mark state after another connection changed the file.
    bool reloadState(std::string& error);
    // True once after another connection (another program, a replication worker) committed a change
    // of what lists and folders show since the last call or since opening: new records, other local
    // marks, other metadata. This connection's own writes never count, nor commits that only touch
    // partner rows or profiles. Cheap enough to ask a few times a second: SQLite compares a counter it
    // keeps in shared memory, and only a commit elsewhere or here costs a few counting queries.
    bool changedElsewhere();

    // ---- Field values (KnowledgeBaseFieldValues.cpp) ----
    // From the derived field values of live documents; trashed documents never appear.

    // Every field of every live document as texts, plus "$created"; false on failure.
    bool viewFieldValues(std::map<std::string, ViewFieldMap>& out);
    // As above, for the fields named in `nameKeys` (ASCII lower case) alone; "$created" only when named.
    // A view reads what its conditions, categories and columns use, not every field of every document,
    // and looks each listed document up by its id, so the documents come hashed.
    bool viewFieldValues(const std::set<std::string>& nameKeys, ViewValuesByDocument& out);
    // The same for the named documents alone, so that values kept for the others stay; without
    // "$created" (false when it is named, or on failure).
    bool viewFieldValuesOf(const std::set<std::string>& nameKeys, const std::vector<std::string>& documentUuids,
                           ViewValuesByDocument& out);
    // For the live documents whose first "$Form" value is one of `formNames` (ignoring ASCII case): the
    // first value text of each field and the creation time; false on failure.
    bool formFieldValues(const std::vector<std::string>& formNames,
                         std::map<std::string, std::map<std::string, std::string>>& firstValues,
                         std::map<std::string, std::string>& createdAt);
    // The distinct value texts of one field, in the order of names (CompareNatural, then by bytes);
    // empty on failure.
    std::vector<std::string> distinctValues(const std::string& fieldName);
    // The documents of listDocuments(kKbListAll) with their ID, revision, title, conflict and unread
    // mark alone, the rest left empty: what counting the views whose conditions test no other part of
    // a list row needs, read without making the rows. Empty on failure.
    std::vector<KbDocumentInfo> listDocumentMarks();
    // Changes whenever a live design document changes or another file is open; empty on failure.
    std::string designFingerprint();

    // ---- Lists and search (KnowledgeBaseLists.cpp) ----
    // Every list is sorted by title as CompareNatural orders names, then UUID. Read only, with or without an ID;
    // any failure gives an empty list.

    // One of the fixed lists (KbListKind); empty for any other number.
    std::vector<KbDocumentInfo> listDocuments(int kind);
    // The size of listDocuments(kind) and how many of its rows are unread, without reading the rows;
    // zero counts for any other number or on failure.
    KbListCounts countDocuments(int kind);
    // What the file holds as a token: two calls give the same token only when nothing was committed to
    // the file in between, by this connection or another. -1 when that cannot be told (inside a
    // transaction of this connection, or without the list connection).
    std::int64_t listToken();
    // The token of what the last listDocuments(kKbListAll) read, -1 when it cannot be told: while
    // listToken() gives the same, that list is what listing all documents would give again.
    std::int64_t lastAllListToken() const;
    // The token the list of all documents read at `token` stands at now: lastAllListToken() when that
    // list was carried over commits of this connection that left it, and the links and filings of its
    // documents, as they were (a design document created, saved or trashed while nothing else was
    // committed), else `token` itself.
    std::int64_t carriedAllListToken(std::int64_t token) const;
    // Live non-design documents holding every word of `text` as a prefix, in title or text. The words
    // reach the full-text index only as quoted phrases, so nothing typed acts as an operator.
    std::vector<KbDocumentInfo> searchDocuments(const std::string& text);
    // The UUIDs of the documents the full-text index finds for `text` (searchDocuments' hits before the
    // trash and the design documents are left out, some perhaps twice), read while listToken() gives
    // `token`; false when it gives another, or the hits cannot be read.
    bool searchHitsAt(const std::string& text, std::int64_t token, std::vector<std::string>& hits);
    // For the lists "without links" and "in no folder" (kinds 4 and 5): the UUIDs of the documents that
    // listDocuments(kind) leaves out of listDocuments(kKbListAll), some perhaps twice, read while
    // listToken() gives `token`; false for another kind, when it gives another token, or on failure.
    bool leftOutOfAllAt(int kind, std::int64_t token, std::vector<std::string>& leftOut);
    // Live documents filed directly in the folder, design documents included.
    std::vector<KbDocumentInfo> documentsInFolder(const std::string& folderUuid);
    // By folder UUID, the counts of the live non-design documents filed directly in it, for every
    // folder holding any, in one pass without reading their rows; empty on failure.
    std::map<std::string, KbListCounts> countDocumentsInFolders();
    // Live documents whose body links to this document of this database.
    std::vector<KbDocumentInfo> documentsLinkingTo(const std::string& documentUuid);
    // Live non-design documents carrying exactly this tag path.
    std::vector<KbDocumentInfo> documentsWithTag(const std::vector<std::string>& tagPath);
    // Every tag path in use, ordered by its JSON text; a path that does not parse ends the list.
    std::vector<std::vector<std::string>> tagPaths();

    // ---- Navigation counts (KnowledgeBaseCounts.cpp) ----
    // Every fixed list's countDocuments and countDocumentsInFolders from one snapshot and one pass over
    // the documents, with listDocumentMarks when `withMarks`; all zero, and not read, on failure.
    KbNavigationCounts countNavigation(bool withMarks);
    // countNavigation(false) with the live non-design documents taken from `all`, which must be
    // listDocuments(kKbListAll) as read at `token` (lastAllListToken); all zero, and not read, when
    // listToken() gives another token or on failure.
    KbNavigationCounts countNavigationBeside(const std::vector<KbDocumentInfo>& all, std::int64_t token);
    // Whether the file holds at least `least` documents outside the trash, design elements included:
    // counts no further than that, so it answers in a moment however big the base. False on failure.
    bool holdsDocuments(int least);
    // Whether a body link leaves the document or reaches it from this database, as the list without
    // links tells them; false, with `linked` unchanged, when the base cannot be read.
    bool hasLinks(const std::string& documentUuid, bool& linked);

    // ---- Documents and revisions (KnowledgeBaseDocuments.cpp) ----
    // Every write adds one revision signed by the current ID, with its log row, in one transaction;
    // afterwards the document's derived rows are current, the writer has read what it wrote and the
    // superseded contents of the document are purged. A document of a newer version, or one from a
    // body this ID could not open, is refused.

    // A new document with a random UUID, written now.
    bool createDocument(const KbdDocument& document, std::string& documentUuid, std::string& error);
    // A new document under a given lower-case UUID with its first revision at `createdAt`
    // ("JJJJ-MM-TTThh:mm:ss.mmmZ"), for imports and archives that keep identities and times.
    bool createDocumentWithId(const std::string& documentUuid, const KbdDocument& document,
                              const std::string& createdAt, std::string& error);
    // createDocumentWithId in two steps, for a writer that prepares the next documents while it writes
    // one. The first reads no row and writes none, so it may run on a reader of the file (openReader)
    // on another thread: the checks of the document alone, its body, its revision and the writer's read
    // mark signed, its derived rows. Only for a document without readers (nothing to encrypt).
    bool prepareDocumentWithId(const std::string& documentUuid, const KbdDocument& document,
                               const std::string& createdAt, KbPreparedDocument& prepared, std::string& error) const;
    // The second, on this object: the checks that need the file (the document is new, its files are
    // here) and the rows, with the same messages as createDocumentWithId; then, in the same commit, the
    // folders and filings prepared with it (prepareNewFolder, prepareFiling), with the messages of
    // createFolder and addToFolder.
    bool createPreparedDocument(const KbPreparedDocument& prepared, std::string& error);
    // A revision on top of `baseRevision`; `newRevision` receives its UUID. When the base is a current
    // head with the same content and the same set of readers, nothing is written and `newRevision`
    // is the base. A base that is no head any more leaves a conflict; a tombstone base revives.
    bool saveDocument(const std::string& baseRevision, const KbdDocument& document, std::string& newRevision,
                      std::string& error);
    // The same, and `savedRow` receives the document's list row as the save leaves it (what documentRow
    // gives after it), read inside the save's own transaction, so a window need not read it back.
    bool saveDocument(const std::string& baseRevision, const KbdDocument& document, std::string& newRevision,
                      KbDocumentInfo& savedRow, std::string& error);
    // One revision over `revisions` (all current heads when empty): the merged document, or for null
    // a tombstone that ends the conflict by trashing the document. At least one of them must still be
    // a head.
    bool resolveConflict(const std::string& documentUuid, const KbdDocument* merged,
                         const std::vector<std::string>& revisions, std::string& error);

    // ---- Loading documents and revisions (KnowledgeBaseLoad.cpp) ----
    // Read only; work without an ID. On failure the outputs keep their contents. A body that this ID
    // and its predecessors cannot open loads as a closed document (`encrypted` set), not as a failure.

    // The current content (for a trashed document the content it was trashed with) and the list row.
    bool loadDocument(const std::string& documentUuid, KbdDocument& document, KbDocumentInfo& info, std::string& error);
    // The same with the body handed to `reader` while it is read (`document.body.blocks` stays empty), so
    // a body of megabytes is never held whole. A load that fails may have handed blocks to the reader.
    bool loadDocument(const std::string& documentUuid, KbdDocument& document, KbDocumentInfo& info,
                      KbdBodyReader& reader, std::string& error);
    // The list row loadDocument gives, without reading the body.
    bool documentRow(const std::string& documentUuid, KbDocumentInfo& info, std::string& error);
    // The ID that wrote the revision, empty when none is on record; false when there is no such revision.
    bool revisionAuthorId(const std::string& revisionUuid, std::string& authorId, std::string& error);
    // Any stored revision; an emptied revision or a tombstone gives an empty document.
    bool loadRevision(const std::string& revisionUuid, KbdDocument& document, KbRevisionInfo& info, std::string& error);
    // Every head, newest first; one version for a document without conflict, none for an unknown one.
    bool conflictVersions(const std::string& documentUuid, std::vector<ConflictVersion>& versions, std::string& error);
    // How often loadDocument and loadRevision were asked since the base was opened: tests check by it
    // that one step reads a document once.
    std::int64_t loadCount() const { return loads; }

    // ---- Trash (KnowledgeBaseTrash.cpp) ----

    // A tombstone on top of `revisionUuid`, whatever the document's other heads are.
    bool moveToTrash(const std::string& revisionUuid, std::string& error);
    // The content behind the document's newest head, when that head is a tombstone, written again on
    // top of it; an encrypted document stays encrypted for the same readers.
    bool restoreFromTrash(const std::string& documentUuid, std::string& error);
    // When the revision brought its document back from the trash, here or on a partner, the revision
    // that wrote the content it carries (so its author and replica wrote what it shows); false
    // otherwise, and for restores written before restores named their origin.
    bool restoredOrigin(const std::string& revisionUuid, KbRevisionInfo& origin);

    // ---- Purging and pruning (KnowledgeBasePurge.cpp) ----

    // Erases trashed documents for good under signed purge records, all or none. A document that
    // still has a live head beside its tombstone (a conflict) is refused, so no live content is lost.
    bool purgeDocuments(const std::vector<std::string>& documentUuids, int& purged, std::string& error);
    // Empties every superseded revision of every document under signed 'prge' records, then
    // optimizes the search index and compacts the file. The counts are 0 on failure.
    bool pruneAllOldRevisions(int& documents, int& revisions, std::string& error);
    // pruneAllOldRevisions once per file (local setting "only_current"); without an unlocked ID it
    // does nothing and succeeds, so a later call tries again.
    bool pruneOldRevisionsOnce(int& documents, int& revisions, std::string& error);
    // Whether pruneOldRevisionsOnce still has to run here, and how many revisions with content that are
    // no head it would look at (one count, without working out which it would empty).
    bool oneTimePruningDue(std::int64_t& supersededRevisions, std::string& error);

    // ---- Applying replicated records (KnowledgeBaseImport.cpp, KnowledgeBaseImportMerge.cpp) ----

    // Applies one batch of records pulled from `partner`, in the partner's log order, in a single
    // write transaction that also moves the partner's cursor to `last` (an empty `partner.replicaId`
    // writes no partner row). Before that transaction, without any lock, the blobs that the batch's
    // revisions lack are fetched through `fetchBlob` (may be empty) into private temporary files,
    // which are gone when the call returns. Each record is then skipped (stored or refused before),
    // discarded (its document was purged here), rejected with its reason (remembered, never fetched
    // again) or applied; only a record validly signed by its own author, or history from before
    // signatures that carries neither signer nor signature, is applied. A refusal is remembered only
    // for an authentic record; a revision refused without remembrance (a forged copy) refuses its
    // descendants in this and later batches of this object the same way. Derived rows are rebuilt
    // once per touched document; heads of this ID with identical content are merged. Adds to `stats`.
    // The batch fails as a whole (nothing kept, `stats` and cursor unchanged) for a missing parent
    // revision ("Vorgänger fehlt: " + UUID), a blob that cannot be fetched or stored ("BLOB nicht
    // geholt: ", "BLOB: ", "BLOB passt nicht zu seiner Kennung: " + identifier) or a database error.
    bool importRecords(const ReplicationPartner& partner, const std::vector<KbRecord>& records, const KbLogEntry& last,
                       const KbBlobFetch& fetchBlob, KbImportStats& stats, std::string& error);
    // The slow part of importing `records` that reads no row the batch before may still be writing:
    // each record judged as far as it alone allows and its signature verified on all cores, with the
    // keys this object's file knows. Meant for a reader of the target (openReader) on another thread
    // while the target commits the batch before; what it could not verify for want of a profile that
    // was still being committed is verified again by the target. Writes nothing; false with the
    // German message on a database error.
    bool prepareRecords(const std::vector<KbRecord>& records, KbImportBatch& prepared, std::string& error);
    // importRecords for records judged by prepareRecords (of this file or a reader of it) into
    // `prepared`, which it uses up.
    bool importRecords(const ReplicationPartner& partner, const std::vector<KbRecord>& records, const KbLogEntry& last,
                       const KbBlobFetch& fetchBlob, KbImportBatch& prepared, KbImportStats& stats, std::string& error);

    // ---- Copies and re-keying (KnowledgeBaseCopies.cpp) ----
    // Copies read the saved state of the source and never open it for writing; a failed copy leaves
    // no target file, -wal, -shm or -journal behind. A finished copy is closed.

    // A further replica of the same database: same records and key, a new replica UUID, no partners.
    // The source must be readable (an encrypted one with its key in the key cache); an existing
    // target is refused ("Datei gibt es schon: ") and left as it is.
    static bool copyAsReplica(const std::string& source, const std::string& target, std::string& error);
    // A database of its own from the source's saved state: a new database UUID, the name `name`,
    // every record signed anew by `identity` (unlocked), page encryption as `encryption` says
    // (KbCopyEncryption); an encrypted copy is keyed to `identity`.
    static bool copyAsNewDatabase(const std::string& source, const std::string& target, const std::string& name,
                                  const Identity& identity, std::string& error, int encryption);
    // Page encryption of the open file on (with the current ID's database key; the ID needs a
    // password) or off. Nothing changes when it is so already, or on failure.
    bool setEncrypted(bool on, std::string& error);
    // An encrypted file takes the database key of `identity`, which the key cache then remembers; a
    // plain file, or one keyed so already, is left alone. The object's own ID is not consulted.
    bool rekeyToIdentity(const Identity& identity, std::string& error);

    // ---- Changing the ID (KnowledgeBaseIdentityChange.cpp) ----

    // Makes the object sign with `id` (kept even when a later step fails), publishes its profile when
    // it is unlocked and rebuilds the mark state, in one transaction.
    bool setIdentity(const Identity& id, std::string& error);
    // Hands the database over from the current ID to `newIdentity` (both unlocked): stores `handOver`
    // when it names exactly these two, publishes both profiles, re-encrypts for the new ID every
    // document encrypted for the old one (one transaction per document) and re-keys an encrypted
    // file to the new ID. `counts[0]` receives the documents re-encrypted, `counts[1]` those for the
    // old ID that could not be opened here; they stay as they are.
    bool switchIdentity(const Identity& newIdentity, const IdentitySuccession& handOver, int (&counts)[2],
                        std::string& error);
    // Finishes a database that still holds documents for predecessors of `id`, the ID the object is
    // opened with: stores its hand-overs, re-encrypts for it what its predecessors' keys open and
    // re-keys an encrypted file to it. Counts as for switchIdentity.
    bool adoptPredecessors(const Identity& id, int (&counts)[2], std::string& error);

    // ---- Statistics and clean-up (KnowledgeBaseStatistics.cpp) ----

    // Sizes, counts and the blobs no revision refers to, read without a transaction; `out` is filled
    // from scratch and keeps what was read before a failure. Reads 16 bytes of each blob, no more.
    bool statistics(KbStatistics& out, std::string& error);
    // Deletes every blob that no revision refers to, except those in `keep`, and optimizes the search
    // index in one write transaction (the blobs are selected inside it, so one referenced meanwhile
    // survives), then checkpoints and vacuums the file. A failed compaction returns false with the
    // deletions committed and counted; the sizes after are measured in every case.
    bool removeUnusedBlobs(const std::set<std::string>& keep, KbCleanupResult& out, std::string& error);

    // ---- Several changes as one commit (KnowledgeBase.cpp) ----
    // Runs `work` inside one write transaction that commits when it returns: every write of this
    // object's operations called from `work` joins it instead of committing alone, and one that fails
    // undoes only its own part (it returns false as always). An exception out of `work` undoes the whole
    // group and becomes false with its text. For an import that makes a document, its folders and its
    // filings one commit; operations that manage their own transaction (importRecords, copies) refuse
    // to run inside.
    bool writeTogether(const std::function<void()>& work, std::string& error);
    // As writeTogether, but the operations join without a savepoint each, and once one has failed the
    // whole group is undone and false with that failure's text, whatever `work` does after it. For an
    // import that keeps nothing of a failed run: a savepoint per operation copies every page it touches
    // aside and makes the search index write out what it has gathered.
    bool writeAllOrNothing(const std::function<void()>& work, std::string& error);
    // The pages this connection has written to the file or its log since it was opened: those of its
    // commits and those its page cache had to give up before a commit. What an import sizes its
    // commits by.
    std::int64_t pagesWritten() const;

    // The settings of every connection that writes (write-ahead log, full sync, secure delete, foreign
    // keys, cache, checkpoint interval); public so that a benchmark's plain connection runs with them.
    static void configureConnection(sqlite3* db);

private:
    // Takes ownership of the connection; only create and open construct objects.
    KnowledgeBase(SqliteConnection connection, const std::string& path, const Identity& identity);

    // ---- Copies (KnowledgeBaseCopies.cpp) ----
    // The pages of a replica copy written into `target`, an empty file the caller made.
    static bool copyReplicaPages(const std::string& source, const std::string& target, std::string& error);

    // ---- Connection and conventions (KnowledgeBase.cpp) ----
    void exec(const char* sql);
    void exec(const std::string& sql) { exec(sql.c_str()); }
    // Throws "Nur lesbar: keine ID geladen" or "Nur lesbar: die ID ist gesperrt".
    void requireWritable() const;
    // Throws the reason of holdWrites while one is set.
    void requireWritesLetThrough() const;
    // The 64-byte signature of the record's canonical bytes, bound to this database's UUID.
    std::string signRecord(const std::string& kind, const std::string& recordUuid,
                           const std::vector<std::string>& fields) const;
    // The same for a whole record, its signed items taken from its kind's row of the record table.
    std::string signRecord(const KbRecord& rec) const;
    void loadMetadata();
    bool tableExists(const char* table);
    std::string newestRecordedName();

    // ---- Schema (KnowledgeBaseSchema.cpp) ----
    bool columnExists(const char* table, const char* column);
    void upgradeSchema();
    void logFolderChanges();
    void createSchema();

    // ---- Creating, opening and migrating (KnowledgeBaseOpen.cpp, KnowledgeBaseMigration.cpp) ----
    static SqliteConnection openConnection(const std::string& path, int flags, const Identity* identity,
                                           const std::string& explicitKey, bool& encrypted, std::string& keyUsed,
                                           std::string& error);
    void checkAndMigrate();
    // PRAGMA user_version and the metadata row "schema_version" set to the current version.
    void setCurrentVersion();
    // One migration script in its own transaction; a positive `newVersion` commits with it.
    void runMigrationStep(const char* script, int newVersion);
    void migrateFrom(int version);
    void convertMarks(int version);
    void rebuildIndexRows();
    void repairLogOrder();

    // ---- Record log (KnowledgeBaseLog.cpp) ----
    void appendLog(const std::string& kind, const std::string& recordUuid);
    void relogRevisions(const std::vector<std::string>& revisionUuids);

    // ---- Validation (KnowledgeBaseValidation.cpp) ----
    bool checkPurgedRevisions(const KbRecord& rec, std::string& reason);
    // A revision whose stored parents all belong to its own document. Throws on SQLite errors.
    bool checkParentsOfOwnDocument(const KbRecord& rec, std::string& reason);

    // ---- Records (KnowledgeBaseRecords.cpp) ----
    // Inserts the record's row (and a revision's parents); no transaction, no log row.
    void storeRecord(const KbRecord& rec);
    // The stored record of a kind as exportRecord gives it; false when there is no such row. Throws on
    // SQL failure.
    bool readRecord(const KbRecordKind& kind, const std::string& recordUuid, KbRecord& out);
    bool readRevisionRow(const std::string& revisionUuid, std::string& body, std::string& documentUuid, bool& deleted);
    // A new record signed by this database's ID: `columns` without the signature. Stored and logged
    // inside the caller's transaction.
    void writeOwnRecord(const std::string& kind, const std::string& recordUuid,
                        std::map<std::string, std::string> columns);

    // ---- Partners and rejected records (KnowledgeBasePartners.cpp) ----
    void upsertPartner(const ReplicationPartner& partner);
    // Enters a record as refused, replacing an earlier reason.
    void writeRejection(const std::string& kind, const std::string& recordUuid, const std::string& reason);
    // Counts a refused record and remembers the refusal, so that it is not asked for again, only when
    // the record is authentic: a forged copy under another record's UUID must not bar the real one.
    void rejectRecord(const KbRecord& rec, const std::string& reason, KbImportStats& stats);
    // Counts a refused record without remembering it.
    void countRefusal(const KbRecord& rec, const std::string& reason, KbImportStats& stats);
    void discardPurgedRecord(const KbRecord& rec, KbImportStats& stats);
    bool belongsToPurgedDocument(const KbRecord& rec);
    // Whether the record went here with a purged document (or was discarded for one).
    bool erasedByPurge(const std::string& kind, const std::string& recordUuid);

    // ---- Profiles, successions, signatures (KnowledgeBaseSignatures.cpp) ----
    void publishProfileRecord();
    void ensureEncryptionKey();
    bool lookupSignerProfile(const std::string& identityUuid, std::string& publicKey, KbSignatureInfo& info);
    bool signingFields(const std::string& kind, const std::string& recordUuid, std::vector<std::string>& fields,
                       std::string& signerId, std::string& signature);
    void insertSuccession(const IdentitySuccession& succession);
    void adoptSuccessions(const Identity& id);

    // ---- Encryption keys (KnowledgeBaseKeys.cpp) ----
    // The content key of an envelope for the current ID or one of its predecessors; empty when none fits.
    std::string unwrapContentKey(const std::string& documentUuid, const nlohmann::json& encrypted);

    // ---- Names (KnowledgeBaseNames.cpp) ----
    void writeNameRecord(const std::string& name);
    void refreshNameFromRecords();

    // ---- Personal marks (KnowledgeBaseMarks.cpp) ----
    // One signed mark of the current ID, applied to the local tables at once; no transaction.
    void setMark(const std::string& documentUuid, const std::string& kind, const std::string& value);
    // local_state and read_marks from the latest marks of the current ID and the IDs it succeeded.
    void rebuildMarkState();
    // The same for these documents only: what a batch of mark records needs, which must not cost
    // a pass over every mark of the file.
    void rebuildMarkState(const std::set<std::string>& documents);
    // The current ID and, transitively, every ID handed over to one of them.
    std::set<std::string> ownIdentities();
    // Enters the latest own mark of each document and kind from `marks` (rows of document, kind,
    // value, identity, ordered by document, kind and newest first).
    void writeLatestMarks(Stmt& marks, const std::set<std::string>& own);
    // The log's end and size, the counts of the local marks and the metadata: what another connection
    // must have changed for lists and folders to show something else.
    std::string shownStateStamp();

    // ---- Derived document rows (KnowledgeBaseIndex.cpp) ----
    // Every derived row of one document (heads, documents, tags, links, search row, field values)
    // from its revision graph. Opens no transaction: runs inside the caller's, after the revision rows
    // are in place, and throws on failure so the caller rolls back. A body whose revision is in
    // `storedContents` is taken from there instead of being read and parsed again.
    void reindexDocument(const std::string& documentUuid,
                         const std::map<std::string, const KbDerivedRows*>* storedContents = nullptr);
    // Signed before unsigned, so that unsigned history never becomes the current revision beside a
    // signed head, then newest first (created_at, then revision UUID); the first is the current
    // revision. A revision without children is no head when a purge list names it and
    // supersededLeaves finds it stood for. A purged document has none.
    std::vector<std::string> queryHeads(const std::string& documentUuid);
    // Of the leaves (revision, created_at) those named by a purge list of the document while another,
    // unnamed leaf no older than they is reached through an emptied revision whose parents are unknown.
    std::set<std::string> supersededLeaves(const std::string& documentUuid,
                                           const std::vector<std::pair<std::string, std::string>>& leaves);
    // Whether the revision's ancestry here reaches a revision without content and without parents.
    bool brokenByPruning(const std::string& revisionUuid);
    // The revision itself when it has a body, else its nearest ancestor with one; empty when none.
    // `path`, when given, receives the revisions from the one asked for down to the one found.
    std::string contentRevision(const std::string& revisionUuid, std::vector<std::string>* path = nullptr);
    std::string contentBody(const std::string& revisionUuid);
    // Revisions of the document whose body no head needs, and tombstones that are no head and stand
    // between no head and its content, in UUID order. Throws.
    std::vector<std::string> obsoleteBodies(const std::string& documentUuid);
    // obsoleteBodies of every listed document that has any, in document UUID order. Throws.
    std::vector<std::pair<std::string, std::vector<std::string>>> allObsoleteBodies();
    // Rebuilds the full-text index once when its recorded version is not current; never throws.
    void rebuildSearchIndex();

    // ---- Folders (KnowledgeBaseFolders.cpp) ----
    // folders and folder_documents from all folder records; no transaction; throws.
    void rebuildFolders();
    // A live folder with this UUID exists. Throws.
    bool folderExists(const std::string& folderUuid);
    // Throws the first name rule `name` breaks under `parentUuid`; `folderUuid` (the folder itself,
    // empty for a new one) is left out of the uniqueness test.
    void checkFolderName(const std::string& name, const std::string& parentUuid, const std::string& folderUuid);
    // One signed 'frev' record, never dated before the folder's latest revision.
    void writeFolderRevision(const std::string& folderUuid, const std::string& parentUuid, const std::string& name,
                             bool deleted);
    // The columns of a folder's revision and of a filing, unsigned.
    std::map<std::string, std::string> folderRevisionColumns(const std::string& folderUuid,
                                                             const std::string& parentUuid, const std::string& name,
                                                             bool deleted, const std::string& createdAt) const;
    std::map<std::string, std::string> filingColumns(const std::string& folderUuid, const std::string& documentUuid,
                                                     const std::string& createdAt) const;
    // The row of a new folder in the derived tree.
    void insertFolderRow(const std::string& folderUuid, const std::string& parentUuid, const std::string& name);
    // Writes a prepared folder or filing inside the caller's transaction, after createFolder's or
    // addToFolder's checks; throws their messages.
    void insertPreparedFolder(const KbPreparedFolder& prepared);
    void insertPreparedFiling(const KbRecord& filing);

    // ---- Blobs (KnowledgeBaseBlobs.cpp) ----
    // Stores a file through incremental blob I/O in 1 MiB steps and returns its id; a file that
    // changes while it is read is refused. No transaction of its own; throws.
    std::string storeFileBlob(const std::string& filePath);
    // Streams a stored row into an open file; false (nothing written) when there is no row.
    bool writeStoredBlob(const std::string& blobId, std::FILE* out, const std::string& filePath);

    // ---- Lists and search (KnowledgeBaseLists.cpp) ----
    // The fixed list query with `where` (starting with "WHERE", never built from outside input) and
    // its text parameters, in one read transaction whose data version goes to `dataVersion` when given.
    // Documents whose UUID the query `passOver` gives (with `passOverParams`) are left out. Throws.
    std::vector<KbDocumentInfo> queryDocuments(const std::string& where, const std::vector<std::string>& params,
                                               std::int64_t* dataVersion = nullptr, const std::string& passOver = {},
                                               const std::vector<std::string>& passOverParams = {});
    // The live non-design documents the full-text `expression` (SearchMatchExpression) finds. Throws.
    std::vector<KbDocumentInfo> searchRows(const std::string& expression);
    // The UUIDs the full-text `expression` finds, into `hits`. Throws.
    void readSearchHits(const std::string& expression, std::vector<std::string>& hits);
    // The connection for the lists that read the whole file (listReader), or null inside a transaction
    // of this connection or when the file cannot be opened a second time.
    KnowledgeBase* wholeListReader();
    // On the list connection outside a transaction: the handle of its companion, a connection of its
    // own that reads the revisions of a long list beside it; null elsewhere or when it cannot be had.
    sqlite3* revisionsCompanion();
    // openReader for one thread at a time, a plain file mapped; null when the file cannot be opened.
    std::unique_ptr<KnowledgeBase> openMappedReader() const;
    // read(connection) on wholeListReader, or on this connection when there is none or it fails there.
    template <typename Read> auto readWholeList(Read&& read) -> decltype(read(*this));
    // read(connection) on wholeListReader in a read transaction, only while listToken() gives `token`;
    // false when it gives another, there is no such connection, or the read throws.
    template <typename Read> bool readAtToken(std::int64_t token, Read&& read);
    // The counts of the rows of the list query with `where`, inside the caller's read transaction.
    KbListCounts countRows(const std::string& where, bool bindsDatabase);
    // Whether `countUpTo`, a count of a table's rows up to its one parameter, finds at most `most`.
    bool hasFewRows(const std::string& countUpTo, int most);
    // PRAGMA data_version: changes whenever another connection commits to the file.
    std::int64_t dataVersion();
    // inWriteTransaction for `work`, writing a revision of the one document `documentUuid` with the
    // content `written` (null for a tombstone): when the document is in the list of all documents
    // neither before nor after and links to none (which would change what the counts beside the
    // list find), the content names no file and no reader (storing and dropping files may change the
    // size of other rows), the write published no profile and no other connection committed between
    // the list's read and the end of this commit, lastAllListToken is carried over the commit
    // (carriedAllListToken).
    bool writeOutsideAllList(const std::string& documentUuid, const KbdDocument* written, std::string& error,
                             const std::function<void()>& work);
    // What writeOutsideAllList found inside its transaction: the writer's data version, -1 when the
    // list of all documents cannot be carried over the commit.
    std::int64_t allListCarryStart(const std::string& documentUuid);
    // Moves lastAllListToken to the list connection's token after the commit, when no other connection
    // committed since; `writerVersion` from allListCarryStart.
    void carryAllListToken(std::int64_t writerVersion);
    // Whether listDocuments(kKbListAll) would list the document or it links to any, inside the
    // caller's transaction.
    bool touchesAllList(const std::string& documentUuid);

    // ---- Navigation counts (KnowledgeBaseCounts.cpp) ----
    // countNavigation on this connection. Throws.
    KbNavigationCounts countNavigationHere(bool withMarks);

    // ---- Documents and revisions (KnowledgeBaseDocuments.cpp) ----
    // One signed revision of `documentUuid` over `parents` (duplicates dropped): `document`'s content,
    // or a tombstone for null, at `createdAt` (now when empty) but never before a parent. Writes the
    // revision, its parents, resources and log row, rebuilds the derived rows, moves the writer's read
    // mark and purges superseded contents, inside the caller's transaction. Returns the revision UUID.
    std::string writeRevision(const std::string& documentUuid, std::vector<std::string> parents,
                              const KbdDocument* document, const std::string& createdAt);
    // Both saveDocument; the row only when `savedRow` is given.
    bool saveRevision(const std::string& baseRevision, const KbdDocument& document, std::string& newRevision,
                      KbDocumentInfo* savedRow, std::string& error);
    // Throws "Bild oder Anhang fehlt in der Datenbank: " + the first of `blobIds` this file lacks.
    void requireBlobs(const std::vector<std::string>& blobIds);
    static void refuseOversizedBody(const std::string& body);
    // The checks of a new document that need no row: writable version, UUID and time in their form.
    static void checkNewDocument(const std::string& documentUuid, const KbdDocument& document,
                                 const std::string& createdAt);
    // Throws "Dokument gibt es schon: " + UUID when any revision of the document is stored.
    void refuseExistingDocument(const std::string& documentUuid);
    // `work` with its exception turned into false and the text: the checks that precede a write.
    template <typename Work> static bool attempt(std::string& error, Work&& work)
    {
        try {
            work();
            return true;
        } catch (const std::exception& failure) {
            error = failure.what();
            return false;
        }
    }

    // ---- Derived rows of new documents (KnowledgeBaseDerivedRows.cpp) ----
    // The derived rows of a new document, its only revision being the prepared one. Inside the
    // caller's transaction; throws.
    void insertNewDocumentRows(const KbPreparedDocument& prepared);
    // The derived rows of a document whose only revision is `revisionUuid`, a live one with a body
    // worked out as `derived`. Inside the caller's transaction; throws.
    void insertFirstRevisionRows(const std::string& documentUuid, const std::string& revisionUuid,
                                 const std::string& author, const std::string& changedAt, const KbDerivedRows& derived);
    // Enters the derived rows of a pulled document that is new to this file (its only revision stored
    // by this batch, live, with a body in `storedContents`, and no child) as inserts alone; false,
    // having written nothing, when the document needs the full rebuild.
    bool indexFirstRevision(const std::string& documentUuid,
                            const std::map<std::string, const KbDerivedRows*>& storedContents);
    // The rows of a document's content after its `documents` row (rowid `documentRow`): tags, links,
    // full-text entry and field values. Inside the caller's transaction; throws.
    void insertContentRows(std::int64_t documentRow, const std::string& documentUuid, const KbDerivedRows& derived);

    // ---- Encrypted bodies (KnowledgeBaseEncryption.cpp) ----
    // The envelope of `document` for its readers (the writer always among them); `sealedBlobs`
    // receives the ids of the sealed file copies it stored. Reuses the first parent's content key
    // when the set of readers is unchanged. Inside writeRevision's transaction.
    std::string encryptBody(const std::string& documentUuid, const std::vector<std::string>& parents,
                            const KbdDocument& document, std::vector<std::string>& sealedBlobs);
    // A stored body as a document, opened for the current ID or a predecessor when encrypted (the keys
    // of its files go into `blobKeys`); one that none can open is returned closed with `encrypted`
    // set. False with the reason for text that is no document; JSON type errors inside an envelope
    // are thrown.
    bool decodeBody(const std::string& documentUuid, const std::string& body, KbdDocument& document, std::string& error,
                    KbdBodyReader* reader = nullptr);
    // The member of a restored document's KBD text: {"origin": the revision that wrote the content,
    // "tombstone": the restore's parent}. An edit made by a version that keeps unknown members carries
    // it along, but the edit's parent is then the restore, so the member does not hold for it; a
    // partner may know the tombstone only emptied, so the restore's parent is all there is to check.
    static constexpr const char* kRestoredMember = "restored";
    // decodeBody with the member by which a restore names its origin, which decodeBody leaves out so
    // that it is neither shown, nor compared, nor carried into an edit.
    bool decodeStoredBody(const std::string& documentUuid, const std::string& body, KbdDocument& document,
                          std::string& error, KbdBodyReader* reader = nullptr);

    // ---- Loading documents (KnowledgeBaseLoad.cpp) ----
    // Both loadDocument: the body into the document, or to the reader when there is one.
    bool loadCurrent(const std::string& documentUuid, KbdDocument& document, KbDocumentInfo& info,
                     KbdBodyReader* reader, std::string& error);
    // The document's list row; throws "Dokument nicht gefunden" when it has none.
    KbDocumentInfo currentRow(const std::string& documentUuid);

    // ---- Trash (KnowledgeBaseTrash.cpp) ----
    // What restoring a document with these heads (the deciding tombstone first) brings back: the
    // content behind the tombstone, else the newest content behind another head; empty when none.
    std::string restorableBody(const std::vector<std::string>& heads);

    // ---- Purging (KnowledgeBasePurge.cpp) ----
    // Every revision named by a purge list of the document. Throws.
    std::set<std::string> purgeListedRevisions(const std::string& documentUuid);
    // A signed 'prge' record emptying `revisions` of the document, applied at once with what earlier
    // records of it named while it was a head and is none now; inside the caller's transaction.
    void purgeRevisions(const std::string& documentUuid, const std::vector<std::string>& revisions);
    // Applies every 'prge' record of the document: listed revisions that are not heads lose their
    // content and log rows, unknown ones become placeholders. True when anything changed. The caller
    // rebuilds the derived rows.
    bool applyPurgedRevisions(const std::string& documentUuid);
    // applyPurgedRevisions for the revisions `listed`, `kept` being the document's heads.
    bool emptyPurgedRevisions(const std::string& documentUuid, const std::set<std::string>& listed,
                              const std::set<std::string>& kept);
    // Removes every row the document left (its records entered as refused "endgültig gelöscht") and
    // blobs no one else uses, but for the given tombstone heads, which stay served in the log, and
    // what they stand on as empty placeholders; the purge record stays. The document is then in no
    // list and has no heads. Inside the caller's transaction or savepoint.
    void removeDocumentForGood(const std::string& documentUuid, const std::vector<std::string>& tombstones);
    // Before this file purges or erases the document, lists what its tombstone heads stand on and no
    // purge list here names yet under a purge record of its own, and moves the tombstones behind the
    // lists in the log, so that every partner, also one that never held the document, can take the
    // tombstones in ahead of the purge.
    void listTrashBeforePurge(const std::string& documentUuid, const std::vector<std::string>& tombstones);
    // The parents of `revisions` that are stored for the document.
    std::vector<std::string> parentsWithin(const std::string& documentUuid, const std::vector<std::string>& revisions);
    // Decides the purges from elsewhere that wait for the document: one older than a revision of the
    // document is refused as obsolete and no longer passed on; otherwise, when every head is a
    // tombstone, the document is erased, its tombstones listed first while this file can sign. True
    // when it was erased. Refusals are counted in `stats` when given. Inside the caller's transaction.
    bool settleWaitingPurges(const std::string& documentUuid, KbImportStats* stats);
    // Whether the revision went with the purged document here or a purge list of it names the
    // revision: history a revision reviving the document may stand on.
    bool erasedHistory(const std::string& documentUuid, const std::string& revisionUuid);
    // Empty placeholders for the parents among `parents` that are erased history of the purged
    // document and have no row, so that a revision reviving it can stand on them; the ones made.
    std::vector<std::string> placeErasedParents(const std::string& documentUuid,
                                                const std::vector<std::string>& parents);
    void dropPlaceholders(const std::vector<std::string>& placeholders);
    // The purged document lives again: its purges wait once more, to be decided at the end of the
    // batch as on every replica that never erased it, and what the purge took besides its history
    // (filings, marks, purge lists) is no longer refused, so that `stats.pullAgain` asks for it again
    // and every partner's next pull starts from the beginning.
    void reviveDocument(const std::string& documentUuid, KbImportStats& stats);

    // ---- Preparing replicated records (KnowledgeBaseImportPrepare.cpp) ----
    // Reads only: every record validated as far as it alone allows and its signature verified on all
    // cores with the key this file knows for its signer; the blobs each revision needs. A signed record
    // whose signer's key this file lacks is marked to be verified again (verifyLateSigners). Throws on
    // a database error.
    void judgeRecords(const std::vector<KbRecord>& records, KbImportBatch& batch);
    // Before the batch's write transaction: the records judged on a connection that did not yet see
    // their signer's profile are verified with the key this file knows now.
    void verifyLateSigners(const std::vector<KbRecord>& records, KbImportBatch& batch);
    // Downloads only, before the batch's write transaction: the missing blobs of the revisions whose
    // signature holds, fetched into private files. Throws when a blob cannot be fetched.
    void fetchBatchBlobs(const std::vector<KbRecord>& records, const KbBlobFetch& fetchBlob, KbImportBatch& batch);
    // The key that verifies the records of `identityUuid`: its profile's in this file, else one that a
    // profile of the batch brings (a new author's profile arrives with the first revisions); empty when
    // neither knows the identity. Asked once per identity and batch.
    std::string signerKeyForBatch(const std::string& identityUuid, const std::vector<KbRecord>& records,
                                  std::map<std::string, std::string>& known);
    // The stored record's signature inside the batch: the verdict reached before the write lock when
    // its canonical bytes, signature and key are exactly those verified then, Invalid when they differ,
    // and checked as any stored record when nothing was verified before. Valid only for a record signed
    // by the identity it names. The signers' keys in the file are remembered in `batch` until a profile
    // is stored.
    KbSignatureStatus storedSignatureStatus(const KbRecord& rec, const KbPreparedRecord& prepared,
                                            KbImportBatch& batch);
    // Whether `stored`, just written by storeRecord, is `verified` and its rows hold it as it was bound:
    // the same fields and parents, the parents in the order they read back in, and a table without
    // triggers whose declared column types keep every value as storeRecord binds it (asked once a
    // batch and kind).
    // When false, storedAsSent reads the row back.
    bool storedAsBound(const KbRecord& stored, const KbRecord& verified, KbImportBatch& batch);
    // Whether the stored row of `rec`'s key holds exactly `rec`: each column as readRecord reads it (an
    // absent field as NULL), and for a revision its parents in stored order. Throws on SQL failure.
    bool storedAsSent(const KbRecord& rec);

    // ---- Applying replicated records (KnowledgeBaseImport.cpp, KnowledgeBaseImportMerge.cpp) ----
    // Signed by the identity it names, as far as this file knows that identity; changes nothing.
    bool isAuthentic(const KbRecord& rec);
    // The record stored for a moment inside the caller's savepoint with deferred foreign keys: Valid
    // when it is signed by the identity it names, Unsigned when it carries neither signer nor
    // signature, Invalid otherwise. Changes nothing.
    KbSignatureStatus trialSignatureStatus(const KbRecord& rec);
    // The rules that keep a record out before it is stored, judged on the rows as they stand; a
    // verdict that needs the rows and is still open is reached and kept in `prepared`. Throws on a
    // database error.
    KbRecordFate fateBeforeStoring(const KbRecord& rec, KbPreparedRecord& prepared);
    // The rules for one record inside the batch's transaction: record-level problems become
    // rejections; a missing parent or blob throws.
    void applyRecord(const KbRecord& rec, std::size_t index, KbImportBatch& batch);
    // Stores the blobs that are not stored (any more): fetched before the lock, or now when a purge of
    // the batch deleted them since. Throws when one cannot be had or does not match its identifier.
    void storeFetchedBlobs(const std::vector<std::string>& blobIds, KbImportBatch& batch);
    // Whether a stored parent of the revision carries a signer (also one emptied since) or is a
    // placeholder, which stands for history held in full, and signed, elsewhere.
    bool hasSignedParent(const KbRecord& rec);
    // The partner row with its cursor on `last`, keeping the stored outcome of the partner's last run.
    void moveCursor(const ReplicationPartner& partner, const KbLogEntry& last);
    // Joins the document's heads by one merge revision when all are this ID's, with the same content
    // and readers. The revision follows from the heads alone, so every replica of this ID writes the
    // identical record. True when it was written; inside the caller's transaction.
    bool mergeIdenticalHeads(const std::string& documentUuid);

    // ---- Changing the ID (KnowledgeBaseIdentityChange.cpp) ----
    // Turns a freshly opened copy into a database of its own: a new database UUID, every record
    // signed anew by the current ID, the source's identities, rejections and network setting
    // dropped, the log rebuilt and the name `newName` recorded. Own write transaction; throws.
    void reassignToIdentity(const std::string& newName);
    // The heads encrypted for one of `oldIdentities` that this object opens, their readers moved to
    // `newIdentity`; `skipped` grows by one per such document it cannot open. Writes nothing; throws
    // on SQLite errors.
    std::vector<KbReencryption> collectReencryptions(const std::vector<std::string>& oldIdentities,
                                                     const std::string& newIdentity, int& skipped);
    // Writes each prepared head again for its new readers, one write transaction per item; `written`
    // counts the distinct documents committed so far. Throws the first failure.
    void writeReencrypted(const std::vector<KbReencryption>& items, int& written);

    // The shape of every public write: `work` inside one write transaction, exceptions turned into
    // false and their text.
    template <typename Work> bool inWriteTransaction(std::string& error, Work&& work)
    {
        try {
            requireWritesLetThrough();
            if (writingTogether && !togetherStepsAlone) {
                work();
                return true;
            }
            if (writingTogether) {
                // Inside writeTogether's transaction: a failure undoes this operation alone.
                exec("SAVEPOINT together_step");
                try {
                    work();
                } catch (...) {
                    exec("ROLLBACK TO together_step; RELEASE together_step");
                    throw;
                }
                exec("RELEASE together_step");
                return true;
            }
            Transaction transaction(handle());
            work();
            transaction.commit();
            return true;
        } catch (const std::exception& failure) {
            error = failure.what();
            if (writingTogether && !togetherStepsAlone && togetherFailure.empty()) {
                togetherFailure = error.empty() ? std::string("Schreiben fehlgeschlagen") : error;
            }
            return false;
        }
    }

    // ---- Several changes as one commit, the common part (KnowledgeBase.cpp) ----
    bool writeGroup(const std::function<void()>& work, bool stepsAlone, std::string& error);

    sqlite3* handle() const { return db.get(); }

    SqliteConnection db;
    // Declared after the connection, so that it finalizes its statements before the connection closes.
    mutable StatementCache statements{db.get()};
    // Inside writeTogether: write operations join its transaction through savepoints.
    bool writingTogether = false;
    // The file has its table of waiting purges (an upgrade made it); never dropped once made.
    bool waitingPurgesTable = false;
    // Inside writeTogether: each operation has a savepoint of its own (not so in writeAllOrNothing,
    // where the first failure is kept here and undoes the group).
    bool togetherStepsAlone = true;
    std::string togetherFailure;
    // The file is page-encrypted; `key` then holds the raw key it was opened or re-keyed with.
    bool encrypted = false;
    // Always true: the revision writer drops superseded contents and the one-time pruning runs.
    bool keepOnlyCurrent = true;
    std::function<bool(const std::string& blobId)> blobStillNeeded;
    std::string heldWrites;
    SecretString key;
    // SQLite's data_version when changedElsewhere last looked; −1 before the first look. With it, this
    // connection's own change count and the stamp of what the window shows at that moment.
    std::int64_t seenDataVersion = -1;
    std::int64_t seenOwnChanges = 0;
    std::string seenStamp;
    // What loadCount tells.
    std::int64_t loads = 0;
    // Earlier IDs of the current one whose private keys could be restored.
    std::vector<Identity> predecessors;
    std::string filePath;
    std::string databaseId;
    std::string replicaId;
    std::string displayName;
    Identity signer;
    // A second connection for the fixed lists and their counts, which read whole tables: they leave
    // this connection's cache to the pages of searches and lookups. Opened at the first such list;
    // dropped before the file's key or its journal changes.
    std::unique_ptr<KnowledgeBase> listReader;
    bool isListReaderRefused = false;
    // On the list connection: revisionsCompanion.
    bool isListConnection = false;
    std::unique_ptr<KnowledgeBase> companion;
    bool isCompanionRefused = false;
    // On the list connection: the counts of the list of all documents it read last, with the file's
    // data version at that read. While no connection has committed since, a list that is all
    // documents less a few (those in folders, those linked) is counted by its few.
    struct AllListCounts
    {
        std::int64_t dataVersion = 0;
        KbListCounts counts;
    };
    std::optional<AllListCounts> lastAllListCounts;
    // Tells the list connections of the process apart in a token (listToken).
    std::int64_t listReaderGeneration = 0;
    // lastAllListToken.
    std::int64_t allListToken = -1;
    // What countNavigationBeside counted from the rows and the links and filings among them, before
    // the documents outside the list were added, with the token of the list it was given.
    struct BesideCounts
    {
        std::int64_t token = -1;
        KbNavigationCounts counts;
    };
    std::optional<BesideCounts> keptBesideCounts;
    // The earlier tokens of the list allListToken names, from its read on, oldest first
    // (carriedAllListToken); at most kCarriedAllListTokens.
    std::vector<std::int64_t> allListCarriedFrom;
    // Plain blob id → sealed copy of a decoded encrypted document's file.
    std::map<std::string, EncryptedBlobEntry> blobKeys;
    // Revisions refused by importRecords without a remembered refusal, so that a descendant in a later
    // batch of the same pull is refused with its parent instead of failing for a missing one. At most
    // kMaxUnrememberedRefusals entries.
    std::set<std::string> unrememberedRefusals;
    // While importRecords applies a batch's records and no document is purged here: none can become
    // purged before the batch ends, so no record needs asking.
    bool applyingWithoutPurgedDocuments = false;

    friend struct KnowledgeBaseTestAccess;
};
