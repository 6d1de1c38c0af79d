// Applying pulled records: what a peer's batch may bring in, what is refused with which reason or
// discarded, that a batch is all or nothing together with its cursor, how blobs arrive through
// private files fetched before the write lock (and only for revisions whose signature holds), and how
// identical heads of one ID are joined.

#include <algorithm>
#include <set>
#include <sys/stat.h>

#include "ImportFixture.h"
#include "core/BlockedIdentities.h"
#include "core/IdentitySuccession.h"
#include "core/Paths.h"
#include "core/TestHooks.h"
#include "core/Uuid.h"

namespace {

// Makes changes in a peer's file, exports them as records, alters some of them, and hands them to
// the target's importRecords through import() or Pull, with a callback that delivers blobs.
// Afterwards the tests compare stored rows, log entries, statistics and the partner's cursor. The
// fixture's stats add up over successive imports, so a test that looks at one import alone resets
// them first. Many tests start with pullPeer(), which puts the peer's profile into the target
// before any signature is judged. Blocked IDs and test hooks act outside the fixture and must be
// put back after use.
bool IsPrivate(const std::string& path, mode_t mode)
{
    struct stat info = {};
    // lstat judges a symbolic link by itself instead of following it. The mode must match exactly:
    // 0640 fails against 0600. File type and special bits are masked out.
    return lstat(path.c_str(), &info) == 0 && (info.st_mode & 0777) == mode;
}

} // namespace

TEST_F(ImportRecords, EveryKindFromAPeerIsAppliedOnce)
{
    // Bert hands over to a new ID of his; both have profiles in his file.
    Identity renewed = MakeIdentity("Bert neu");
    // A second handle on the peer's file, opened as the new ID, because each identity publishes
    // its own profile.
    ASSERT_TRUE(OpenKb(peerKb->path(), renewed)->publishProfile(error)) << error;
    IdentitySuccession handOver;
    ASSERT_TRUE(peer.makeSuccession(renewed, handOver, error)) << error;
    KnowledgeBaseTestAccess::inTransaction(*peerKb,
                                           [&] { KnowledgeBaseTestAccess::insertSuccession(*peerKb, handOver); });

    const std::string kept = create(MakeDoc("Entwurf"), peerKb.get());
    // A second revision gives the batch a record whose parent arrives in the same batch.
    save(peerKb->heads(kept).front(), MakeDoc("Fassung 2"), peerKb.get());
    ASSERT_TRUE(peerKb->setFavorite(kept, true, error)) << error;
    std::string folderUuid;
    ASSERT_TRUE(peerKb->createFolder("Projekte", "", folderUuid, error)) << error;
    ASSERT_TRUE(peerKb->addToFolder(folderUuid, kept, error)) << error;
    // Adding and then removing leaves the folder empty, so the target must apply both records in
    // order to reach the same state.
    ASSERT_TRUE(peerKb->removeFromFolder(folderUuid, kept, error)) << error;
    ASSERT_TRUE(peerKb->rename("Gemeinsam", error)) << error;
    const std::string gone = create(MakeDoc("Weg damit"), peerKb.get());
    ASSERT_TRUE(peerKb->moveToTrash(peerKb->heads(gone).front(), error)) << error;
    int purged = 0;
    ASSERT_TRUE(peerKb->purgeDocuments({gone}, purged, error)) << error;

    const std::vector<KbRecord> records = Exported(*peerKb);
    std::set<std::string> kinds;
    for (const KbRecord& rec : records) {
        kinds.insert(rec.kind);
    }
    // Compares with the full list of kinds, so a kind added to the program without an example
    // above fails here instead of going untested.
    EXPECT_EQ(kinds.size(), KbRecordKinds().size());

    KbImportStats pulled;
    ASSERT_TRUE(Pull(*peerKb, *kb, pulled, error)) << error;
    EXPECT_EQ(pulled.received, static_cast<std::int64_t>(records.size()));
    EXPECT_EQ(pulled.rejected, 0) << (pulled.rejections.empty() ? "" : pulled.rejections.front());
    EXPECT_EQ(pulled.discarded, 0);
    for (const KbRecord& rec : records) {
        SCOPED_TRACE(rec.kind + " " + rec.uuid);
        EXPECT_TRUE(kb->hasRecord(rec.kind, rec.uuid));
        EXPECT_EQ(kb->checkSignature(rec.kind, rec.uuid).status, KbSignatureStatus::Valid);
        // One log entry per record: the log is what a further partner would pull from, and a
        // second entry would offer the record twice.
        EXPECT_EQ(logged(rec), 1);
    }
    EXPECT_EQ(kb->name(), "Gemeinsam");
    // The name is checked in the open object and in the file's metadata row, which have to change
    // together.
    EXPECT_EQ(text("SELECT value FROM metadata WHERE key = 'name'"), "Gemeinsam");
    ASSERT_EQ(kb->folders().size(), 1u);
    EXPECT_TRUE(kb->documentsInFolder(folderUuid).empty());
    EXPECT_EQ(load(kept).title, "Fassung 2");
    EXPECT_EQ(kb->heads(kept), peerKb->heads(kept));
    EXPECT_EQ(count("SELECT COUNT(*) FROM documents WHERE document_uuid = '" + gone + "'"), 0);

    // Pulling again, or a batch naming one record twice, stores nothing twice and counts nothing.
    KbImportStats again;
    // The whole log is sent again; records already present are passed over without counting as
    // received, rejected or discarded.
    ASSERT_TRUE(Pull(*peerKb, *kb, again, error)) << error;
    EXPECT_EQ(again.received + again.rejected + again.discarded, 0);
    const KbRecord twice = newPeerRevision(MakeDoc("Doppelt"));
    ASSERT_TRUE(import({twice, twice})) << error;
    EXPECT_EQ(stats.received, 1);
    EXPECT_EQ(logged(twice), 1);
}

// Each case prepares one record and runs it through the same checks. The prepare functions run
// inside the loop, not when the table is built, because they change the peer, the target and the
// blocked IDs.
TEST_F(ImportRecords, RefusedRecordsLeaveOnlyTheirReason)
{
    pullPeer();
    struct Case
    {
        const char* what;
        // The record to import, prepared against the fixture; nullopt reason means discarded.
        std::function<KbRecord()> prepare;
        std::optional<std::string> reason;
        // Only a refusal of what its author really signed is remembered: a changed copy could carry
        // the UUID of a real record that is still to come.
        bool remembered = false;
    };
    const Case cases[] = {
        {"gefälschter Inhalt",
         [&] {
             KbRecord rec = newPeerRevision(MakeDoc("Echt"));
             // Replaced after the export, so the record still carries the signature made over the
             // old body.
             rec.fields["body"] = WriteKbdDocument(MakeDoc("Gefälscht"));
             return rec;
         },
         "Signatur ungültig"},
        {"gefälschte Fassung",
         [&] {
             const std::string document = create(MakeDoc("Erste Fassung"), peerKb.get());
             // Puts the first revision into the target, so the forged second one has a known
             // parent and fails on its signature alone. This import counts as received, which is
             // why stats are reset below.
             EXPECT_TRUE(import({exportRevision(*peerKb, document)})) << error;
             save(peerKb->heads(document).front(), MakeDoc("Zweite Fassung"), peerKb.get());
             KbRecord rec = exportRevision(*peerKb, document);
             rec.fields["body"] = WriteKbdDocument(MakeDoc("Gefälscht"));
             stats = KbImportStats{};
             return rec;
         },
         "Signatur ungültig"},
        {"einem anderen Autor zugeschrieben",
         [&] {
             KbRecord rec = newPeerRevision(MakeDoc("Untergeschoben"));
             // The signature was made by the peer and cannot hold for the owner's ID.
             rec.fields["author_id"] = owner.id;
             return rec;
         },
         "Signatur ungültig"},
        {"gesperrte ID",
         [&] {
             // The block stays in force until the loop clears it after the import.
             BlockedIdentities::install({peer.id});
             return newPeerRevision(MakeDoc("Gesperrt"));
         },
         "ID auf diesem Rechner gesperrt: " + peer.id, true},
        {"ungültiger Zeitpunkt",
         [&] {
             KbRecord rec = newPeerRevision(MakeDoc("Zeit"));
             // A blank instead of the T, and no milliseconds or Z. The reason reported is the
             // timestamp and not the signature, and as the copy was changed, the refusal is not
             // remembered.
             rec.fields["created_at"] = "2024-03-01 10:00:00";
             return rec;
         },
         "ungültiger Zeitpunkt"},
        {"Vorgänger abgelehnt",
         [&] {
             const std::string document = create(MakeDoc("Eltern"), peerKb.get());
             KbRecord parent = exportRevision(*peerKb, document);
             // The child is made on the peer, where the parent is still accepted; only the target
             // refuses the parent, because its signer is blocked at that moment.
             save(parent.uuid, MakeDoc("Kind"), peerKb.get());
             BlockedIdentities::install({peer.id});
             EXPECT_TRUE(import({parent})) << error;
             // Unblocked again, so that the refusal of the child can come only from its refused
             // parent. As the parent's refusal is remembered, the child's is too.
             BlockedIdentities::install({});
             stats = KbImportStats{};
             return exportRevision(*peerKb, document);
         },
         "Vorgänger abgelehnt", true},
        {"endgültig gelöscht",
         [&] {
             const std::string document = create(MakeDoc("Gelöscht"), peerKb.get());
             const KbRecord first = exportRevision(*peerKb, document);
             EXPECT_TRUE(import({first})) << error;
             int purged = 0;
             EXPECT_TRUE(kb->moveToTrash(first.uuid, error)) << error;
             // The purge happens in the target only; the peer still has the document and goes on
             // to write a tombstone for it.
             EXPECT_TRUE(kb->purgeDocuments({document}, purged, error)) << error;
             stats = KbImportStats{};
             // A signed revision would be kept for the document's return, a live one bringing it
             // back at once; an unsigned one answers for nothing that could.
             EXPECT_TRUE(peerKb->moveToTrash(first.uuid, error)) << error;
             KbRecord rec = exportRevision(*peerKb, document);
             // Both fields have to go: a record with only one of them is refused as a half claim,
             // not discarded.
             rec.fields.erase("signature");
             rec.fields.erase("author_id");
             return rec;
         },
         std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stats = KbImportStats{};
        const KbRecord rec = c.prepare();
        // Refusing a record is a regular outcome: the import still returns true, and the verdict
        // is in the statistics.
        ASSERT_TRUE(import({rec})) << error;
        // Cleared before the second import below, so a blocked ID's record is then held back by
        // the remembered refusal and not by the block.
        BlockedIdentities::install({});
        EXPECT_EQ(stats.received, 0);
        EXPECT_FALSE(kb->hasRecord(rec.kind, rec.uuid));
        EXPECT_EQ(count("SELECT COUNT(*) FROM revision_parents WHERE revision_uuid = '" + rec.uuid + "'"), 0);
        EXPECT_EQ(logged(rec), 0);
        // The document may have a head, as with the forged second version, where the genuine first
        // one stays; it just must not be the refused record.
        EXPECT_TRUE(kb->heads(rec.fields.at("document_uuid")).empty() ||
                    kb->heads(rec.fields.at("document_uuid")).front() != rec.uuid);
        if (c.reason) {
            EXPECT_EQ(stats.rejected, 1);
            EXPECT_EQ(stats.rejections, std::vector<std::string>{"rev " + rec.uuid + ": " + *c.reason});
            // An empty text means there is no row for the record in rejected_records.
            EXPECT_EQ(rejectionReason(rec), c.remembered ? *c.reason : std::string());
        } else {
            EXPECT_EQ(stats.discarded, 1);
            EXPECT_TRUE(stats.rejections.empty());
            // A discarded record leaves a row too, so that it is not examined anew with each pull.
            EXPECT_EQ(rejectionReason(rec), "endgültig gelöscht");
        }
        // A remembered refusal is skipped silently from then on; any other is refused again.
        stats = KbImportStats{};
        ASSERT_TRUE(import({rec})) << error;
        EXPECT_EQ(stats.received + stats.discarded, 0);
        // A forged copy is counted as rejected a second time, because nothing about it was stored.
        EXPECT_EQ(stats.rejected, c.remembered ? 0 : 1);
    }
}

TEST_F(ImportRecords, MissingParentFailsTheWholeBatch)
{
    pullPeer();
    ReplicationPartner before;
    ASSERT_TRUE(kb->findPartner(peerKb->replicaUuid(), before));
    // Comes first in the batch and could be stored by itself, so its absence afterwards shows that
    // the whole batch was rolled back.
    const KbRecord applicable = newPeerRevision(MakeDoc("Davor"));
    const std::string document = create(MakeDoc("Erste"), peerKb.get());
    const std::string first = peerKb->heads(document).front();
    save(first, MakeDoc("Zweite"), peerKb.get());
    // Names the first revision as its parent, which is neither in the target nor in the batch.
    const KbRecord orphan = exportRevision(*peerKb, document);

    // An arbitrary mark: a failed import must leave the caller's statistics as they were, neither
    // reset to 0 nor raised to 8.
    stats.received = 7;
    EXPECT_FALSE(import({applicable, orphan}));
    EXPECT_EQ(error, "Vorgänger fehlt: " + first);
    EXPECT_FALSE(kb->hasRecord("rev", applicable.uuid));
    // A missing parent may still arrive, so the revision must not be marked as refused; otherwise
    // a later, complete batch would skip it.
    EXPECT_FALSE(kb->isRejected("rev", orphan.uuid));
    EXPECT_EQ(stats.received, 7);
    ReplicationPartner after;
    ASSERT_TRUE(kb->findPartner(peerKb->replicaUuid(), after));
    // With the cursor unmoved, the next run asks for the same records again.
    EXPECT_EQ(after.cursorSeq, before.cursorSeq);
    EXPECT_EQ(after.cursorRecord, before.cursorRecord);
}

TEST_F(ImportRecords, BlobsArriveThroughPrivateFilesBeforeTheWriteLock)
{
    pullPeer();
    std::string blobId;
    ASSERT_TRUE(peerKb->putBlob("PNG-Bytes", blobId, error)) << error;
    const KbRecord rec = newPeerRevision(ImageDocument("Mit Bild", blobId));

    std::vector<std::string> handedOut;
    bool writable = false;
    const KbBlobFetch fetch = [&](const std::string& id, const std::string& filePath, std::string& failure) {
        handedOut.push_back(filePath);
        // The empty file already exists with its final permissions when the source gets the path,
        // so the content is at no moment readable for others.
        EXPECT_EQ(FileSize(filePath), 0);
        EXPECT_TRUE(IsPrivate(filePath, 0600));
        EXPECT_TRUE(IsPrivate(std::filesystem::path(filePath).parent_path().string(), 0700));
        // Another writer gets the lock at once while the blob is on its way.
        sqlite3* other = nullptr;
        sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr);
        // BEGIN IMMEDIATE asks for the write lock at once. No busy timeout is set on this
        // connection, so it would fail immediately if the import were already holding the lock.
        writable = sqlite3_exec(other, "BEGIN IMMEDIATE; COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close_v2(other);
        return peerKb->exportBlob(id, filePath, failure);
    };
    ASSERT_TRUE(import({rec}, fetch)) << error;
    EXPECT_EQ(stats.received, 1);
    EXPECT_TRUE(writable);
    ASSERT_EQ(handedOut.size(), 1u);
    // The file and its private directory are gone once the blob is in the database.
    EXPECT_FALSE(PathExists(handedOut[0]));
    EXPECT_FALSE(PathExists(std::filesystem::path(handedOut[0]).parent_path().string()));
    EXPECT_TRUE(kb->hasBlob(blobId));
    // The link between revision and blob is stored as well, not only the blob's bytes.
    EXPECT_EQ(count("SELECT COUNT(*) FROM revision_resources WHERE revision_uuid = '" + rec.uuid + "'"), 1);
}

// A blob that cannot be had says nothing about its revision: whatever the cause, the batch fails with
// the reason, nothing of it is kept or remembered as refused, the cursor stays, and the next run with a
// working source brings everything.
TEST_F(ImportRecords, BlobThatCannotBeHadFailsTheBatchAndRefusesNothing)
{
    pullPeer();
    ReplicationPartner partnerBefore;
    ASSERT_TRUE(kb->findPartner(peerKb->replicaUuid(), partnerBefore));
    std::string blobId;
    ASSERT_TRUE(peerKb->putBlob("PNG-Bytes", blobId, error)) << error;
    const KbBlobFetch working = FetchFrom(*peerKb);
    struct Case
    {
        const char* what;
        KbBlobFetch fetch;
        std::string reason;
        // Every blob write fails as on a full disk.
        bool diskFull = false;
    };
    std::vector<std::string> handedOut;
    // Collects the paths handed out, for the check at the end that each failure cleaned up its
    // directory. The case without a source adds none.
    const auto remember = [&](const std::string& filePath) { handedOut.push_back(filePath); };
    const Case cases[] = {
        {"ohne Quelle", {}, "BLOB nicht geholt: " + blobId},
        {"Quelle antwortet mit Fehler",
         [&](const std::string&, const std::string& filePath, std::string& failure) {
             remember(filePath);
             failure = "BLOB nicht gefunden";
             return false;
         },
         "BLOB nicht geholt: " + blobId + " (BLOB nicht gefunden)"},
        {"Quelle wirft",
         [&](const std::string&, const std::string& filePath, std::string&) -> bool {
             remember(filePath);
             // An exception from the source must not leave importRecords; its text ends up in the
             // reason, in brackets.
             throw std::runtime_error("kaputt");
         },
         "BLOB nicht geholt: " + blobId + " (kaputt)"},
        {"Verbindung bricht ab",
         [&](const std::string&, const std::string& filePath, std::string&) -> bool {
             remember(filePath);
             throw KbFetchInterrupted("Verbindung unterbrochen");
         },
         "BLOB nicht geholt: " + blobId + " (Verbindung unterbrochen)"},
        {"anderer Inhalt",
         [&](const std::string&, const std::string& filePath, std::string&) {
             remember(filePath);
             UniqueFile out(OpenFile(filePath, "wb"));
             // Reports success although the bytes are wrong, so the import has to compare the
             // content with the blob's ID itself.
             return out && std::fputs("andere Bytes", out.get()) >= 0;
         },
         "BLOB passt nicht zu seiner Kennung: " + blobId},
        {"Platte voll",
         [&](const std::string& id, const std::string& filePath, std::string& failure) {
             remember(filePath);
             // Here the fetch succeeds and the write into the database fails. The expected reason
             // stops after the colon, because the text behind it depends on the error.
             return working(id, filePath, failure);
         },
         "BLOB nicht geholt: " + blobId + " (BLOB nicht gespeichert: ", true},
    };
    // A valid revision without a blob, placed ahead of the one that fails: it must not stay behind
    // alone.
    const KbRecord before = newPeerRevision(MakeDoc("Davor"));
    const KbRecord withImage = newPeerRevision(ImageDocument("Mit Bild", blobId));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stats = KbImportStats{};
        // Set for this one import only; left on, it would make the later cases and the final
        // successful run fail too.
        ActiveTestHooks().blobWriteFails = c.diskFull;
        EXPECT_FALSE(import({before, withImage}, c.fetch));
        ActiveTestHooks().blobWriteFails = false;
        // rfind from position 0 tests for a prefix, so a case can leave the end of its message
        // open.
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
        EXPECT_FALSE(kb->hasRecord("rev", before.uuid));
        EXPECT_FALSE(kb->hasRecord("rev", withImage.uuid));
        EXPECT_EQ(count("SELECT COUNT(*) FROM rejected_records"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM blobs"), 0);
        // Reset at the start of the round, so the zero sum says that this failed batch counted
        // nothing.
        EXPECT_EQ(stats.received + stats.rejected, 0);
        ReplicationPartner partnerAfter;
        ASSERT_TRUE(kb->findPartner(peerKb->replicaUuid(), partnerAfter));
        EXPECT_EQ(partnerAfter.cursorSeq, partnerBefore.cursorSeq);
    }
    for (const std::string& filePath : handedOut) {
        EXPECT_FALSE(PathExists(std::filesystem::path(filePath).parent_path().string())) << filePath;
    }
    // The same two records pass as soon as the source works, which shows that none of the failures
    // left a mark on them.
    ASSERT_TRUE(import({before, withImage}, working)) << error;
    EXPECT_EQ(stats.received, 2);
    EXPECT_TRUE(kb->hasRecord("rev", withImage.uuid));
    EXPECT_TRUE(kb->hasBlob(blobId));
}

// A forged revision may name a hundred blobs: its signature is checked first, and nothing is fetched.
// The profile of a new author in the same batch counts for that check.
TEST_F(ImportRecords, ForgedRevisionFetchesNoBlob)
{
    KbdDocument many = MakeDoc("Viele Bilder");
    for (int i = 0; i < 100; ++i) {
        std::string blobId;
        ASSERT_TRUE(peerKb->putBlob("Bild " + std::to_string(i), blobId, error)) << error;
        AddImage(many, blobId);
    }
    KbRecord forged = newPeerRevision(many);
    // One changed field is enough: the peer's signature is now claimed for the owner's ID.
    forged.fields["author_id"] = owner.id;
    // Shares its only blob with the forged revision. If the forged one were fetched for as well,
    // the list of requests would hold up to 100 IDs instead of this one.
    const KbRecord genuine = newPeerRevision(ImageDocument("Ein Bild", many.referencedBlobs().front()));
    std::vector<KbRecord> batch = Exported(*peerKb);
    // Keeps the peer's other records, the profile among them, and drops its revisions, which are
    // added back below in a chosen order.
    batch.erase(std::remove_if(batch.begin(), batch.end(), [&](const KbRecord& rec) { return rec.kind == "rev"; }),
                batch.end());
    // The target has not pulled from the peer yet, so the profile must stand ahead of the
    // revisions whose signatures depend on it.
    ASSERT_EQ(batch.front().kind, "prof");
    // Forged before genuine, so a refusal must not stop the fetching for the revision behind it.
    batch.push_back(forged);
    batch.push_back(genuine);

    std::vector<std::string> asked;
    const KbBlobFetch counting = [&](const std::string& id, const std::string& filePath, std::string& failure) {
        asked.push_back(id);
        return peerKb->exportBlob(id, filePath, failure);
    };
    ASSERT_TRUE(import(batch, counting)) << error;
    EXPECT_EQ(asked, std::vector<std::string>{many.referencedBlobs().front()});
    EXPECT_EQ(stats.rejections, std::vector<std::string>{"rev " + forged.uuid + ": Signatur ungültig"});
    EXPECT_TRUE(kb->hasRecord("rev", genuine.uuid));
    EXPECT_EQ(count("SELECT COUNT(*) FROM blobs"), 1);
}

// The descendant of a forged copy is refused with it, also in a later batch, and like it without being
// remembered: the rest of the log still arrives, and when the genuine parent comes from an honest
// partner the descendant comes with it.
TEST_F(ImportRecords, DescendantOfAForgedRecordWaitsForTheGenuineParent)
{
    pullPeer();
    const std::string document = create(MakeDoc("Eltern"), peerKb.get());
    KbRecord forgedParent = exportRevision(*peerKb, document);
    // Only the exported copy is changed. The UUID stays the same, so the child made next on the
    // peer names this copy and the genuine revision alike.
    forgedParent.fields["body"] = WriteKbdDocument(MakeDoc("Gefälscht"));
    save(forgedParent.uuid, MakeDoc("Kind"), peerKb.get());
    const KbRecord child = exportRevision(*peerKb, document);
    save(child.uuid, MakeDoc("Enkel"), peerKb.get());
    const KbRecord grandchild = exportRevision(*peerKb, document);
    const KbRecord unrelated = newPeerRevision(MakeDoc("Sonst etwas"));

    // The forged copy ends one batch, its descendants come with the next.
    ASSERT_TRUE(import({forgedParent})) << error;
    // The child does not fail the batch for a missing parent, because the target still knows that
    // it refused that UUID in the batch before.
    ASSERT_TRUE(import({child, grandchild, unrelated})) << error;
    EXPECT_EQ(stats.received, 1);
    EXPECT_TRUE(kb->hasRecord("rev", unrelated.uuid));
    // The statistics were not reset between the two imports, so all three refusals stand here in
    // the order in which they came.
    EXPECT_EQ(stats.rejections, (std::vector<std::string>{"rev " + forgedParent.uuid + ": Signatur ungültig",
                                                          "rev " + child.uuid + ": Vorgänger abgelehnt",
                                                          "rev " + grandchild.uuid + ": Vorgänger abgelehnt"}));
    // Nothing is stored in the table, so the refusals do not outlast the arrival of the genuine
    // parent.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rejected_records"), 0);

    stats = KbImportStats{};
    // Pulls the peer's own, unchanged log: the genuine parent enters, then child and grandchild on
    // top of it.
    pullPeer();
    EXPECT_EQ(kb->heads(document), std::vector<std::string>{grandchild.uuid});
    EXPECT_EQ(text("SELECT title FROM documents WHERE document_uuid = '" + document + "'"), "Enkel");
}

// History from before signatures carries neither signer nor signature: it enters and stays shown as
// unsigned. A record that names a signer must carry that signer's signature.
TEST_F(ImportRecords, UnsignedHistoryEntersSignedClaimsMustHold)
{
    pullPeer();
    KbRecord unsignedRecord = newPeerRevision(MakeDoc("Aus alter Zeit"));
    unsignedRecord.fields.erase("author_id");
    unsignedRecord.fields.erase("signature");
    KbRecord withoutSignature = newPeerRevision(MakeDoc("Halb"));
    // Only the signature goes; the author's ID stays and makes a claim that nothing proves.
    withoutSignature.fields.erase("signature");
    ASSERT_TRUE(import({unsignedRecord, withoutSignature})) << error;
    // Only the record without both fields came in; the half claim is refused without holding up
    // its neighbour.
    EXPECT_EQ(stats.received, 1);
    EXPECT_TRUE(kb->hasRecord("rev", unsignedRecord.uuid));
    EXPECT_EQ(kb->checkSignature("rev", unsignedRecord.uuid).status, KbSignatureStatus::Unsigned);
    EXPECT_EQ(stats.rejections,
              std::vector<std::string>{"rev " + withoutSignature.uuid + ": Signatur ohne ID oder ID ohne Signatur"});
}

TEST_F(ImportRecords, CursorFollowsEveryBatchAndKeepsTheLastRun)
{
    ReplicationPartner partner = PartnerOf(*peerKb);
    partner.lastRun = "2024-03-01T10:00:00.000Z";
    partner.lastResult = "ok";
    ASSERT_TRUE(kb->savePartner(partner, error)) << error;
    partner.name = "Umbenannt";
    // The caller's partner no longer knows its last run, so the stored time has to survive the
    // import's update of the row.
    partner.lastRun.clear();
    const std::int64_t records = count("SELECT COUNT(*) FROM log");

    // An empty batch still moves the cursor: the partner may have had nothing to send up to
    // position 42.
    ASSERT_TRUE(kb->importRecords(partner, {}, KbLogEntry{42, "rev", "r-42"}, {}, stats, error)) << error;
    ReplicationPartner stored;
    ASSERT_TRUE(kb->findPartner(partner.replicaId, stored));
    EXPECT_EQ(stored.cursorSeq, 42);
    // Kind and UUID are joined by a colon, so the cursor names the record at that position and not
    // just its number.
    EXPECT_EQ(stored.cursorRecord, "rev:r-42");
    EXPECT_EQ(stored.name, "Umbenannt");
    EXPECT_EQ(stored.lastRun, "2024-03-01T10:00:00.000Z");
    EXPECT_EQ(stored.lastResult, "ok");
    // Neither saving the partner nor moving the cursor writes to the log, so this local state is
    // not passed on to other partners.
    EXPECT_EQ(count("SELECT COUNT(*) FROM log"), records);

    // Without a partner an empty batch writes nothing at all.
    ASSERT_TRUE(kb->importRecords(ReplicationPartner{}, {}, KbLogEntry{43, "rev", "r-43"}, {}, stats, error));
    EXPECT_EQ(count("SELECT COUNT(*) FROM replication_partners"), 1);
}

TEST_F(ImportRecords, IdenticalHeadsOfOneIdBecomeTheSameMergeEverywhere)
{
    // Erika works on two computers; each saves the same change without the other's.
    std::string failure;
    // Same owner and same database UUID as the target, but a replica of its own.
    std::unique_ptr<KnowledgeBase> laptop =
        KnowledgeBase::create(folder.path("laptop.kb"), "", owner, failure, kb->databaseUuid());
    ASSERT_TRUE(laptop) << failure;
    const std::string document = create(MakeDoc("Notiz", "alt"));
    // The laptop needs the first revision before both sides can save on top of it.
    ASSERT_TRUE(Pull(*kb, *laptop, stats, error)) << error;
    const std::string base = currentRevision(document);
    save(base, MakeDoc("Notiz", "neu"));
    // The same content on the same parent, yet a revision of its own; after the exchange the
    // document would have two heads.
    save(base, MakeDoc("Notiz", "neu"), laptop.get());

    // On import the target finds two heads of one ID with equal content and joins them; the pull
    // in the other direction must leave the laptop with the very same revision.
    ASSERT_TRUE(Pull(*laptop, *kb, stats, error)) << error;
    ASSERT_TRUE(Pull(*kb, *laptop, stats, error)) << error;
    const std::vector<std::string> heads = kb->heads(document);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(laptop->heads(document), heads);
    // The merge names both revisions as parents, so neither side's history is lost.
    EXPECT_EQ(count("SELECT COUNT(*) FROM revision_parents WHERE revision_uuid = '" + heads[0] + "'"), 2);
    EXPECT_EQ(kb->checkSignature("rev", heads[0]).status, KbSignatureStatus::Valid);
    EXPECT_EQ(kb->conflictCount(), 0);
    EXPECT_EQ(WriteKbdDocument(load(document)), WriteKbdDocument(MakeDoc("Notiz", "neu")));

    // The same content saved by two different IDs stays a conflict.
    pullPeer();
    // The peer needs the merged revision before it can save on top of it.
    ASSERT_TRUE(Pull(*kb, *peerKb, stats, error)) << error;
    save(heads[0], MakeDoc("Notiz", "beide"));
    save(heads[0], MakeDoc("Notiz", "beide"), peerKb.get());
    ASSERT_TRUE(Pull(*peerKb, *kb, stats, error)) << error;
    // Equal content is not enough for a merge: the two heads were signed by different IDs, so both
    // remain.
    EXPECT_EQ(kb->heads(document).size(), 2u);
}

TEST_F(ImportRecords, DamagedEnvelopeOfAPeerLeavesAConflictNotAFailedBatch)
{
    const std::string document = create(MakeDoc("Basis"));
    const std::string base = currentRevision(document);
    // Two heads of Erika's whose envelopes carry a number where a text belongs.
    std::vector<KbRecord> batch;
    for (const char* title : {"A", "B"}) {
        const std::string body = R"({"body":[],"encrypted":{"ciphertext":"","recipients":[{"ekey":"","ephemeral":5,)"
                                 R"("identity":")" +
                                 owner.id +
                                 R"(","wrapped":""}],"scheme":"x25519-aes256gcm-v1"},"format":"KBD",)"
                                 R"("title":")" +
                                 title + R"(","version":2})";
        // Both revisions name the same parent, so they become two competing heads.
        KbRecord rec{"rev", Uuid::random().toString(), {}, {base}};
        rec.fields = {{"document_uuid", document},
                      {"author", owner.name},
                      {"replica_uuid", kb->replicaUuid()},
                      {"created_at", "2030-01-01T00:00:00.000Z"},
                      {"deleted", "0"},
                      {"body", body},
                      {"author_id", owner.id},
                      {"encryption", kKbEncryptionScheme}};
        // Signed with the owner's real key, so the signature holds and only the envelope's content
        // is damaged.
        rec.fields["signature"] = KnowledgeBaseTestAccess::signRecord(*kb, rec);
        batch.push_back(rec);
    }
    // Two heads of one ID lead the import to compare their contents, which requires opening these
    // envelopes. Failing to do so must end in no merge, not in an error for the batch.
    ASSERT_TRUE(import(batch)) << error;
    EXPECT_EQ(stats.received, 2);
    EXPECT_EQ(kb->heads(document).size(), 2u);
}

TEST_F(ImportRecords, StoredBytesThatDifferFromTheVerifiedOnesAreRefusedAsForged)
{
    pullPeer();
    // A trigger of the file changes the row as it is written, after the signature was verified on
    // the incoming record: the check of the stored record must see that it is not what was verified.
    const std::pair<const char*, const char*> alterations[] = {
        {"author", "'Mallory'"},
        {"body", "body || ' '"},
    };
    for (const auto& [column, value] : alterations) {
        SCOPED_TRACE(column);
        const KbRecord rec = newPeerRevision(MakeDoc(std::string("Echt ") + column));
        // The trigger fires for this one revision only, and it is created through a separate
        // connection to the target's file.
        RawDb(path).exec(std::string("CREATE TRIGGER alter_row AFTER INSERT ON revisions WHEN NEW.revision_uuid = '") +
                         rec.uuid + "' BEGIN UPDATE revisions SET " + column + " = " + value +
                         " WHERE revision_uuid = NEW.revision_uuid; END");
        stats = KbImportStats();
        // The row is written, read back, found different and taken out again, while the batch
        // itself succeeds.
        ASSERT_TRUE(import({rec})) << error;
        EXPECT_EQ(stats.received, 0);
        ASSERT_EQ(stats.rejections.size(), 1u);
        EXPECT_EQ(stats.rejections.front(), "rev " + rec.uuid + ": Signatur ungültig");
        EXPECT_FALSE(kb->hasRecord("rev", rec.uuid));
        EXPECT_EQ(logged(rec), 0);
        // Refused like a forged copy, without remembrance: the genuine record still comes in.
        EXPECT_EQ(rejectionReason(rec), "");
        // Has to go before the genuine record can enter, and before the next round creates a
        // trigger of the same name.
        RawDb(path).exec("DROP TRIGGER alter_row");
        ASSERT_TRUE(import({rec})) << error;
        EXPECT_EQ(stats.received, 1);
        EXPECT_EQ(kb->checkSignature("rev", rec.uuid).status, KbSignatureStatus::Valid);
    }
}

// A file whose table declares a column that turns a number-like text into a number keeps another
// value than the one signed: such a record is refused as forged, any other enters as it came.
TEST_F(ImportRecords, AColumnThatConvertsWhatIsBoundIsReadBack)
{
    pullPeer();
    // The rebuilt table must list the columns in the old order, because the SELECT * copies them
    // by position. The only change that matters is NUMERIC for the name.
    RawDb(path).exec("ALTER TABLE kb_names RENAME TO old_names; CREATE TABLE kb_names (record_uuid TEXT PRIMARY KEY, "
                     "name NUMERIC NOT NULL, identity_uuid TEXT NOT NULL, replica_uuid TEXT NOT NULL, created_at "
                     "TEXT NOT NULL, signature BLOB NOT NULL); INSERT INTO kb_names SELECT * FROM old_names; "
                     "DROP TABLE old_names");
    struct Case
    {
        const char* name;
        bool entersAsItCame;
    };
    // SQLite turns the text 1e3 into the number 1000 in a NUMERIC column, and it reads back as
    // 1000, which is not what was signed. The other name is no number and stays text.
    for (const Case& c : {Case{"1e3", false}, Case{"Notizen 2", true}}) {
        SCOPED_TRACE(c.name);
        // Takes the log's length as the last sequence number, so the export that follows holds
        // just the renaming; the assertion on the size guards this.
        const std::int64_t before = static_cast<std::int64_t>(peerKb->logSince(0).size());
        ASSERT_TRUE(peerKb->rename(c.name, error)) << error;
        const std::vector<KbRecord> renamed = Exported(*peerKb, before);
        ASSERT_EQ(renamed.size(), 1u);
        stats = KbImportStats();
        ASSERT_TRUE(import(renamed)) << error;
        EXPECT_EQ(stats.received, c.entersAsItCame ? 1 : 0);
        EXPECT_EQ(kb->hasRecord("kbnm", renamed.front().uuid), c.entersAsItCame);
        if (c.entersAsItCame) {
            EXPECT_EQ(kb->name(), c.name);
        } else {
            EXPECT_EQ(stats.rejections,
                      std::vector<std::string>{"kbnm " + renamed.front().uuid + ": Signatur ungültig"});
        }
    }
}

TEST_F(ImportRecords, RowStoredDifferentlyInABatchIsRefusedInItsPlace)
{
    pullPeer();
    const std::string altered = create(MakeDoc("Verändert", "Erste Fassung"), peerKb.get());
    const KbRecord parent = exportRevision(*peerKb, altered);
    save(parent.uuid, MakeDoc("Verändert", "Zweite Fassung"), peerKb.get());
    const KbRecord child = exportRevision(*peerKb, altered);
    const KbRecord other = newPeerRevision(MakeDoc("Unberührt", "Inhalt"));
    // Affects the parent's row alone; the child would be stored unchanged and can fail only
    // because of its parent.
    RawDb(path).exec("CREATE TRIGGER alter_row AFTER INSERT ON revisions WHEN NEW.revision_uuid = '" + parent.uuid +
                     "' BEGIN UPDATE revisions SET author = 'Mallory' WHERE revision_uuid = NEW.revision_uuid; END");
    stats = KbImportStats();
    ASSERT_TRUE(import({parent, child, other})) << error;
    // The altered revision is refused as forged and its child with it; the batch's other record enters.
    EXPECT_EQ(stats.received, 1);
    EXPECT_FALSE(kb->hasRecord("rev", parent.uuid));
    EXPECT_FALSE(kb->hasRecord("rev", child.uuid));
    EXPECT_TRUE(kb->hasRecord("rev", other.uuid));
    EXPECT_EQ(logged(parent) + logged(child), 0);
    // Neither refusal is remembered: the parent's because it counts as forged, the child's because
    // it follows the parent.
    EXPECT_EQ(rejectionReason(parent) + rejectionReason(child), "");
    EXPECT_EQ(kb->heads(altered), std::vector<std::string>{});
    RawDb(path).exec("DROP TRIGGER alter_row");
    // With the trigger gone the same two records are accepted, and the child becomes the head.
    ASSERT_TRUE(import({parent, child})) << error;
    EXPECT_EQ(kb->heads(altered), std::vector<std::string>{child.uuid});
}

TEST_F(ImportRecords, RecordsVerifiedOnAllCoresAreJudgedAsOneByOne)
{
    // Genuine, forged and misattributed revisions mixed with the peer's profile and marks: one batch
    // is verified on all cores, one record per batch on the calling thread alone.
    for (int d = 0; d < 60; ++d) {
        const std::string document = create(MakeDoc("Dokument " + std::to_string(d)), peerKb.get());
        ASSERT_TRUE(peerKb->setFavorite(document, d % 2 == 0, error)) << error;
    }
    // The records keep the order of the peer's log, so both runs below see them in the same
    // sequence.
    std::vector<KbRecord> records = Exported(*peerKb);
    int forged = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].kind != "rev") {
            continue;
        }
        // The index runs over all records, not just revisions. Where both divisors apply, as at
        // 35, the first branch wins and the record counts as forged once.
        if (i % 5 == 0) {
            records[i].fields["body"] = WriteKbdDocument(MakeDoc("Gefälscht"));
            ++forged;
        } else if (i % 7 == 0) {
            records[i].fields["author_id"] = owner.id;
            ++forged;
        }
    }
    // Guards the test itself: with too few forged records, the comparison would say little.
    ASSERT_GT(forged, 10);

    std::string failure;
    std::unique_ptr<KnowledgeBase> single =
        KnowledgeBase::create(folder.path("einzeln.kb"), "", owner, failure, kb->databaseUuid());
    ASSERT_TRUE(single) << failure;
    KbImportStats oneByOne;
    for (const KbRecord& rec : records) {
        // Each record forms a batch of its own with a rising cursor number, and the statistics add
        // up over the whole loop.
        ASSERT_TRUE(single->importRecords(PartnerOf(*peerKb), {rec}, KbLogEntry{++seq, rec.kind, rec.uuid}, {},
                                          oneByOne, error))
            << error;
    }
    ASSERT_TRUE(import(records)) << error;

    EXPECT_EQ(stats.received, oneByOne.received);
    EXPECT_EQ(stats.rejected, oneByOne.rejected);
    // Each document has a single revision, so no refusal drags a descendant along and the numbers
    // must match exactly. The marks of documents whose revision was refused are not refused
    // themselves.
    EXPECT_EQ(stats.rejected, forged);
    // Also compares the order: the refusals have to follow the batch, not the order in which the
    // cores finish.
    EXPECT_EQ(stats.rejections, oneByOne.rejections);
    for (const KbRecord& rec : records) {
        EXPECT_EQ(kb->hasRecord(rec.kind, rec.uuid), single->hasRecord(rec.kind, rec.uuid))
            << rec.kind << " " << rec.uuid;
    }
}

TEST_F(ImportRecords, PulledDocumentsGetTheDerivedRowsTheirPeerBuilt)
{
    // Reads the tables through a raw connection, so the comparison sees what is in the file and
    // not what the object would answer. Sorting by rowid within a document also checks the order
    // in which rows were inserted.
    const auto derivedRows = [](KnowledgeBase& base) {
        RawDb db(base.path());
        std::vector<std::string> all;
        for (const char* sql :
             {"SELECT document_uuid, revision_uuid, title, author, changed_at, deleted, conflict FROM documents "
              "ORDER BY document_uuid",
              "SELECT document_uuid, revision_uuid FROM heads ORDER BY document_uuid, revision_uuid",
              "SELECT document_uuid, path FROM document_tags ORDER BY document_uuid, rowid",
              "SELECT source_document, target_database, target_document FROM links ORDER BY source_document, rowid",
              "SELECT document_uuid, name, name_key, position, type, quote(text_value), quote(number_value) "
              "FROM field_values ORDER BY document_uuid, rowid",
              "SELECT document_uuid, title, text FROM search_index ORDER BY document_uuid"}) {
            const std::vector<std::string> rows = db.rows(sql);
            // The query stands in front of its rows, so a row cannot be mistaken for one of the
            // next table and a failure shows where it belongs.
            all.push_back(sql);
            all.insert(all.end(), rows.begin(), rows.end());
        }
        return all;
    };
    KbdDocument rich = MakeDoc("Bericht", "Erster Absatz");
    // One tag path appears twice, so both files must treat the repetition alike.
    rich.tags = {{"Bücher", "Krimi"}, {"Arbeit"}, {"Bücher", "Krimi"}};
    AddDocumentLink(rich, kb->databaseUuid(), Uuid::random().toString());
    rich.setField("Anzahl", "number", {3});
    rich.setField("Namen", "text", {"Anna", "Bernd"});
    const std::string edited = create(rich, peerKb.get());
    const std::string trashed = create(MakeDoc("Alt", "Inhalt"), peerKb.get());
    const std::string trashedLater = create(MakeDoc("Später weg", "Inhalt"), peerKb.get());
    // New here with two revisions in one batch: its first is no head.
    const std::string twice = create(MakeDoc("Zweimal", "Entwurf"), peerKb.get());
    save(peerKb->heads(twice).front(), MakeDoc("Zweimal", "Fertig"), peerKb.get());
    pullPeer();
    // The second batch brings a document's newer revision, a document with a revision and its
    // tombstone together, and a tombstone whose content the first batch brought.
    rich.title = "Bericht, zweite Fassung";
    // Drops the repeated tag, so the rows from the first batch have to be replaced and not added
    // to.
    rich.tags.pop_back();
    save(peerKb->heads(edited).front(), rich, peerKb.get());
    save(peerKb->heads(trashed).front(), MakeDoc("Zuletzt", "Anders"), peerKb.get());
    // Reads the head anew, since the line before has just replaced it; the tombstone thus lies
    // over the newest content.
    ASSERT_TRUE(peerKb->moveToTrash(peerKb->heads(trashed).front(), error)) << error;
    ASSERT_TRUE(peerKb->moveToTrash(peerKb->heads(trashedLater).front(), error)) << error;
    create(MakeDoc("Neu", "Noch ein Absatz"), peerKb.get());
    // New here as a tombstone over a first revision.
    const std::string bornTrashed = create(MakeDoc("Gleich weg", "Kurz"), peerKb.get());
    ASSERT_TRUE(peerKb->moveToTrash(peerKb->heads(bornTrashed).front(), error)) << error;
    // Sends the peer's whole log again; what the first pull brought is skipped, so the new records
    // form the second batch in effect.
    pullPeer();
    // The peer built its rows step by step with each save, the target from batches; both ways must
    // end in the same rows.
    EXPECT_EQ(derivedRows(*kb), derivedRows(*peerKb));
}
