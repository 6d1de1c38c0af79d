// What the import of one batch of pulled records keeps between its preparation, before the write
// lock, and its transaction.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/KbPreparedDocument.h"
#include "store/KbPrivateCopy.h"
#include "store/KbRecord.h"
#include "store/KbTypes.h"
#include "store/KnowledgeBase.h"

// What the import learned about one record before taking the write lock. Its validity and signature
// depend on the record alone, so the verdicts (and the body parsed for them) are reused inside the
// transaction instead of being reached a second time.
struct KbPreparedRecord
{
    // Judged completely: invalidReason is the verdict (empty when valid). Else the record alone was
    // found valid and the rows of the file must still be asked.
    bool checked = false;
    std::string invalidReason;
    std::vector<std::string> blobs;
    // Carries neither signer nor signature: history from before signatures.
    bool unsignedRecord = false;
    // Signed by an identity whose key the judging connection did not know; the target asks again.
    bool awaitsKey = false;
    // Set when the signature was verified: with exactly these canonical bytes, signature and key.
    std::optional<bool> verified;
    std::string verifiedBytes;
    std::string verifiedSignature;
    std::string verifiedKey;
    // The record whose bytes were verified, kept so that its stored row can be compared with it column
    // by column, which costs the writer less than the row's canonical bytes (a digest of its body).
    std::shared_ptr<const KbRecord> verifiedRecord;
    // For a valid revision with a body: what its body gives the lists and the search index, worked out
    // with the rest of the record's judgement so that the writer only writes the rows.
    std::shared_ptr<const KbDerivedRows> content;
};

// What the rules of the import make of a record before it is stored, as the rows stand at the time.
// Decided in one place for the transaction and for the downloads before it, which skip what would be
// kept out.
struct KbRecordFate
{
    enum Kind
    {
        // Stored or refused before: nothing happens, nothing is counted.
        Skip,
        // Its document was purged here.
        Discard,
        // Refused with `reason`; remembered when `remember`.
        Refuse,
        // A parent (`reason`) is neither stored nor refused; inside the transaction the batch fails.
        MissingParent,
        // Stored, and then judged by its signature.
        Apply,
    };
    Kind kind = Apply;
    std::string reason;
    bool remember = false;
    // Applied to a document purged here: a live revision made elsewhere on its history, which the
    // purge never named, brings the document back.
    bool revives = false;
    // A parent went with a purge here and stands in as an empty placeholder.
    bool standsOnErased = false;
};

struct KbImportBatch
{
    std::vector<KbPreparedRecord> prepared;
    // The key the file holds for each signer asked about in the transaction so far; emptied whenever a
    // profile is stored or rolled back, since it may change the key.
    std::map<std::string, std::string> storedSignerKeys;
    // By record kind: whether its table keeps every value as the import binds it.
    std::map<std::string, bool> keepsAsBound;
    // Downloaded blobs, each in a private file that goes with the batch.
    std::map<std::string, KbPrivateCopy> fetched;
    // Fetches inside the transaction what a purge of the batch deleted after the downloads.
    KbBlobFetch fetchBlob;
    std::set<std::string> touched;
    // The index content of each revision stored by this batch, by revision UUID: its stored body is the
    // body it was worked out from.
    KbDerivedRowsByRevision storedContents;
    KbImportStats stats;
    bool nameChanged = false;
    bool foldersChanged = false;
    // Every own mark must be looked at again (a hand-over changed which IDs are own, a document went).
    bool marksChanged = false;
    // Else only those of the documents that got mark records.
    std::set<std::string> marked;
    bool optimize = false;
};

// The value of a column of the record; empty when absent.
std::string ImportFieldOf(const KbRecord& rec, const std::string& column);
// The identity whose key must verify the record, as the record names it; for a hand-over the new ID,
// the one the check reports.
std::string NamedSigner(const KbRecord& rec);
// The last of the record's identities that is blocked on this computer, empty when none is.
std::string BlockedIdentityOf(const KbRecord& rec);
// One blob into a fresh private file through the peer. Throws with the reason ("BLOB nicht geholt: " + id,
// with the peer's text in brackets) when it cannot be had.
void FetchBlobInto(const std::string& blobId, const KbBlobFetch& fetchBlob, KbPrivateCopy& copy);
