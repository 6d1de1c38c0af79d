// Small value types that storage hands to the rest of the program: the summary of a file read
// without opening it fully, the verdict on a record's signature, a usable encryption key, a
// replication partner row and the counters of an import.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/SecretString.h"

// Summary of a ".kb" file, read without migrating or keeping it open.
struct KbFileInfo
{
    std::string path;
    // The metadata row only; name records are not consulted.
    std::string name;
    std::string databaseUuid;
    std::string replicaUuid;
    // user_version of the file.
    int schema = 0;
    bool netReplication = false;
    // The file does not start with the plain SQLite header.
    bool encrypted = false;
};

// The refusals that code must tell apart later. A refusal is stored in `rejected_records` as its German
// text, which is part of the file; code builds and matches those texts only through RejectionText,
// never by writing them out again.
enum class KbRejection
{
    // Followed by the blocked ID's UUID; forgotten once that ID is no longer blocked.
    BlockedIdentity,
    // A parent revision was refused; forgotten whenever the blocked IDs change.
    PredecessorRejected,
    // The record belongs to a document purged for good; never forgotten.
    Purged,
};

// "ID auf diesem Rechner gesperrt: ", "Vorgänger abgelehnt", "endgültig gelöscht".
const char* RejectionText(KbRejection rejection);

enum class KbSignatureStatus
{
    Valid,
    Unsigned,
    Invalid,
    NotFound,
};

// The outcome of checking one stored record's signature.
struct KbSignatureInfo
{
    KbSignatureStatus status = KbSignatureStatus::NotFound;
    std::string signerId;
    std::string signerName;
    std::string fingerprint;
    bool hasPassword = false;
    bool blockedHere = false;
};

// One identity's current encryption key, offered when a document is encrypted.
struct KbEncryptionKey
{
    std::string identityUuid;
    // The 'ekey' record that published the key.
    std::string recordUuid;
    // 32 raw X25519 bytes.
    std::string publicKey;
    // From the identity's latest profile; empty when it has none.
    std::string name;
    // The identity's own (Ed25519) public key from that profile, whose fingerprint is the one users
    // compare; empty when it has no profile.
    std::string identityKey;
};

// One row of replication_partners: how far this file has pulled the log of another replica.
struct ReplicationPartner
{
    std::string replicaId;
    // File path, or the network address of a partner reached over the network.
    std::string path;
    std::string name;
    std::int64_t cursorSeq = 0;
    // kind + ":" + record UUID of the log entry at cursorSeq.
    std::string cursorRecord;
    std::string lastRun;
    std::string lastResult;
    std::string lastError;
};

// Counters of applying pulled records; accumulated over the batches of a pull.
struct KbImportStats
{
    std::int64_t received = 0;
    std::int64_t rejected = 0;
    std::int64_t discarded = 0;
    // kind + " " + record UUID + ": " + reason, one per rejected record.
    std::vector<std::string> rejections;
    // A purged document came back: what its purge had taken besides its history is taken again, so
    // the partner is pulled once more from the start of its log.
    bool pullAgain = false;
};

// Where the plain content of one file of a decoded encrypted document is found: the id of its
// sealed copy, the document's content key and the associated data it was sealed with.
struct EncryptedBlobEntry
{
    std::string sealedId;
    SecretString contentKey;
    std::string aad;
};

// ---- Lists and folders (KnowledgeBaseLists.cpp, KnowledgeBaseFolders.cpp) ----

// The tags of a list row, each a path of names, the upper one first. Read like the list of paths it
// holds, which no row changes in place: the rows of a list with the same tags share one, so that a
// long list makes no tag paths of its own per row and a copied row copies none.
class KbTagList
{
public:
    using Paths = std::vector<std::vector<std::string>>;
    using value_type = Paths::value_type;
    using iterator = Paths::const_iterator;
    using const_iterator = Paths::const_iterator;

    KbTagList() = default;
    KbTagList(Paths paths) : shared(paths.empty() ? nullptr : std::make_shared<const Paths>(std::move(paths))) {}
    KbTagList(std::initializer_list<value_type> paths) : KbTagList(Paths(paths)) {}
    // Shares `paths`; null is no tags.
    explicit KbTagList(std::shared_ptr<const Paths> paths) : shared(std::move(paths)) {}

    const Paths& paths() const { return shared ? *shared : None(); }
    operator const Paths&() const { return paths(); }
    // The list shared, null when there are no tags: the same for every row sharing it.
    const Paths* identity() const { return shared.get(); }

    bool empty() const { return paths().empty(); }
    std::size_t size() const { return paths().size(); }
    const_iterator begin() const { return paths().begin(); }
    const_iterator end() const { return paths().end(); }
    const value_type& operator[](std::size_t i) const { return paths()[i]; }

    friend bool operator==(const KbTagList& a, const KbTagList& b) { return a.paths() == b.paths(); }
    friend bool operator==(const KbTagList& a, const Paths& b) { return a.paths() == b; }

private:
    static const Paths& None()
    {
        static const Paths none;
        return none;
    }

    std::shared_ptr<const Paths> shared;
};

// One row of a document list, computed from the derived tables; also the list row that loading a
// document hands back.
struct KbDocumentInfo
{
    std::string document_uuid;
    // The document's current revision.
    std::string revision_uuid;
    std::string title;
    // The archived author of an archived copy, else the author ShownAuthor gives for the current
    // revision.
    std::string author;
    // UTC timestamp text; the archived change time of an archived copy.
    std::string changed_at;
    bool deleted = false;
    bool conflict = false;
    bool favorite = false;
    // No read mark of the own IDs, or one naming another revision than the current one.
    bool unread = false;
    // Bytes of the current revision's stored body plus the blobs it references.
    std::int64_t size = 0;
    bool encrypted = false;
    // In stored order.
    KbTagList tags;
};

// How many rows a document list has and how many of them are unread.
struct KbListCounts
{
    int total = 0;
    int unread = 0;
};

// One live folder of the derived folder tree.
struct KbFolder
{
    std::string folder_uuid;
    // Empty at the top level.
    std::string parent;
    std::string name;
};

// ---- Statistics and clean-up (KnowledgeBaseStatistics.cpp) ----

// A blob that no revision refers to any more.
struct KbUnusedBlob
{
    std::string blobId;
    std::int64_t size = 0;
    // Guessed from the first 16 bytes: "PNG-Bild", "JPEG-Bild", "GIF-Bild", "WebP-Bild", "BMP-Bild",
    // "SVG/XML", "PDF", "ZIP (auch Office)" or "Datei".
    std::string kind;
};

// What a database file holds, for the information dialog.
struct KbStatistics
{
    bool encrypted = false;
    // Sizes on disk of the file and of its "-wal" file; 0 when missing.
    std::int64_t fileBytes = 0;
    std::int64_t walBytes = 0;
    // Free-list pages times page size.
    std::int64_t freeBytes = 0;
    std::int64_t liveDocuments = 0;
    std::int64_t trashedDocuments = 0;
    // Live documents with more than one head.
    std::int64_t conflictDocuments = 0;
    // Revisions with a body or a deletion mark.
    std::int64_t revisions = 0;
    std::int64_t blobCount = 0;
    std::int64_t blobBytes = 0;
    // Referenced by a head of a live document.
    std::int64_t liveBlobCount = 0;
    std::int64_t liveBlobBytes = 0;
    // Referenced only by old revisions or by documents in the trash.
    std::int64_t oldBlobCount = 0;
    std::int64_t oldBlobBytes = 0;
    // Largest first, then by blob id.
    std::vector<KbUnusedBlob> unused;
};

// The outcome of deleting unused blobs and compacting the file.
struct KbCleanupResult
{
    std::int64_t blobsDeleted = 0;
    std::int64_t bytesDeleted = 0;
    // Database file plus "-wal" file, before and after.
    std::int64_t sizeBefore = 0;
    std::int64_t sizeAfter = 0;
};
