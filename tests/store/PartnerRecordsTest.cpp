// Records a partner may send that this program's own commands would never write, and histories that
// reach a partner only in part: a revision on another document's revision, revisions emptied on the
// way, purges of documents that are live here, unsigned changes and borrowed author names. Whatever
// arrives, every replica ends with the heads of its source and nothing live here is lost.

#include <algorithm>
#include <chrono>
#include <thread>

#include "ImportFixture.h"
#include "core/Timestamp.h"
#include "core/Uuid.h"

namespace {

class PartnerRecords : public ImportRecords
{
protected:
    // `rec` signed again by the peer after the test changed it.
    void resign(KbRecord& rec) { rec.fields["signature"] = KnowledgeBaseTestAccess::signRecord(*peerKb, rec); }

    std::vector<std::string> titles()
    {
        std::vector<std::string> shown;
        for (const KbDocumentInfo& info : kb->listDocuments(kKbListAll)) {
            shown.push_back(info.title);
        }
        return shown;
    }

    // A third, empty replica of the same base at `path`, written by Clara; null with `failure` set.
    std::unique_ptr<KnowledgeBase> replicaOfClara(const std::string& path, std::string& failure)
    {
        return KnowledgeBase::create(path, "", MakeIdentity("Clara"), failure, kb->databaseUuid());
    }

    struct ErasedHere
    {
        std::string document;
        // The revision every file held.
        std::string shared;
        // Kept here, on a restore `third` never heard of.
        std::string tombstone;
    };
    // A document here and on the partner and `third`, trashed, restored and trashed again here; then
    // `third` trashes and purges it, and its purge erases it here.
    ErasedHere eraseForThirdsPurge(KnowledgeBase& third)
    {
        ErasedHere made;
        KbImportStats ignored;
        made.document = create(MakeDoc("Geteilt"));
        EXPECT_TRUE(Pull(*kb, *peerKb, ignored, error)) << error;
        EXPECT_TRUE(Pull(*kb, third, ignored, error)) << error;
        made.shared = currentRevision(made.document);
        EXPECT_TRUE(kb->moveToTrash(made.shared, error)) << error;
        EXPECT_TRUE(kb->restoreFromTrash(made.document, error)) << error;
        EXPECT_TRUE(kb->moveToTrash(currentRevision(made.document), error)) << error;
        made.tombstone = kb->heads(made.document).front();
        // Timestamps count milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        int purged = 0;
        EXPECT_TRUE(third.moveToTrash(made.shared, error)) << error;
        EXPECT_TRUE(third.purgeDocuments({made.document}, purged, error)) << error;
        EXPECT_TRUE(Pull(third, *kb, ignored, error)) << error;
        EXPECT_TRUE(kb->isPurgedDocument(made.document));
        return made;
    }
};

} // namespace

TEST_F(PartnerRecords, RevisionOnAnotherDocumentsRevisionIsRefusedForGood)
{
    const std::string victim = create(MakeDoc("Opfer"), peerKb.get());
    pullPeer();
    const std::string victimHead = kb->heads(victim).front();
    KbRecord intruder = newPeerRevision(MakeDoc("Eindringling"));
    intruder.parents = {victimHead};
    resign(intruder);
    ASSERT_TRUE(import({intruder})) << error;
    const std::string reason = "Vorgänger gehört zu einem anderen Dokument";
    EXPECT_EQ(stats.rejections, std::vector<std::string>{"rev " + intruder.uuid + ": " + reason});
    EXPECT_EQ(rejectionReason(intruder), reason);
    EXPECT_EQ(kb->heads(victim), std::vector<std::string>{victimHead});

    // Opening prunes; the victim keeps its content and can still be purged from the trash.
    kb = OpenKb(path, owner);
    EXPECT_EQ(load(victim).title, "Opfer");
    ASSERT_TRUE(kb->moveToTrash(victimHead, error)) << error;
    int purged = 0;
    EXPECT_TRUE(kb->purgeDocuments({victim}, purged, error)) << error;
    EXPECT_EQ(purged, 1);
}

// The peer is the author; the target held the document before. Between two replications the
// author saves more than once, so the target never receives the revisions emptied on the way.
TEST_F(PartnerRecords, EveryReplicaEndsWithTheSourcesHeadsWhateverWasPruned)
{
    struct Case
    {
        const char* what;
        // Runs once both files hold a new document of the peer, with `sync` replicating both ways.
        std::function<void(const std::string& document, const std::function<void()>& sync)> act;
    };
    const auto head = [](KnowledgeBase& in, const std::string& document) { return in.heads(document).front(); };
    const Case cases[] = {
        {"zweimal gespeichert",
         [&](const std::string& document, const std::function<void()>&) {
             save(head(*peerKb, document), MakeDoc("Zweite"), peerKb.get());
             save(head(*peerKb, document), MakeDoc("Dritte"), peerKb.get());
         }},
        {"wiederhergestellt und bearbeitet",
         [&](const std::string& document, const std::function<void()>& sync) {
             ASSERT_TRUE(peerKb->moveToTrash(head(*peerKb, document), error)) << error;
             sync();
             ASSERT_TRUE(peerKb->restoreFromTrash(document, error)) << error;
             save(head(*peerKb, document), MakeDoc("Wieder da"), peerKb.get());
         }},
        {"Konflikt gelöst und bearbeitet",
         [&](const std::string& document, const std::function<void()>& sync) {
             const std::string base = head(*kb, document);
             save(base, MakeDoc("Hier"), kb.get());
             save(base, MakeDoc("Dort"), peerKb.get());
             sync();
             const KbdDocument merged = MakeDoc("Beides");
             ASSERT_TRUE(peerKb->resolveConflict(document, &merged, {}, error)) << error;
             save(head(*peerKb, document), MakeDoc("Beides, besser"), peerKb.get());
         }},
        {"Konfliktseite in den Papierkorb, Konflikt in den Papierkorb gelöst",
         [&](const std::string& document, const std::function<void()>& sync) {
             const std::string base = head(*kb, document);
             save(base, MakeDoc("Dort"), peerKb.get());
             // The content behind the tombstone is the newer side, so it outlives the resolution.
             std::this_thread::sleep_for(std::chrono::milliseconds(5));
             const std::string here = save(base, MakeDoc("Hier"), kb.get());
             sync();
             ASSERT_TRUE(peerKb->moveToTrash(here, error)) << error;
             ASSERT_TRUE(peerKb->resolveConflict(document, nullptr, {}, error)) << error;
         }},
        {"abwechselnd mehrmals gespeichert",
         [&](const std::string& document, const std::function<void()>& sync) {
             for (int round = 0; round < 4; ++round) {
                 KnowledgeBase& writer = round % 2 ? *kb : *peerKb;
                 for (int step = 0; step < 3; ++step) {
                     save(head(writer, document),
                          MakeDoc("Runde " + std::to_string(round) + "." + std::to_string(step)), &writer);
                 }
                 if (round % 2) {
                     sync();
                 } else {
                     KbImportStats ignored;
                     ASSERT_TRUE(Pull(*peerKb, *kb, ignored, error)) << error;
                 }
             }
         }},
    };
    pullPeer();
    int replica = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string document = create(MakeDoc("Erste"), peerKb.get());
        KbImportStats ignored;
        const auto sync = [&] {
            ASSERT_TRUE(Pull(*peerKb, *kb, ignored, error)) << error;
            ASSERT_TRUE(Pull(*kb, *peerKb, ignored, error)) << error;
        };
        sync();
        c.act(document, sync);
        sync();
        const std::vector<std::string> expected = peerKb->heads(document);
        ASSERT_EQ(expected.size(), 1u);
        EXPECT_EQ(kb->heads(document), expected);
        EXPECT_EQ(load(document).title, load(document, peerKb.get()).title);
        // A new replica learns the same from either of them.
        for (KnowledgeBase* source : {kb.get(), peerKb.get()}) {
            std::string failure;
            std::unique_ptr<KnowledgeBase> fresh = KnowledgeBase::create(
                folder.path("frisch" + std::to_string(++replica) + ".kb"), "", owner, failure, kb->databaseUuid());
            ASSERT_TRUE(fresh) << failure;
            ASSERT_TRUE(Pull(*source, *fresh, ignored, error)) << error;
            EXPECT_EQ(fresh->heads(document), expected);
        }
    }
}

// A purge list may name any revision, also one that is a head here beside the partner's own. It
// does not stand for that head: the partner's head is older, so it cannot descend from it.
TEST_F(PartnerRecords, APurgeListDoesNotHideANewerConcurrentHead)
{
    const std::string document = create(MakeDoc("Erste"), peerKb.get());
    save(peerKb->heads(document).front(), MakeDoc("Zweite"), peerKb.get());
    pullPeer();
    const std::string base = kb->heads(document).front();
    save(base, MakeDoc("Dort"), peerKb.get());
    const std::string here = save(base, MakeDoc("Hier"), kb.get());

    KbRecord listing;
    listing.kind = "prge";
    listing.uuid = Uuid::random().toString();
    listing.fields = {{"document_uuid", document},
                      {"revisions", here},
                      {"identity_uuid", peer.id},
                      {"replica_uuid", peerKb->replicaUuid()},
                      {"created_at", NowUtcTimestamp()}};
    resign(listing);
    ASSERT_TRUE(import({exportRevision(*peerKb, document), listing})) << error;
    EXPECT_EQ(stats.received, 2);
    EXPECT_EQ(kb->heads(document).size(), 2u);
    EXPECT_EQ(load(document).title, "Hier");
}

// The peer purges a document from its trash while here it is live, and only the purge arrives. It
// waits here, stored and passed on, and is applied only when the document is in the trash here
// too; a revision written after the purge makes it obsolete.
TEST_F(PartnerRecords, APurgeFromElsewhereErasesOnlyWhatIsInTheTrashHere)
{
    struct Case
    {
        const char* what;
        bool trashedBefore;
        // After the import: a new revision here, then the trash.
        bool editedAfter;
        bool erased;
    };
    const Case cases[] = {
        {"hier schon im Papierkorb", true, false, true},
        {"hier lebendig, dann in den Papierkorb", false, false, true},
        {"hier lebendig, dann bearbeitet und in den Papierkorb", false, true, false},
    };
    pullPeer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string document = create(MakeDoc("Geteilt"));
        KbImportStats ignored;
        ASSERT_TRUE(Pull(*kb, *peerKb, ignored, error)) << error;
        ASSERT_TRUE(peerKb->moveToTrash(peerKb->heads(document).front(), error)) << error;
        int purged = 0;
        ASSERT_TRUE(peerKb->purgeDocuments({document}, purged, error)) << error;
        if (c.trashedBefore) {
            ASSERT_TRUE(kb->moveToTrash(currentRevision(document), error)) << error;
        }
        const std::string purge =
            RawDb(peerKb->path())
                .text("SELECT record_uuid FROM purged_documents WHERE document_uuid = '" + document + "'");
        // The purge alone, without the trash that goes ahead of it.
        KbRecord purgeRecord;
        ASSERT_TRUE(peerKb->exportRecord("purg", purge, purgeRecord, error)) << error;
        ASSERT_TRUE(import({purgeRecord})) << error;
        if (!c.trashedBefore) {
            EXPECT_EQ(load(document).title, "Geteilt");
            // Stored and logged, so that it reaches the partners of this file.
            EXPECT_EQ(count("SELECT COUNT(*) FROM log l JOIN purged_documents p ON p.record_uuid = l.record_uuid "
                            "WHERE l.kind = 'purg' AND p.document_uuid = '" +
                            document + "'"),
                      1);
            if (c.editedAfter) {
                save(currentRevision(document), MakeDoc("Weiter"));
            }
            ASSERT_TRUE(kb->moveToTrash(currentRevision(document), error)) << error;
        }
        EXPECT_EQ(kb->heads(document).empty(), c.erased);
        EXPECT_EQ(rejectionReason(KbRecord{"purg", purge, {}, {}}),
                  c.erased ? "" : "Dokument nach dem endgültigen Löschen geändert");
        if (c.erased) {
            // A purge here of what trashing erased (as archiving does) has nothing left to do.
            int again = 0;
            EXPECT_TRUE(kb->purgeDocuments({document}, again, error)) << error;
            EXPECT_EQ(again, 0);
        } else {
            // Still in the trash here, and its purge is no longer passed on.
            EXPECT_EQ(count("SELECT deleted FROM documents WHERE document_uuid = '" + document + "'"), 1);
            EXPECT_EQ(count("SELECT COUNT(*) FROM log WHERE record_uuid = '" + purge + "'"), 0);
        }
    }
}

// History from before signatures still enters, but an unsigned record never takes the place of a
// signed one, and no revision shows a name its signer does not carry without saying who signed it.
TEST_F(PartnerRecords, UnsignedChangesNeverSupersedeSignedOnes)
{
    enum class Outcome
    {
        Refused,
        Replaces,
        // A conflict head behind the signed one, which stays the current revision.
        Beside,
    };
    struct Case
    {
        const char* what;
        // The parent is unsigned history itself.
        bool unsignedParent;
        bool tombstone;
        // The unsigned record names no parent at all.
        bool parentless;
        Outcome outcome;
    };
    const Case cases[] = {
        {"Inhalt über einer signierten Fassung", false, false, false, Outcome::Refused},
        {"Papierkorb über einer signierten Fassung", false, true, false, Outcome::Refused},
        {"Papierkorb ohne Vorgänger neben einer signierten Fassung", false, true, true, Outcome::Beside},
        {"Inhalt über alter, unsignierter Geschichte", true, false, false, Outcome::Replaces},
    };
    pullPeer();
    const auto unsign = [](KbRecord& rec) {
        rec.fields.erase("author_id");
        rec.fields.erase("signature");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string document = create(MakeDoc("Signiert"), peerKb.get());
        KbRecord parent = exportRevision(*peerKb, document);
        if (c.unsignedParent) {
            unsign(parent);
        }
        ASSERT_TRUE(import({parent})) << error;
        if (c.tombstone) {
            ASSERT_TRUE(peerKb->moveToTrash(parent.uuid, error)) << error;
        } else {
            save(parent.uuid, MakeDoc("Untergeschoben"), peerKb.get());
        }
        KbRecord rec = exportRevision(*peerKb, document);
        ASSERT_NE(rec.uuid, parent.uuid);
        unsign(rec);
        if (c.parentless) {
            rec.parents.clear();
        }
        stats = KbImportStats{};
        ASSERT_TRUE(import({rec})) << error;
        const std::vector<std::string> heads = c.outcome == Outcome::Refused ? std::vector<std::string>{parent.uuid}
                                               : c.outcome == Outcome::Replaces
                                                   ? std::vector<std::string>{rec.uuid}
                                                   : std::vector<std::string>{parent.uuid, rec.uuid};
        EXPECT_EQ(kb->heads(document), heads);
        EXPECT_EQ(count("SELECT deleted FROM documents WHERE document_uuid = '" + document + "'"), 0);
        EXPECT_EQ(stats.rejections,
                  c.outcome != Outcome::Refused
                      ? std::vector<std::string>{}
                      : std::vector<std::string>{"rev " + rec.uuid + ": unsignierte Fassung über einer signierten"});
        // Not remembered: the signed original of this UUID may still come.
        EXPECT_EQ(rejectionReason(rec), "");
    }
}

// History that this file holds only as an empty placeholder, from a purge list or an erased document,
// was signed wherever it is held in full: an unsigned revision on it is refused here as it is there,
// else this file alone would show the unsigned change as a head.
TEST_F(PartnerRecords, AnUnsignedRevisionOnHistoryHeldHereAsAPlaceholderIsRefused)
{
    struct Case
    {
        const char* what;
        // The placeholder stands for history of a document purged here that a partner's edit brought
        // back; else for a revision a partner pruned before this file ever held it.
        bool erasedHere;
    };
    const Case cases[] = {{"aus einer Löschliste", false}, {"vom endgültigen Löschen", true}};
    pullPeer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KbImportStats ignored;
        std::string document;
        std::string erased;
        std::string live;
        if (c.erasedHere) {
            document = create(MakeDoc("Geteilt"));
            erased = currentRevision(document);
            save(erased, MakeDoc("Zweiter Stand"));
            ASSERT_TRUE(Pull(*kb, *peerKb, ignored, error)) << error;
            ASSERT_TRUE(kb->moveToTrash(currentRevision(document), error)) << error;
            int purged = 0;
            ASSERT_TRUE(kb->purgeDocuments({document}, purged, error)) << error;
            // Timestamps count milliseconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            live = save(erased, MakeDoc("Daneben"), peerKb.get());
            pullPeer();
            ASSERT_FALSE(kb->isPurgedDocument(document));
        } else {
            document = create(MakeDoc("Geteilt"), peerKb.get());
            erased = peerKb->heads(document).front();
            // The save empties what it supersedes, under a purge list the partner sends first.
            live = save(erased, MakeDoc("Zweiter Stand"), peerKb.get());
            pullPeer();
            ASSERT_EQ(
                count("SELECT COUNT(*) FROM revisions WHERE created_at = '' AND revision_uuid = '" + erased + "'"), 1);
        }
        KbRecord rec = exportRevision(*peerKb, document);
        rec.uuid = Uuid::random().toString();
        rec.parents = {erased};
        rec.fields["body"] = WriteKbdDocument(MakeDoc("Unsigniert"));
        rec.fields.erase("author_id");
        rec.fields.erase("signature");
        for (KnowledgeBase* replica : {kb.get(), peerKb.get()}) {
            SCOPED_TRACE(replica->path());
            KbImportStats refused;
            ASSERT_TRUE(replica->importRecords(PartnerOf(*peerKb), {rec}, KbLogEntry{++seq, "rev", rec.uuid},
                                               FetchFrom(*peerKb), refused, error))
                << error;
            EXPECT_EQ(refused.rejections,
                      std::vector<std::string>{"rev " + rec.uuid + ": unsignierte Fassung über einer signierten"});
            EXPECT_FALSE(replica->hasRecord("rev", rec.uuid));
        }
        ASSERT_TRUE(Pull(*kb, *peerKb, ignored, error)) << error;
        pullPeer();
        std::vector<std::string> here = kb->heads(document);
        std::vector<std::string> there = peerKb->heads(document);
        std::sort(here.begin(), here.end());
        std::sort(there.begin(), there.end());
        EXPECT_EQ(here, there);
        EXPECT_NE(std::find(here.begin(), here.end(), live), here.end());
    }
}

TEST_F(PartnerRecords, TheShownAuthorIsTheSigner)
{
    pullPeer();
    struct Case
    {
        const char* what;
        std::string claimed;
        bool signedRecord;
        std::string shown;
    };
    const Case cases[] = {
        {"eigener Name", "Bert", true, "Bert"},
        {"geliehener Name", "Erika", true, "Erika (signiert von Bert)"},
        {"unsigniert", "Erika", false, "Erika (unsigniert)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KbRecord rec = newPeerRevision(MakeDoc(c.what));
        rec.fields["author"] = c.claimed;
        if (c.signedRecord) {
            resign(rec);
        } else {
            rec.fields.erase("author_id");
            rec.fields.erase("signature");
        }
        ASSERT_TRUE(import({rec})) << error;
        ASSERT_TRUE(kb->hasRecord("rev", rec.uuid));
        const std::string document = rec.fields.at("document_uuid");
        KbdDocument loaded;
        KbDocumentInfo info;
        ASSERT_TRUE(kb->loadDocument(document, loaded, info, error)) << error;
        EXPECT_EQ(info.author, c.shown);
        KbRevisionInfo revision;
        ASSERT_TRUE(kb->loadRevision(rec.uuid, loaded, revision, error)) << error;
        EXPECT_EQ(revision.author, c.shown);
        const std::vector<KbDocumentInfo> listed = kb->listDocuments(kKbListAll);
        const auto row = std::find_if(listed.begin(), listed.end(),
                                      [&](const KbDocumentInfo& entry) { return entry.document_uuid == document; });
        ASSERT_NE(row, listed.end());
        EXPECT_EQ(row->author, c.shown);
    }
}

// The ordinary flow: the document is trashed and purged here before the next replication. What the
// partner needs to see the trash travels ahead of the purge, so the partner, a replica that never
// held the document and this file after reopening all end without it, with nothing left waiting.
TEST_F(PartnerRecords, ATrashEmptiedBeforeTheNextReplicationReachesEveryPartner)
{
    const std::string document = create(MakeDoc("Geteilt"));
    save(currentRevision(document), MakeDoc("Geteilt, zweiter Stand"));
    KbImportStats ignored;
    ASSERT_TRUE(Pull(*kb, *peerKb, ignored, error)) << error;
    ASSERT_TRUE(kb->moveToTrash(currentRevision(document), error)) << error;
    int purged = 0;
    ASSERT_TRUE(kb->purgeDocuments({document}, purged, error)) << error;
    ASSERT_EQ(purged, 1);

    std::string failure;
    std::unique_ptr<KnowledgeBase> fresh = replicaOfClara(folder.path("fresh.kb"), failure);
    ASSERT_TRUE(fresh) << failure;
    ASSERT_TRUE(Pull(*kb, *peerKb, ignored, error)) << error;
    ASSERT_TRUE(Pull(*peerKb, *kb, ignored, error)) << error;
    // One record a batch, so that the purge comes in a batch of its own after the trash.
    for (const KbLogEntry& entry : kb->logSince(0)) {
        KbRecord rec;
        ASSERT_TRUE(kb->exportRecord(entry.kind, entry.recordUuid, rec, error)) << error;
        ASSERT_TRUE(fresh->importRecords(PartnerOf(*kb), {rec}, entry, FetchFrom(*kb), ignored, error))
            << entry.kind << " " << error;
    }
    kb.reset();
    kb = OpenKb(path, owner);
    ASSERT_TRUE(kb->rebuildIndex(error)) << error;

    for (KnowledgeBase* replica : {kb.get(), peerKb.get(), fresh.get()}) {
        SCOPED_TRACE(replica->path());
        EXPECT_TRUE(replica->heads(document).empty());
        EXPECT_TRUE(replica->listDocuments(kKbListAll).empty());
        EXPECT_TRUE(replica->listDocuments(kKbListTrash).empty());
        EXPECT_EQ(replica->conflictCount(), 0);
        RawDb raw(replica->path());
        EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM waiting_purges"), 0);
        EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM purged_documents WHERE document_uuid = '" + document + "'"), 1);
        EXPECT_EQ(
            raw.integer("SELECT COUNT(*) FROM revisions WHERE body IS NOT NULL AND document_uuid = '" + document + "'"),
            0);
    }
}

// The document is purged from the trash here while the partner, before the purge reaches it, restores
// or edits it. Whatever the order of the two, both files end alike: the document lives with the
// partner's revision as head (here on what is left of the purged history), keeps its filing, and
// its purge is in force on neither.
TEST_F(PartnerRecords, ARestoreOrEditElsewhereBeforeThePurgeArrivedBringsTheDocumentBack)
{
    struct Case
    {
        const char* what;
        // The partner saw the trash and restores; else it edits without having seen it.
        bool restores;
        // The partner's revision is written after the purge.
        bool afterPurge;
    };
    const Case cases[] = {
        {"nach dem Löschen wiederhergestellt", true, true},
        {"vor dem Löschen wiederhergestellt", true, false},
        {"nach dem Löschen bearbeitet", false, true},
        {"vor dem Löschen bearbeitet", false, false},
    };
    KbImportStats ignored;
    std::string folderUuid;
    ASSERT_TRUE(kb->createFolder("Ablage", "", folderUuid, error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string document = create(MakeDoc("Geteilt"));
        save(currentRevision(document), MakeDoc("Geteilt, zweiter Stand"));
        ASSERT_TRUE(kb->addToFolder(folderUuid, document, error)) << error;
        ASSERT_TRUE(Pull(*kb, *peerKb, ignored, error)) << error;
        ASSERT_TRUE(kb->moveToTrash(currentRevision(document), error)) << error;
        if (c.restores) {
            ASSERT_TRUE(Pull(*kb, *peerKb, ignored, error)) << error;
        }
        std::string made;
        const auto partnerWrites = [&] {
            if (c.restores) {
                ASSERT_TRUE(peerKb->restoreFromTrash(document, error)) << error;
                made = peerKb->heads(document).front();
            } else {
                // Twice on the same revision: the second comes after the first brought the document
                // back, on history that went with the purge here.
                const std::string base = peerKb->heads(document).front();
                save(base, MakeDoc("Weiter"), peerKb.get());
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                made = save(base, MakeDoc("Daneben"), peerKb.get());
            }
        };
        const auto purgeHere = [&] {
            int purged = 0;
            ASSERT_TRUE(kb->purgeDocuments({document}, purged, error)) << error;
            ASSERT_EQ(purged, 1);
        };
        // Timestamps count milliseconds.
        if (c.afterPurge) {
            purgeHere();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            partnerWrites();
        } else {
            partnerWrites();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            purgeHere();
        }
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(Pull(*kb, *peerKb, ignored, error)) << error;
            ASSERT_TRUE(Pull(*peerKb, *kb, ignored, error)) << error;
        }
        const std::vector<std::string> heads = peerKb->heads(document);
        EXPECT_NE(std::find(heads.begin(), heads.end(), made), heads.end());
        EXPECT_EQ(heads.size(), c.restores ? 1U : 3U);
        for (KnowledgeBase* replica : {kb.get(), peerKb.get()}) {
            SCOPED_TRACE(replica->path());
            EXPECT_FALSE(replica->isPurgedDocument(document));
            std::vector<std::string> here = replica->heads(document);
            std::sort(here.begin(), here.end());
            std::vector<std::string> there = heads;
            std::sort(there.begin(), there.end());
            EXPECT_EQ(here, there);
            EXPECT_EQ(replica->foldersOf(document), std::vector<std::string>{folderUuid});
            EXPECT_EQ(load(document, replica).title, c.restores ? "Geteilt, zweiter Stand" : "Daneben");
        }
        // A purge the partner's revision came after is over on both; one it came before waits on both
        // for the next trash.
        const std::string waiting = "SELECT COUNT(*) FROM waiting_purges w JOIN purged_documents p ON "
                                    "p.record_uuid = w.record_uuid WHERE p.document_uuid = '" +
                                    document + "'";
        EXPECT_EQ(RawDb(kb->path()).integer(waiting), c.afterPurge ? 0 : 1);
        EXPECT_EQ(RawDb(peerKb->path()).integer(waiting), c.afterPurge ? 0 : 1);
    }
}

// A third file trashes the document before the purge made here reaches it, and its tombstone comes
// in here after the purge; then a revision written after the purge brings the document back: a
// partner's edit beside the tombstone, or the third file's own restore on it. Every file ends with
// the same heads, the third's tombstone among them where nothing went on from it.
TEST_F(PartnerRecords, ATombstoneThatArrivesWhileTheDocumentIsPurgedIsKeptForItsReturn)
{
    struct Case
    {
        const char* what;
        // The third file restores from its own trash; else the partner edits.
        bool thirdRestores;
    };
    const Case cases[] = {{"vom Partner bearbeitet", false}, {"in der dritten Datei wiederhergestellt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        std::string failure;
        std::unique_ptr<KnowledgeBase> third = replicaOfClara(scratch.path("third.kb"), failure);
        ASSERT_TRUE(third) << failure;
        KbImportStats ignored;
        const auto exchange = [&] {
            for (int round = 0; round < 2; ++round) {
                for (KnowledgeBase* from : {kb.get(), peerKb.get(), third.get()}) {
                    for (KnowledgeBase* to : {kb.get(), peerKb.get(), third.get()}) {
                        if (from != to) {
                            ASSERT_TRUE(Pull(*from, *to, ignored, error)) << error;
                        }
                    }
                }
            }
        };
        const std::string document = create(MakeDoc("Geteilt"));
        exchange();
        const std::string shared = currentRevision(document);
        ASSERT_TRUE(third->moveToTrash(shared, error)) << error;
        const std::string tombstone = third->heads(document).front();
        ASSERT_TRUE(kb->moveToTrash(shared, error)) << error;
        int purged = 0;
        ASSERT_TRUE(kb->purgeDocuments({document}, purged, error)) << error;
        ASSERT_TRUE(Pull(*third, *kb, ignored, error)) << error;
        ASSERT_TRUE(kb->isPurgedDocument(document));
        // Timestamps count milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        std::string made;
        if (c.thirdRestores) {
            ASSERT_TRUE(third->restoreFromTrash(document, error)) << error;
            made = third->heads(document).front();
        } else {
            made = save(shared, MakeDoc("Weiter"), peerKb.get());
        }
        exchange();

        std::vector<std::string> expected = {made};
        if (!c.thirdRestores) {
            expected.push_back(tombstone);
        }
        expected.push_back(RawDb(peerKb->path())
                               .text("SELECT revision_uuid FROM revisions WHERE deleted = 1 AND revision_uuid <> '" +
                                     tombstone + "' AND document_uuid = '" + document + "'"));
        std::sort(expected.begin(), expected.end());
        for (KnowledgeBase* replica : {kb.get(), peerKb.get(), third.get()}) {
            SCOPED_TRACE(replica->path());
            EXPECT_FALSE(replica->isPurgedDocument(document));
            std::vector<std::string> heads = replica->heads(document);
            std::sort(heads.begin(), heads.end());
            EXPECT_EQ(heads, expected);
        }
    }
}

// A file that erased the document for a purge from elsewhere keeps its own tombstone on a restore it
// emptied. It lists that restore before the tombstone, so a file that purged the document itself and
// never heard of the restore places the tombstone too. A file erased by an earlier build lists
// nothing: its tombstone cannot be placed and is left out, and the pull goes on.
TEST_F(PartnerRecords, ATombstoneOnHistoryThatNoPurgeListNamedLeavesThePullWhole)
{
    for (const bool listedByTheErasingFile : {true, false}) {
        SCOPED_TRACE(listedByTheErasingFile ? "gelistet" : "ohne Liste");
        ScratchFolder scratch;
        std::string failure;
        std::unique_ptr<KnowledgeBase> third = replicaOfClara(scratch.path("third.kb"), failure);
        ASSERT_TRUE(third) << failure;
        const ErasedHere erased = eraseForThirdsPurge(*third);
        ASSERT_FALSE(HasFailure());
        const std::string& document = erased.document;
        if (!listedByTheErasingFile) {
            RawDb raw(kb->path());
            const std::string own = "(SELECT record_uuid FROM purged_revisions WHERE document_uuid = '" + document +
                                    "' AND identity_uuid = '" + owner.id + "')";
            raw.exec("DELETE FROM log WHERE kind = 'prge' AND record_uuid IN " + own + ";" +
                     "DELETE FROM purged_revisions WHERE record_uuid IN " + own);
        }
        int purged = 0;
        ASSERT_TRUE(peerKb->moveToTrash(erased.shared, error)) << error;
        ASSERT_TRUE(peerKb->purgeDocuments({document}, purged, error)) << error;

        KbImportStats stats;
        EXPECT_TRUE(Pull(*kb, *peerKb, stats, error)) << error;
        EXPECT_TRUE(peerKb->isPurgedDocument(document));
        EXPECT_EQ(peerKb->hasRecord("rev", erased.tombstone), listedByTheErasingFile);
        EXPECT_TRUE(peerKb->heads(document).empty());
    }
}

// A file that erased the document for a purge from elsewhere keeps its tombstones in its log; a fresh
// replica pulling from it, in one batch or one record at a time, must be able to place them on what
// they stand on, and ends with the document purged like every other file.
TEST_F(PartnerRecords, AFreshReplicaPullsWholeFromAFileThatErasedForAPartnersPurge)
{
    ScratchFolder scratch;
    std::string failure;
    std::unique_ptr<KnowledgeBase> third = replicaOfClara(scratch.path("third.kb"), failure);
    ASSERT_TRUE(third) << failure;
    const std::string document = eraseForThirdsPurge(*third).document;
    ASSERT_FALSE(HasFailure());
    KbImportStats ignored;

    for (const bool oneRecordPerBatch : {false, true}) {
        SCOPED_TRACE(oneRecordPerBatch ? "ein Eintrag je Stapel" : "ein Stapel");
        std::unique_ptr<KnowledgeBase> fresh =
            replicaOfClara(scratch.path(oneRecordPerBatch ? "fresh-single.kb" : "fresh-whole.kb"), failure);
        ASSERT_TRUE(fresh) << failure;
        if (oneRecordPerBatch) {
            for (const KbLogEntry& entry : kb->logSince(0)) {
                KbRecord rec;
                ASSERT_TRUE(kb->exportRecord(entry.kind, entry.recordUuid, rec, error)) << error;
                ASSERT_TRUE(fresh->importRecords(PartnerOf(*kb), {rec}, entry, FetchFrom(*kb), ignored, error))
                    << entry.kind << " " << error;
            }
        } else {
            ASSERT_TRUE(Pull(*kb, *fresh, ignored, error)) << error;
        }
        ASSERT_TRUE(Pull(*third, *fresh, ignored, error)) << error;
        ASSERT_TRUE(Pull(*fresh, *third, ignored, error)) << error;
        ASSERT_TRUE(Pull(*fresh, *kb, ignored, error)) << error;
        for (KnowledgeBase* replica : {kb.get(), third.get(), fresh.get()}) {
            SCOPED_TRACE(replica->path());
            EXPECT_TRUE(replica->isPurgedDocument(document));
            EXPECT_TRUE(replica->heads(document).empty());
            EXPECT_TRUE(replica->listDocuments(kKbListTrash).empty());
            EXPECT_EQ(RawDb(replica->path()).integer("SELECT COUNT(*) FROM waiting_purges"), 0);
        }
    }
}

// A tombstone newer than a live head of a conflict arrives after that head's save emptied the content
// the tombstone stands on: restoring brings back the newest content there is.
TEST_F(PartnerRecords, RestoreAfterPruningBringsBackTheNewestContentThere)
{
    const std::string document = create(MakeDoc("Geteilt"));
    KbImportStats ignored;
    ASSERT_TRUE(Pull(*kb, *peerKb, ignored, error)) << error;
    save(currentRevision(document), MakeDoc("Hier weiter"));
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    ASSERT_TRUE(peerKb->moveToTrash(peerKb->heads(document).front(), error)) << error;
    pullPeer();
    ASSERT_EQ(kb->heads(document).size(), 2U);
    ASSERT_EQ(kb->listDocuments(kKbListTrash).size(), 1U);

    ASSERT_TRUE(kb->restoreFromTrash(document, error)) << error;
    EXPECT_EQ(load(document).title, "Hier weiter");
    EXPECT_TRUE(kb->listDocuments(kKbListTrash).empty());
}

// A purge that arrives after the document was changed here is refused as obsolete, and the refusal
// is remembered: offered again by any partner, it is skipped instead of being taken in and refused on
// every run.
TEST_F(PartnerRecords, AnObsoletePurgeIsRefusedOnce)
{
    pullPeer();
    const std::string document = create(MakeDoc("Geteilt"));
    KbImportStats stats;
    ASSERT_TRUE(Pull(*kb, *peerKb, stats, error)) << error;
    ASSERT_TRUE(peerKb->moveToTrash(peerKb->heads(document).front(), error)) << error;
    int purged = 0;
    ASSERT_TRUE(peerKb->purgeDocuments({document}, purged, error)) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    save(currentRevision(document), MakeDoc("Weiter"));
    const std::string purge =
        RawDb(peerKb->path()).text("SELECT record_uuid FROM purged_documents WHERE document_uuid = '" + document + "'");
    KbRecord purgeRecord;
    ASSERT_TRUE(peerKb->exportRecord("purg", purge, purgeRecord, error)) << error;
    for (int offer = 0; offer < 2; ++offer) {
        SCOPED_TRACE(offer);
        stats = KbImportStats{};
        ASSERT_TRUE(kb->importRecords(PartnerOf(*peerKb), {purgeRecord}, KbLogEntry{1, "purg", purge},
                                      FetchFrom(*peerKb), stats, error))
            << error;
        // Taken in, then refused at the end of the batch; the second time not even looked at.
        EXPECT_EQ(stats.received, offer == 0 ? 1 : 0);
        EXPECT_EQ(stats.rejected, offer == 0 ? 1 : 0);
        EXPECT_EQ(rejectionReason(purgeRecord), "Dokument nach dem endgültigen Löschen geändert");
        EXPECT_EQ(count("SELECT COUNT(*) FROM purged_documents"), 0);
        EXPECT_EQ(load(document).title, "Weiter");
    }
}
